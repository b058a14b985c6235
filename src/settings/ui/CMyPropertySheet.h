#pragma once
// "Preferences" (string 102): the tabbed sheet of CPrefsSheet's pages for the
// edition and the detected source. Leaving a page or pressing OK checks the
// page's fields (the framework's messages, the stimulator's limits) and
// keeps the sheet open on the first refusal. The caller applies the values
// after OK. Controls carry their template ids as object names. UI thread only.

#include "settings/CPrefsSheet.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QTabWidget;

class CMyPropertySheet : public QDialog {
public:
    explicit CMyPropertySheet(CPrefsSheet& sheet, QWidget* parent = nullptr);

    // The page widget of a page of the sheet, nullptr when it has none.
    QWidget* PageWidget(CPrefsSheet::Page page) const;

    void accept() override;

private:
    struct PageEntry {
        CPrefsSheet::Page m_page;
        QWidget* m_pWidget;
        std::function<void()> m_activate;
        std::function<std::string(QWidget**)> m_parseError;
    };
    void AddPage(CPrefsSheet::Page page);
    // Message of the first refusal on page entry k; shown, focus on the field.
    bool Refuse(int k);
    void OnCurrentChanged(int index);

    CPrefsSheet& m_sheet;
    QTabWidget* m_pTabs;
    std::vector<PageEntry> m_pages;
    int m_nCurrent = 0;
    bool m_bSwitching = false;
};
