/*
 * Hands out one shared QAction per command id and finds the target that answers for it. Query,
 * Execute and Refresh all go through Claimer, which walks the list built by Chain; no answer is
 * cached, so each call sees the targets' present state.
 */
#include "app/CCommandRouter.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

CCommandRouter::CCommandRouter(QObject* parent)
    : QObject(parent)
{
}

CCommandRouter::~CCommandRouter() = default;

void CCommandRouter::AddTarget(ICommandTarget* target)
{
    // A second registration is ignored, so a target keeps its first place in the order.
    if (target && std::find(m_targets.begin(), m_targets.end(), target) == m_targets.end())
        m_targets.push_back(target);
}

void CCommandRouter::RemoveTarget(ICommandTarget* target)
{
    m_targets.erase(std::remove(m_targets.begin(), m_targets.end(), target), m_targets.end());
}

QAction* CCommandRouter::Action(int id)
{
    auto it = m_actions.find(id);
    if (it != m_actions.end())
        return it->second;
    // A new action stays disabled until a Refresh finds a target that claims and enables it. Its
    // data holds the id that KxCommandId reads back.
    auto* action = new QAction(this);
    action->setData(id);
    action->setObjectName(QString::number(id));
    action->setEnabled(false);
    connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
    m_actions.emplace(id, action);
    return action;
}

QAction* CCommandRouter::FindAction(int id) const
{
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

std::vector<ICommandTarget*> CCommandRouter::Chain()
{
    // The list is a copy, so a target may add or remove targets while Claimer is still walking it.
    std::vector<ICommandTarget*> chain;
    if (m_viewProvider)
        if (ICommandTarget* view = m_viewProvider())
            chain.push_back(view);
    chain.insert(chain.end(), m_targets.begin(), m_targets.end());
    if (m_pFrame)
        chain.push_back(m_pFrame);
    if (m_pApp)
        chain.push_back(m_pApp);
    return chain;
}

ICommandTarget* CCommandRouter::Claimer(int id, CCmdUI& state)
{
    for (ICommandTarget* target : Chain()) {
        // Each target gets a fresh probe, so nothing written by a target that declines reaches the
        // caller.
        CCmdUI probe(id);
        if (target->OnCmdMsg(id, &probe)) {
            state = probe;
            return target;
        }
    }
    state = CCmdUI(id);
    state.m_bEnabled = false;
    return nullptr;
}

CCmdUI CCommandRouter::Query(int id)
{
    CCmdUI state(id);
    Claimer(id, state);
    return state;
}

bool CCommandRouter::Execute(int id)
{
    CCmdUI state(id);
    ICommandTarget* target = Claimer(id, state);
    // Qt toggles a checkable action before it emits triggered. Refreshing here restores the
    // target's own state, even when the command is then refused.
    if (QAction* action = FindAction(id))
        Refresh(action);
    if (!target || !state.m_bEnabled)
        return false;
    const bool handled = target->OnCmdMsg(id, nullptr);
    // The command may have changed its own state (a check mark, a toggled switch).
    if (QAction* action = FindAction(id))
        Refresh(action);
    return handled;
}

void CCommandRouter::Refresh(QAction* action)
{
    const int id = KxCommandId(action);
    if (id == 0)
        return;
    CCmdUI state = Query(id);
    if (action->isEnabled() != state.m_bEnabled)
        action->setEnabled(state.m_bEnabled);
    // A negative m_nCheck leaves the check mark alone. The action is made checkable first, because
    // Qt shows no mark on one that is not.
    if (state.m_nCheck >= 0) {
        if (!action->isCheckable())
            action->setCheckable(true);
        if (action->isChecked() != (state.m_nCheck > 0))
            action->setChecked(state.m_nCheck > 0);
    }
    if (state.m_bTextSet) {
        const QString text = QString::fromStdString(state.m_strText);
        if (action->text() != text)
            action->setText(text);
    }
}

void CCommandRouter::RefreshMenu(QMenu* menu)
{
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && !action->menu())
            Refresh(action);
}

void CCommandRouter::RefreshAll()
{
    for (auto& entry : m_actions)
        Refresh(entry.second);
}

int KxCommandId(const QAction* action)
{
    if (!action)
        return 0;
    bool ok = false;
    const int id = action->data().toInt(&ok);
    return ok ? id : 0;
}
