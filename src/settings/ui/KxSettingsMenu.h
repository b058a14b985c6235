#pragma once
// The Settings menu's experiment entries, rebuilt from the document.

#include <functional>

class CKymaDoc;
class QAction;
class QMenuBar;

// Finds, among bar's top-level pop-ups, the one whose first item carries
// command 32908 (Load); keeps its first three items (Load, Edit and the
// separator) and appends one item per experiment, command 32909 + i, text the
// experiment's name. action(id) gives the frame's action of a command id
// (its data holds the id); menus share that one action. False when the bar
// has no such pop-up.
bool RebuildSettingsMenu(QMenuBar* bar, const CKymaDoc& doc, const std::function<QAction*(int)>& action);
