#include "analysis/ui/CAnalysis.h"

#include "model/CKymaDoc.h"

CAnalysis::CAnalysis(CKymaDoc& doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
    setObjectName("CAnalysis");
}
