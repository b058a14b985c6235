/*
 * Builds the main window's menus, toolbar, status bar and keys around a stack of views, and sends
 * every command through one router. Menus, toolbar and keys share a single QAction per command id,
 * made on first use by Action, so a state refreshed by the router shows in all of them. The router
 * asks the current view, the added targets, this frame and the application who claims a command.
 * The application adds the views, switches them by index and calls the refresh methods from its
 * idle pass.
 */
#include "app/CMainFrame.h"

#include "app/CCommandRouter.h"
#include "app/CSplashWindow.h"
#include "app/KxCommandTable.h"
#include "app/KxLockKeys.h"
#include "base/KxCommandIds.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxMessenger.h"
#include "base/KxProfile.h"
#include "resources/KxResources.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

namespace {
const char* const kReady = "Ready";
// The maker's web page; a profile entry, so an installation can point elsewhere.
const char* const kWebSection = "Support";
const char* const kWebEntry = "WebPage";
const char* const kWebDefault = "https://www.ostrand.com/";
const char* const kDownloadEntry = "DownloadPage";

// Qt takes a single & in an action's text as the mark of a shortcut letter; doubled, it is shown
// as itself. "R&D" becomes "R&&D" and reads R&D in the menu.
QString EscapeMnemonic(const std::string& text)
{
    return QString::fromStdString(text).replace('&', "&&");
}
} // namespace

CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent)
    , m_pRouter(new CCommandRouter(this))
    , m_pViews(new QStackedWidget(this))
{
    // Comes ahead of the window icon and the command icons, since a ":/" path can only be found
    // among resources already registered.
    KxInitResources();
    setObjectName("CMainFrame");
    setWindowTitle("untitled - Kymodex");
    setWindowIcon(QIcon(":/icons/kymodex.svg"));
    // Help pages and web pages both open through this function; its false result is what leads to
    // the messages in OnHelp and OpenWebPage.
    m_urlOpener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    m_pRouter->SetFrameTarget(this);
    // A function rather than a fixed pointer, so the view is looked up at the time of asking and a
    // switch needs no new registration. It gives null for an empty stack or a view that takes no
    // commands.
    m_pRouter->SetViewProvider(
        [this]() -> ICommandTarget* { return dynamic_cast<ICommandTarget*>(m_pViews->currentWidget()); });
    setCentralWidget(m_pViews);
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreateAccelerators();
    // Has to follow CreateToolBar: the state query for ID_VIEW_TOOLBAR in OnCmdMsg reads
    // m_pToolBar.
    RefreshCommandStates();
    CSplashWindow::ShowSplashScreen(this);
}

CMainFrame::~CMainFrame() = default;

// --- Commands -----------------------------------------------------------------

// A new target or view changes who claims what: the states follow at once,
// so keys work before the next idle pass.
void CMainFrame::AddCommandTarget(ICommandTarget* target)
{
    m_pRouter->AddTarget(target);
    RefreshCommandStates();
}

void CMainFrame::RemoveCommandTarget(ICommandTarget* target)
{
    m_pRouter->RemoveTarget(target);
    RefreshCommandStates();
}

void CMainFrame::SetAppTarget(ICommandTarget* target)
{
    m_pRouter->SetAppTarget(target);
    RefreshCommandStates();
}

QAction* CMainFrame::Action(int id)
{
    QAction* action = m_pRouter->Action(id);
    // Empty text marks an action not yet set up. Later calls leave the text alone, so the names
    // written by RebuildSettingsMenu and SetRecentFiles survive. An id without an entry in the
    // command table comes through here each time, which does no harm, as addAction does not list
    // the same action twice.
    if (action->text().isEmpty()) {
        if (const KxCommandText* c = KxFindCommandText(id)) {
            action->setText(QString::fromUtf8(c->pszMenu));
            action->setStatusTip(QString::fromStdString(KxCommandPrompt(id)));
            action->setToolTip(QString::fromStdString(KxCommandTip(id)));
            if (c->pszIcon)
                action->setIcon(QIcon(QString::fromUtf8(c->pszIcon)));
        }
        // Every action lives on the frame too, so its keys work with no menu open.
        addAction(action);
    }
    return action;
}

bool CMainFrame::RunCommand(int id)
{
    // Makes sure the action exists and is set up before the router runs it, even if no menu or
    // button holds the command.
    Action(id);
    return m_pRouter->Execute(id);
}

CCmdUI CMainFrame::CommandState(int id)
{
    return m_pRouter->Query(id);
}

void CMainFrame::RefreshCommandStates()
{
    m_pRouter->RefreshAll();
}

QAction* CMainFrame::MenuAction(QMenu* menu, int id)
{
    QAction* action = Action(id);
    menu->addAction(action);
    return action;
}

