#pragma once
// The Settings menu's commands: Load (32908), Edit (32823) and Expt 1-20
// (32909-32928), and Edit > Preferences (32797). Shows the dialogs and leaves
// the rest to the document; the frame routes the ids here. UI thread only.

#include "base/KxCommandTarget.h"

#include <functional>
#include <string>

class CKymaDoc;
class QWidget;

class CSettingsCommands : public ICommandTarget {
public:
    // window: parent of the dialogs.
    CSettingsCommands(CKymaDoc& doc, QWidget* window);

    bool OnCmdMsg(int id, CCmdUI* pUpdate) override;

    void OnLoadSettings();
    void OnEditSetting();
    void OnSetSetting(int id);
    // The Preferences sheet for the edition and the detected source; nothing
    // while recording.
    void OnPreferences();
    // Runs on the sheet once it is built, before it is shown (tests drive it).
    void SetSheetShown(std::function<void(QWidget*)> shown) { m_sheetShown = std::move(shown); }

    // Opens an experiment's associated help file (by default with the
    // desktop's handler for it); tests replace it.
    void SetHelpOpener(std::function<void(const std::string&)> opener) { m_openHelp = std::move(opener); }
    // Runs after every command, for the menu that lists the experiments.
    void SetAfterCommand(std::function<void()> after) { m_afterCommand = std::move(after); }

    // The associated help file as a URL: a name with a scheme as given, a
    // relative name in the program folder.
    static std::string HelpUrl(const std::string& helpFile);

private:
    void After();

    CKymaDoc& m_doc;
    QWidget* m_pWindow;
    std::function<void(const std::string&)> m_openHelp;
    std::function<void()> m_afterCommand;
    std::function<void(QWidget*)> m_sheetShown;
};
