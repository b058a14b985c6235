/*
 * Builds a tab for each page the sheet lists for its kind and edition, and wraps each page in two
 * closures, one to show its values and one to report unreadable text, so pages of different
 * classes are handled alike. Leaving a tab and pressing OK both go through Refuse, which asks the
 * page first and the sheet's rules second. Tab positions and positions in m_pages must stay equal,
 * since one index serves for both.
 */
#include "settings/ui/CMyPropertySheet.h"

#include "base/KxMessenger.h"
#include "settings/ui/CMyPropertyPage1.h"
#include "settings/ui/CMyPropertyPage2.h"
#include "settings/ui/CMyPropertyPage3.h"
#include "settings/ui/CMyPropertyPage4.h"
#include "settings/ui/CMyPropertyPage5.h"
#include "settings/ui/CMyPropertyPage6.h"
#include "settings/ui/CPropPageUsb.h"
#include "settings/ui/CPropPageUsbChannel.h"
#include "stimulator/ui/CStimPreviewPlot.h"
#include "stimulator/ui/CStimProppage.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

CMyPropertySheet::CMyPropertySheet(CPrefsSheet& sheet, QWidget* parent)
    : QDialog(parent)
    , m_sheet(sheet)
    , m_pTabs(new QTabWidget(this))
{
    setObjectName("102");
    setWindowTitle("Preferences");
    for (CPrefsSheet::Page page : CPrefsSheet::Pages(sheet.GetKind(), sheet.Edition()))
        AddPage(page);
    // Every page is made current once, last to first, so that all of them
    // show the values before the first one is seen.
    for (auto it = m_pages.rbegin(); it != m_pages.rend(); ++it)
        it->m_activate();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTabs);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CMyPropertySheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected only after the pages are in, because adding the first tab already sends
    // currentChanged. m_nCurrent starts at 0, which matches the tab then showing.
    connect(m_pTabs, &QTabWidget::currentChanged, this, &CMyPropertySheet::OnCurrentChanged);
}

void CMyPropertySheet::AddPage(CPrefsSheet::Page page)
{
    // Each case must supply a widget and both functions: the constructor and Refuse call them
    // without testing whether they are set.
    PageEntry e {page, nullptr, {}, {}};
    CPrefsPage* prefsPage = nullptr;
    using P = CPrefsSheet::Page;
    switch (page) {
    case P::Sampling:
        prefsPage = new CMyPropertyPage1(m_sheet);
        break;
    case P::Channels1:
        prefsPage = new CMyPropertyPage2(m_sheet);
        break;
    case P::Channels9:
        prefsPage = new CMyPropertyPage3(m_sheet);
        break;
    case P::Stimulator:
        prefsPage = new CMyPropertyPage4(m_sheet);
        break;
    case P::Functions:
        prefsPage = new CMyPropertyPage5(m_sheet);
        break;
    case P::Network:
        prefsPage = new CMyPropertyPage6(m_sheet);
        break;
    case P::UsbChannels:
        prefsPage = new CPropPageUsbChannel(m_sheet);
        break;
    case P::UsbSampling:
        prefsPage = new CPropPageUsb(m_sheet);
        break;
    // This page is held by its own type, not as a CPrefsPage, so it fills the entry here and skips
    // the common block below the switch.
    case P::UsbStimulator: {
        auto* stim = new CStimProppage(m_sheet.m_stimPage);
        stim->SetPreviewDrawer(KxStimPreviewDrawer());
        e.m_pWidget = stim;
        e.m_activate = [stim] { stim->OnSetActive(); };
        e.m_parseError = [stim](QWidget** field) { return stim->ParseError(field); };
        break;
    }
    }
    if (prefsPage) {
        e.m_pWidget = prefsPage;
        e.m_activate = [prefsPage] { prefsPage->OnSetActive(); };
        e.m_parseError = [prefsPage](QWidget** field) { return prefsPage->ParseError(field); };
    }
    m_pTabs->addTab(e.m_pWidget, CPrefsSheet::Caption(page));
    m_pages.push_back(std::move(e));
}

QWidget* CMyPropertySheet::PageWidget(CPrefsSheet::Page page) const
{
    for (const PageEntry& e : m_pages)
        if (e.m_page == page)
            return e.m_pWidget;
    return nullptr;
}

bool CMyPropertySheet::Refuse(int k)
{
    const PageEntry& e = m_pages[static_cast<size_t>(k)];
    QWidget* field = nullptr;
    // Text that is no number was never stored, so the sheet's check would judge the older value;
    // the text is therefore tested first.
    std::string message = e.m_parseError(&field);
    if (message.empty())
        message = m_sheet.CheckPage(e.m_page);
    if (message.empty())
        return false;
    if (m_pTabs->currentIndex() != k) {
        // setCurrentIndex sends currentChanged at once. The flag makes OnCurrentChanged ignore it,
        // so no second check starts, and m_nCurrent has to be set by hand.
        m_bSwitching = true;
        m_pTabs->setCurrentIndex(k);
        m_nCurrent = k;
        m_bSwitching = false;
    }
    KxMessage(message, KxButtons::Ok, KxIcon::Warning);
    // Stays null when the refusal came from CheckPage, which names no field; the focus then stays
    // where it is.
    if (field)
        field->setFocus();
    return true;
}

// The tab has already changed when this runs. Going from tab 0 to 2 with a bad field on 0,
// Refuse(0) turns back to 0 and the return leaves page 2 unactivated; page 0 is not refreshed
// either, so the rejected text stays to be corrected.
void CMyPropertySheet::OnCurrentChanged(int index)
{
    if (m_bSwitching)
        return;
    const int left = m_nCurrent;
    if (left != index && left >= 0 && left < static_cast<int>(m_pages.size()) && Refuse(left))
        return;
    m_nCurrent = index;
    if (index >= 0 && index < static_cast<int>(m_pages.size()))
        m_pages[static_cast<size_t>(index)].m_activate();
}

void CMyPropertySheet::accept()
{
    // The current page first, as the framework checks it first.
    if (Refuse(m_pTabs->currentIndex()))
        return;
    // Pages other than the current one are checked too, since a value changed on one page can
    // matter to the check of another.
    for (int k = 0; k < static_cast<int>(m_pages.size()); ++k)
        if (Refuse(k))
            return;
    QDialog::accept();
}
