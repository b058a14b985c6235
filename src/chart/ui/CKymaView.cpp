#include "chart/ui/CKymaView.h"

#include "model/CKymaDoc.h"

CKymaView::CKymaView(CKymaDoc& doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
    setObjectName("CKymaView");
}
