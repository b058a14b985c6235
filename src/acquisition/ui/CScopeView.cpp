/*
 * Sets up an empty widget holding a reference to the document, which must outlive it.
 */
#include "acquisition/ui/CScopeView.h"

#include "model/CKymaDoc.h"

CScopeView::CScopeView(CKymaDoc& doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
    setObjectName("CScopeView");
}
