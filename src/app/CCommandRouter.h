#pragma once
// One QAction per command id and one router from an id to its handler.
//
// Routing: a command id is offered, in this order, to
//   1. the current view (the page the frame shows), if it implements ICommandTarget;
//   2. every target registered with CMainFrame::AddCommandTarget, in the order registered;
//   3. the frame;
//   4. the application.
// The first target whose OnCmdMsg(id, ...) returns true claims the id: it fills
// the enable/check/text state (OnCmdMsg(id, &cmdUI)) and runs the command
// (OnCmdMsg(id, nullptr)). An id nobody claims is disabled.
//
// The state is asked for whenever it may have changed: when a menu is about to
// show (its actions), on the application's idle pass (every action, so the
// toolbar and accelerators follow), and right before a command runs, so a
// command whose state says disabled never runs, whatever triggered it.
//
// Menus, toolbar and context menus share the one action of an id: take it with
// Action(id). All calls on the UI thread.

#include "base/KxCommandTarget.h"

#include <QObject>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QMenu;

class CCommandRouter : public QObject {
    Q_OBJECT
public:
    explicit CCommandRouter(QObject* parent = nullptr);
    ~CCommandRouter() override;

    // The current view, asked anew on every routing (may return nullptr).
    void SetViewProvider(std::function<ICommandTarget*()> provider) { m_viewProvider = std::move(provider); }
    void AddTarget(ICommandTarget* target);
    void RemoveTarget(ICommandTarget* target);
    void SetFrameTarget(ICommandTarget* target) { m_pFrame = target; }
    void SetAppTarget(ICommandTarget* target) { m_pApp = target; }

    // The action of id, made on first use (owned by the router). Triggering it
    // runs Execute(id).
    QAction* Action(int id);
    QAction* FindAction(int id) const;
    const std::map<int, QAction*>& Actions() const { return m_actions; }

    // The state the claiming target gives; unclaimed ids come back disabled.
    CCmdUI Query(int id);
    // Runs id when it is claimed and enabled; true when a target ran it.
    bool Execute(int id);

    // Brings the action's enabled/checked/text state up to date.
    void Refresh(QAction* action);
    void RefreshMenu(QMenu* menu);
    void RefreshAll();

private:
    std::vector<ICommandTarget*> Chain();
    ICommandTarget* Claimer(int id, CCmdUI& state);

    std::function<ICommandTarget*()> m_viewProvider;
    std::vector<ICommandTarget*> m_targets;
    ICommandTarget* m_pFrame = nullptr;
    ICommandTarget* m_pApp = nullptr;
    std::map<int, QAction*> m_actions;
};

// The command id an action carries (its data), or 0.
int KxCommandId(const QAction* action);