void CMainFrame::CreateMenus()
{
    QMenuBar* bar = menuBar();
    // An id of 0 in the list stands for a separator. The states of a menu's entries are refreshed
    // as it is about to show, so they do not depend on the last idle pass.
    auto addMenu = [&](const char* title, std::initializer_list<int> ids) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(title));
        for (int id : ids) {
            if (id == 0)
                menu->addSeparator();
            else
                MenuAction(menu, id);
        }
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { m_pRouter->RefreshMenu(menu); });
        return menu;
    };

    m_pFileMenu = addMenu("&File",
        {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, 0, ID_EXPORT, ID_EXPORT_EDF, 0, ID_FILE_PRINT,
            ID_FILE_PRINT_PREVIEW, 0});
    // All the recent-file slots are put in place now, between the print entries and Exit;
    // SetRecentFiles afterwards only changes their text and visibility.
    for (int id = ID_FILE_MRU_FIRST; id <= ID_FILE_MRU_LAST; ++id)
        MenuAction(m_pFileMenu, id);
    m_pRecentSeparator = m_pFileMenu->addSeparator();
    MenuAction(m_pFileMenu, ID_APP_EXIT);
    SetRecentFiles({});

    addMenu("&Edit", {ID_EDIT_UNDO, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0, ID_PREFERENCES});
    addMenu("&View",
        {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, 0, ID_VIEW_GRID, ID_RESET_MARKS, 0, ID_DSPL_HALF, ID_DSPL_X2,
            ID_TWO_CURSORS, ID_ONE_CURSOR});

    // These two commands and the separator are the first three actions, which RebuildSettingsMenu
    // keeps by position. Another fixed entry here means changing its lower limit of 3 as well.
    m_pSettingsMenu = addMenu("&Settings", {ID_LOAD_SETTINGS, ID_EDIT_SETTING, 0});
    std::vector<std::string> expts;
    for (int i = 1; i <= ID_SET_SETTING_LAST - ID_SET_SETTING_FIRST + 1; ++i)
        expts.push_back("Expt " + std::to_string(i));
    RebuildSettingsMenu(expts);

    addMenu("&Window", {ID_WINDOW_MAIN, ID_WINDOW_ANALYSIS, ID_WINDOW_JOURNAL, ID_WINDOW_MARKS});
    addMenu("&Tools", {ID_FIND_HARDWARE, ID_PREVIEW, ID_STIM_PANEL});
    QMenu* analysis = addMenu("&Analysis",
        {ID_ZOOM_IN, ID_ZOOM_OUT, 0, ID_ADD_DATA, ID_ADD_TITLE, ID_ADD_MEAN, 0, ID_FIND, ID_FIND_NEXT,
            ID_AUTO_FIND});
    // Down-sampling belongs to the higher feature level, with a "DeleteBlock"
    // entry that has never had a handler (so it shows disabled).
    if (g_nFeatureLevel >= 103) {
        analysis->addSeparator();
        MenuAction(analysis, ID_DOWN_SAMPLE);
        MenuAction(analysis, ID_DELETE_BLOCK);
    }
    addMenu(
        "&Help", {ID_HELP_TOPICS, 0, ID_CHECK_UPDATES, ID_UPDATE_FIRMWARE, ID_OSTRAND_WEB, 0, ID_APP_ABOUT});
}

void CMainFrame::CreateToolBar()
{
    m_pToolBar = new QToolBar("Standard", this);
    m_pToolBar->setObjectName(QString::number(ID_VIEW_TOOLBAR));
    m_pToolBar->setIconSize(QSize(16, 16));
    m_pToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_pToolBar->setMovable(true);
    m_pToolBar->setFloatable(true);
    for (int id : KxToolbarButtons()) {
        if (id == 0)
            m_pToolBar->addSeparator();
        else
            m_pToolBar->addAction(Action(id));
    }
    addToolBar(Qt::TopToolBarArea, m_pToolBar);
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QString::number(ID_VIEW_STATUS_BAR));
    m_pMessage = new QLabel(kReady, bar);
    m_pMessage->setObjectName("0");
    bar->addWidget(m_pMessage, 1);
    const char* const names[3] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(bar);
        label->setObjectName(QString::number(59137 + i));
        label->setAlignment(Qt::AlignCenter);
        // Reserve the room of the text, so the bar does not jump when a key toggles.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(names[i]) + 12);
        // The label itself is empty while its key is off, so the text to show is kept here for
        // UpdateIndicators.
        label->setProperty("indicator", names[i]);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bar->addPermanentWidget(label);
        m_apIndicator[i] = label;
    }
    // Needs all three labels, so it follows the loop.
    UpdateIndicators();
}

