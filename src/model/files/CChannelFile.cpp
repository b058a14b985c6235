#include "model/CChannel.h"

#include "model/files/KxArchive.h"
#include "base/KxGlobals.h"

void CChannel::Serialize(CKxArchive& ar)
{
    if (ar.IsStoring()) {
        ar.PutFloat(m_fUnitsLow);
        ar.PutFloat(m_fUnitsHigh);
        ar.PutFloat(m_fOffset);
        ar.PutFloat(m_fVoltsLow);
        ar.PutFloat(m_fVoltsHigh);
        ar.PutFloat(m_fScale);
        ar.PutString(m_strTitle);
        ar.PutString(m_strUnits);
        // The converter's input range, kept in the layout for older readers.
        ar.PutFloat(5.0f);
        ar.PutFloat(-5.0f);
        ar.PutFloat(m_fFunctionOffset);
        ar.PutFloat(m_fFunctionScale);
        ar.PutFloat(m_fVoltsPerCount);
        ar.PutFloat(m_fVoltsOffset);
        ar.PutString(m_strFunctionUnits);
        ar.PutSamples(m_samples);
        return;
    }
    m_fUnitsLow = ar.GetFloat();
    m_fUnitsHigh = ar.GetFloat();
    m_fOffset = ar.GetFloat();
    m_fVoltsLow = ar.GetFloat();
    m_fVoltsHigh = ar.GetFloat();
    m_fScale = ar.GetFloat();
    m_strTitle = ar.GetString();
    m_strUnits = ar.GetString();
    ar.GetFloat();
    ar.GetFloat();
    m_fFunctionOffset = ar.GetFloat();
    m_fFunctionScale = ar.GetFloat();
    m_fVoltsPerCount = ar.GetFloat();
    m_fVoltsOffset = ar.GetFloat();
    if (g_nFileVersion >= 6)
        m_strFunctionUnits = ar.GetString();
    ar.GetSamples(m_samples);
    // m_fUnitsPerVolt and m_fUnitsOffset are not stored: they keep their
    // values, while the stored scale and offset drive every conversion.
    m_bHasData = m_samples.size() > 2 ? 1 : 0;
}
