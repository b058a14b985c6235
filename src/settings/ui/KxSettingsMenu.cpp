/*
 * Replaces the tail of one menu with entries named after the document's experiments. The menu is
 * recognised by the command id in its first action's data rather than by its title, and the
 * entries are shared actions looked up by id, so only their text is rewritten here.
 */
#include "settings/ui/KxSettingsMenu.h"

#include "model/CKymaDoc.h"
#include "settings/ui/KxQtText.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace {
const int kLoadCommand = 32908;
const int kFirstExptCommand = 32909;

QMenu* FindSettingsMenu(QMenuBar* bar)
{
    for (QAction* top : bar->actions()) {
        QMenu* menu = top->menu();
        if (!menu || menu->actions().isEmpty())
            continue;
        if (menu->actions().first()->data().toInt() == kLoadCommand)
            return menu;
    }
    return nullptr;
}
} // namespace

bool RebuildSettingsMenu(QMenuBar* bar, const CKymaDoc& doc, const std::function<QAction*(int)>& action)
{
    QMenu* menu = bar ? FindSettingsMenu(bar) : nullptr;
    if (!menu)
        return false;
    const QList<QAction*> items = menu->actions();
    // Walks down from the last item; removeAction detaches an action without deleting it.
    for (int i = static_cast<int>(items.size()) - 1; i >= 3; --i)
        menu->removeAction(items[i]);
    // The clamp bounds both the name index and the range of command ids.
    int count = std::clamp(doc.m_nExptCount, 0, static_cast<int>(CSettings::kMaxExperiments));
    for (int i = 0; i < count; ++i) {
        QAction* item = action(kFirstExptCommand + i);
        if (!item)
            continue;
        // A "&" in a name is a letter, not a mnemonic.
        item->setText(KxToQString(doc.m_astrExptNames[i]).replace('&', "&&"));
        menu->addAction(item);
    }
    return true;
}