void CMainFrame::CreateAccelerators()
{
    // Keys are gathered by command first because setShortcuts replaces the whole list: set one at
    // a time, a command with two keys would keep only the last.
    std::map<int, QList<QKeySequence>> keys;
    for (const KxAccelerator& a : KxAccelerators())
        keys[a.nID].append(QKeySequence(QString::fromUtf8(a.pszKeys)));
    for (auto& entry : keys) {
        QAction* action = Action(entry.first);
        action->setShortcuts(entry.second);
        // The keys work while this window is the active one, whichever of its widgets has the
        // focus.
        action->setShortcutContext(Qt::WindowShortcut);
    }
}

// --- Views ----------------------------------------------------------------------

int CMainFrame::AddView(QWidget* view)
{
    // The index is the place in the stack, so the order of the calls decides the view numbers that
    // CKymaApp uses. The first view added becomes the current one by itself.
    return m_pViews->addWidget(view);
}

QWidget* CMainFrame::View(int index) const
{
    // Null for an index outside the stack.
    return m_pViews->widget(index);
}

QWidget* CMainFrame::ActiveView() const
{
    return m_pViews->currentWidget();
}

void CMainFrame::SetActiveView(int index)
{
    // An index out of range or already current changes nothing and causes no refresh.
    if (index >= 0 && index < m_pViews->count() && index != m_pViews->currentIndex()) {
        m_pViews->setCurrentIndex(index);
        RefreshCommandStates();
    }
}

// --- Menus filled at run time ----------------------------------------------------

void CMainFrame::RebuildSettingsMenu(const std::vector<std::string>& names)
{
    // Only entries from position 3 on are taken off. removeAction does not delete them, so Action
    // hands out the same objects again below, with new text.
    const QList<QAction*> items = m_pSettingsMenu->actions();
    for (int i = items.size() - 1; i >= 3; --i)
        m_pSettingsMenu->removeAction(items[i]);
    // Names beyond the id range are dropped, since each entry needs a command id of its own.
    const int maxEntries = ID_SET_SETTING_LAST - ID_SET_SETTING_FIRST + 1;
    for (int i = 0; i < static_cast<int>(names.size()) && i < maxEntries; ++i) {
        QAction* action = Action(ID_SET_SETTING_FIRST + i);
        action->setText(EscapeMnemonic(names[i]));
        action->setStatusTip("Use the settings of this experiment");
        m_pSettingsMenu->addAction(action);
    }
}

void CMainFrame::SetRecentFiles(const std::vector<std::string>& names)
{
    for (int i = 0; i <= ID_FILE_MRU_LAST - ID_FILE_MRU_FIRST; ++i) {
        QAction* action = Action(ID_FILE_MRU_FIRST + i);
        if (i < static_cast<int>(names.size())) {
            // The number becomes the shortcut letter and the name is escaped: the first file
            // "a&b.kxd" gives "&1 a&&b.kxd". The name is filled in last, so a % in it is not taken
            // for a place marker.
            action->setText(QString("&%1 %2").arg(i + 1).arg(EscapeMnemonic(names[i])));
            action->setVisible(true);
        } else {
            action->setText("Recent File");
            // With no files at all the first slot stays visible as a placeholder; otherwise the
            // unused slots are hidden.
            action->setVisible(i == 0 && names.empty());
        }
    }
}

QMenu* CMainFrame::FindMenu(const QString& title) const
{
    // Both titles are compared without their & marks, so "File" and "&File" find the same menu.
    for (QAction* action : menuBar()->actions()) {
        if (action->menu() && action->text().remove('&') == QString(title).remove('&'))
            return action->menu();
    }
    return nullptr;
}

// --- Status bar ------------------------------------------------------------------

void CMainFrame::SetMessageText(const QString& text)
{
    // An empty text brings back the ready message rather than a blank bar.
    m_pMessage->setText(text.isEmpty() ? QString(kReady) : text);
}

QString CMainFrame::MessageText() const
{
    return m_pMessage->text();
}

void CMainFrame::UpdateIndicators()
{
    const KxLockKeys keys = KxReadLockKeys();
    const bool on[3] = {keys.m_bCaps, keys.m_bNum, keys.m_bScroll};
    for (int i = 0; i < 3; ++i) {
        // Compared before it is set, because this runs on every idle pass and the keys seldom
        // change.
        const QString text = on[i] ? m_apIndicator[i]->property("indicator").toString() : QString();
        if (m_apIndicator[i]->text() != text)
            m_apIndicator[i]->setText(text);
    }
}

// --- Help and web page -------------------------------------------------------------

