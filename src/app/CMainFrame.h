#pragma once
// The program's only top-level window: menu bar, toolbar, status bar and,
// in its client area, whichever of the four content views is current.

#include <QMainWindow>

class QStackedWidget;
class CKymaDoc;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(CKymaDoc& doc, QWidget* parent = nullptr);

    QStackedWidget* Views() { return m_pViews; }

private:
    CKymaDoc& m_doc;
    QStackedWidget* m_pViews;
};
