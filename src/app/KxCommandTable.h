#pragma once
// The fixed texts of the commands: menu text, the status-bar prompt and the
// tooltip ("prompt\ntip", as the string table holds them), the toolbar icon,
// and the accelerator table. The frame builds its menus, toolbar and
// accelerators from here.

#include <string>
#include <vector>

struct KxCommandText {
    int nID;
    const char* pszMenu; // menu text; '&' marks the mnemonic, "\t" starts the key text
    const char* pszPrompt; // status-bar prompt, then "\n" and the tooltip
    const char* pszIcon; // toolbar icon in the resources, or nullptr
};

// The entry of id, or nullptr.
const KxCommandText* KxFindCommandText(int id);

// Status prompt and tooltip of id, split at the first "\n".
std::string KxCommandPrompt(int id);
std::string KxCommandTip(int id);

// Accelerator table: every key sequence (Qt notation) bound to a command.
struct KxAccelerator {
    const char* pszKeys;
    int nID;
};
const std::vector<KxAccelerator>& KxAccelerators();

// The toolbar, left to right; 0 is a separator.
const std::vector<int>& KxToolbarButtons();
