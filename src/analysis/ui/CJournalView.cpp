#include "analysis/ui/CJournalView.h"

#include "model/CKymaDoc.h"

CJournalView::CJournalView(CKymaDoc& doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
    setObjectName("CJournalView");
}
