#include "app/CMainFrame.h"

#include "acquisition/ui/CScopeView.h"
#include "analysis/ui/CAnalysis.h"
#include "analysis/ui/CJournalView.h"
#include "chart/ui/CKymaView.h"
#include "model/CKymaDoc.h"

#include <QStackedWidget>

CMainFrame::CMainFrame(CKymaDoc& doc, QWidget* parent)
    : QMainWindow(parent), m_doc(doc), m_pViews(new QStackedWidget(this))
{
    setWindowTitle("untitled - Kymodex");
    m_pViews->addWidget(new CKymaView(doc));
    m_pViews->addWidget(new CAnalysis(doc));
    m_pViews->addWidget(new CJournalView(doc));
    m_pViews->addWidget(new CScopeView(doc));
    setCentralWidget(m_pViews);
}
