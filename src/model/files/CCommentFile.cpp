#include "model/CComment.h"

#include "model/files/KxArchive.h"

void CComment::Serialize(CKxArchive& ar)
{
    if (ar.IsStoring()) {
        ar.PutInt32(m_nBlock);
        ar.PutInt32(m_nLabelY);
        ar.PutInt32(m_nLabelStrip);
        ar.PutInt32(m_nLabelHeight);
        ar.PutDouble(m_dTime);
        ar.PutInt32(m_nLabelWidth);
        ar.PutInt32(m_nLabelPos);
        ar.PutString(m_strText);
        return;
    }
    m_nBlock = ar.GetInt32();
    m_nLabelY = ar.GetInt32();
    m_nLabelStrip = ar.GetInt32();
    m_nLabelHeight = ar.GetInt32();
    m_dTime = ar.GetDouble();
    m_nLabelWidth = ar.GetInt32();
    m_nLabelPos = ar.GetInt32();
    // Read as stored: the label width is not recomputed from the text.
    m_strText = ar.GetString();
    // Not stored; found again from the time when first needed.
    m_nSample = -1;
}
