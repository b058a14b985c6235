#pragma once
// The program's only top-level window: menu bar, toolbar, status bar and, in
// its client area, whichever of the four content views is current (a page of
// a stacked widget; switching views = changing the page, CKymaApp::SwitchView).
// It wires menus, toolbar and keys to the command router and decides nothing
// itself, apart from the help commands and its own bars.
//
// Commands: see CCommandRouter.h for the routing order. Other subsystems add
// their handlers with AddCommandTarget and share the actions with Action(id).

#include "base/KxCommandTarget.h"

#include <QMainWindow>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolBar;
class QUrl;
class CCommandRouter;

class CMainFrame : public QMainWindow, public ICommandTarget {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // --- Commands ---------------------------------------------------------
    CCommandRouter& Router() { return *m_pRouter; }
    // Targets asked after the current view and before the frame, in the order
    // added. Not owned; remove a target before destroying it.
    void AddCommandTarget(ICommandTarget* target);
    void RemoveCommandTarget(ICommandTarget* target);
    void SetAppTarget(ICommandTarget* target);
    // The one action of a command id (menus, toolbar, context menus share it).
    QAction* Action(int id);
    // Runs a command as a menu choice would: only when claimed and enabled.
    bool RunCommand(int id);
    // The state of a command as its menu item would show it.
    CCmdUI CommandState(int id);
    // Brings every action's state up to date (the idle pass).
    void RefreshCommandStates();

    // --- Views --------------------------------------------------------------
    // Adds a view as the next page (index 0 the main view, then 1, 2, 3).
    int AddView(QWidget* view);
    QWidget* View(int index) const;
    QStackedWidget* Views() { return m_pViews; }
    // The view filling the client area.
    QWidget* ActiveView() const;
    void SetActiveView(int index);

    // --- Menus filled at run time -----------------------------------------
    // The Settings pop-up: Load, Edit, a separator, then one entry per
    // experiment name (commands 32909 + i, at most 20).
    QMenu* SettingsMenu() const { return m_pSettingsMenu; }
    void RebuildSettingsMenu(const std::vector<std::string>& names);
    // The File menu's recent files (commands 57616..57619); an empty list
    // shows the single disabled "Recent File" entry.
    void SetRecentFiles(const std::vector<std::string>& names);
    QMenu* FindMenu(const QString& title) const;

    // --- Status bar -------------------------------------------------------
    void SetMessageText(const QString& text);
    QString MessageText() const;
    // Re-reads the CAP, NUM and SCRL indicators.
    void UpdateIndicators();

    // --- Help and web page ----------------------------------------------------
    // Opens program folder + "/help/index.htm", else "/help/index.html".
    void OnHelp();
    void OnOstrandWeb();
    // Help > Check for Updates: the download page (profile [Support]
    // DownloadPage, else the web page) in the browser.
    void OnCheckForUpdates();
    // How URLs are opened (the desktop's opener by default); false = failure.
    void SetUrlOpener(std::function<bool(const QUrl&)> opener) { m_urlOpener = std::move(opener); }

    // Asked before the window closes; false keeps it open.
    void SetCloseQuery(std::function<bool()> query) { m_closeQuery = std::move(query); }
    void SetDocumentTitle(const std::string& title);

    bool OnCmdMsg(int id, CCmdUI* pUpdate) override;

signals:
    // The window has agreed to close (the close query said yes).
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateAccelerators();
    QAction* MenuAction(QMenu* menu, int id);
    bool OpenLocalPage(const std::string& path);
    // The page in the browser; says so when none starts.
    bool OpenWebPage(const std::string& url);

    CCommandRouter* m_pRouter;
    QStackedWidget* m_pViews;
    QToolBar* m_pToolBar = nullptr;
    QMenu* m_pFileMenu = nullptr;
    QMenu* m_pSettingsMenu = nullptr;
    QAction* m_pRecentSeparator = nullptr;
    QLabel* m_pMessage = nullptr;
    QLabel* m_apIndicator[3] = {nullptr, nullptr, nullptr};
    std::function<bool(const QUrl&)> m_urlOpener;
    std::function<bool()> m_closeQuery;
};