bool CMainFrame::OpenLocalPage(const std::string& path)
{
    // The desktop opener reports success for any file it hands on, so a missing
    // page is found here, as the shell's own failure would have been.
    const QString file = QString::fromStdString(path);
    if (!QFileInfo(file).isFile())
        return false;
    return m_urlOpener(QUrl::fromLocalFile(file));
}

void CMainFrame::OnHelp()
{
    const std::string htm = KxProgramFile("\\help\\index.htm");
    const std::string html = KxProgramFile("\\help\\index.html");
    // The .htm page is tried first and .html only if that fails. The file tests that follow tell
    // absent pages from a page that nothing could open, so the message names the right cause.
    if (OpenLocalPage(htm) || OpenLocalPage(html))
        return;
    // Said, not only written to the terminal nobody sees.
    if (!QFileInfo(QString::fromStdString(htm)).isFile() && !QFileInfo(QString::fromStdString(html)).isFile())
        KxMessage(KxFormat(" The help pages are missing: there is no %s", html.c_str()), KxButtons::Ok,
            KxIcon::Warning);
    else
        KxMessage(KxFormat(" No program could show the help page %s", html.c_str()), KxButtons::Ok,
            KxIcon::Warning);
}

bool CMainFrame::OpenWebPage(const std::string& url)
{
    if (m_urlOpener(QUrl(QString::fromStdString(url))))
        return true;
    KxMessage(KxFormat(" No web browser could be started for %s", url.c_str()), KxButtons::Ok, KxIcon::Warning);
    return false;
}

void CMainFrame::OnOstrandWeb()
{
    // The built-in address serves when the profile has no entry; an entry that is present but
    // empty turns the command off, as in OnCmdMsg.
    const std::string url = GetProfileString(kWebSection, kWebEntry, kWebDefault);
    if (!url.empty())
        OpenWebPage(url);
}

// The address is DownloadPage if set, else WebPage, else the built-in one. The inner lookup is the
// default of the outer, so an installation that sets only WebPage is sent there for updates too.
void CMainFrame::OnCheckForUpdates()
{
    // Newer versions are offered on the maker's download page; the program
    // fetches and runs nothing itself.
    const std::string url = GetProfileString(
        kWebSection, kDownloadEntry, GetProfileString(kWebSection, kWebEntry, kWebDefault));
    if (url.empty()) {
        KxMessage(" No download page is set: DownloadPage in the [Support] section of the settings", KxButtons::Ok,
            KxIcon::Warning);
        return;
    }
    // The status bar mentions the page only once the opener has accepted it; on failure
    // OpenWebPage has already told the user.
    if (OpenWebPage(url))
        SetMessageText(QString::fromStdString("Newer versions of Kymodex are offered on " + url));
}

void CMainFrame::SetDocumentTitle(const std::string& title)
{
    const QString text = QString::fromStdString(title) + " - Kymodex";
    // The idle pass calls this each time, so an unchanged title is left alone.
    if (windowTitle() != text)
        setWindowTitle(text);
}

bool CMainFrame::OnCmdMsg(int id, CCmdUI* pUpdate)
{
    switch (id) {
    case ID_HELP_TOPICS:
    case ID_HELP_FINDER:
    case ID_CONTEXT_HELP:
    case ID_HELP:
    case ID_DEFAULT_HELP:
        if (!pUpdate)
            OnHelp();
        return true;
    case ID_OSTRAND_WEB:
        // With an empty address the command is left unclaimed, both when its state is asked for
        // and when it is run.
        if (GetProfileString(kWebSection, kWebEntry, kWebDefault).empty())
            return false;
        if (!pUpdate)
            OnOstrandWeb();
        return true;
    case ID_CHECK_UPDATES:
        if (pUpdate)
            pUpdate->Enable(true);
        else
            OnCheckForUpdates();
        return true;
    case ID_VIEW_TOOLBAR:
        // isHidden, not isVisible: a child of a window not yet shown counts as not visible, so the
        // check mark would be wrong in the refresh made by the constructor. The same test makes
        // the command a toggle.
        if (pUpdate)
            pUpdate->SetCheck(!m_pToolBar->isHidden());
        else
            m_pToolBar->setVisible(m_pToolBar->isHidden());
        return true;
    case ID_VIEW_STATUS_BAR:
        if (pUpdate)
            pUpdate->SetCheck(!statusBar()->isHidden());
        else
            statusBar()->setVisible(statusBar()->isHidden());
        return true;
    default:
        return false;
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A false answer keeps the window open and Closed is not emitted; with no query set the window
    // closes without asking.
    if (m_closeQuery && !m_closeQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    // Sent only after the close is accepted, so a refused close does not end the program.
    emit Closed();
}
