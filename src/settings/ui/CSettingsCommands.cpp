/*
 * Turns menu command ids into dialogs and hands the outcome to the document. The commands that
 * open a dialog report a cancel as well as an OK, so the document can end the command either way.
 * The after-command callback closes each command that ran, once the document is up to date.
 */
#include "settings/ui/CSettingsCommands.h"

#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "model/CKymaDoc.h"
#include "settings/CExperimentList.h"
#include "settings/KxSettingsFile.h"
#include "settings/ui/CEditSettingsDlg.h"
#include "settings/ui/CLoadSettingsDlg.h"
#include "settings/ui/CMyPropertySheet.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

namespace {
const int kLoadSettings = 32908;
const int kEditSetting = 32823;
const int kFirstExpt = 32909;
const int kLastExpt = 32928;
const int kPreferences = 32797;
} // namespace

CSettingsCommands::CSettingsCommands(CKymaDoc& doc, QWidget* window)
    : m_doc(doc)
    , m_pWindow(window)
{
    m_openHelp = [](const std::string& helpFile) {
        QUrl url(QString::fromStdString(HelpUrl(helpFile)));
        // A failure to open is only logged; the experiment has been set by then.
        if (!QDesktopServices::openUrl(url))
            WriteLogF("Cannot open the associated help file %s\n", helpFile.c_str());
    };
}

bool CSettingsCommands::OnCmdMsg(int id, CCmdUI* pUpdate)
{
    bool ours = id == kLoadSettings || id == kEditSetting || id == kPreferences
        || (id >= kFirstExpt && id <= kLastExpt);
    if (!ours)
        return false;
    // With an update object the call only asks for the command's state, so nothing is run.
    if (pUpdate) {
        pUpdate->Enable(true);
        return true;
    }
    // The single ids are tested first, so the last branch receives only ids from 32909 to 32928.
    if (id == kPreferences)
        OnPreferences();
    else if (id == kLoadSettings)
        OnLoadSettings();
    else if (id == kEditSetting)
        OnEditSetting();
    else
        OnSetSetting(id);
    return true;
}

void CSettingsCommands::OnLoadSettings()
{
    CLoadSettingsDlg dlg(m_doc.m_strSettingsFile, m_pWindow);
    bool accepted = dlg.exec() == QDialog::Accepted;
    m_doc.LoadSettingsFile(accepted, dlg.Selected());
    After();
}

void CSettingsCommands::OnEditSetting()
{
    // The list is built on the document's record, so the record is refreshed beforehand.
    m_doc.RefreshSettingsRecord();
    CExperimentList list(m_doc.m_settings);
    list.Read(KxSettingsPath(m_doc.m_strSettingsFile));
    CEditSettingsDlg dlg(list, m_pWindow);
    bool accepted = dlg.exec() == QDialog::Accepted;
    // Null stands for a cancel. The list is a local, so its address is good only until this
    // function returns.
    m_doc.EndEditSettings(accepted ? &list : nullptr);
    After();
}

void CSettingsCommands::OnSetSetting(int id)
{
    std::string helpFile;
    // Help opens only if the document took the setting and named a file.
    if (m_doc.OnSetSetting(id, &helpFile) && !helpFile.empty() && m_openHelp)
        m_openHelp(helpFile);
    After();
}

void CSettingsCommands::OnPreferences()
{
    if (m_doc.m_bRecording)
        return;
    // Declared before the dialog, which keeps a reference to it, and so destroyed after it.
    CPrefsSheet sheet(CPrefsSheet::KindFor(m_doc.m_nDetectedSource), g_nSoftwareType);
    // The pages show the sheet's values from their constructors on, so it is filled first.
    sheet.Fill(m_doc);
    CMyPropertySheet dlg(sheet, m_pWindow);
    if (m_sheetShown)
        m_sheetShown(&dlg);
    const bool accepted = dlg.exec() == QDialog::Accepted;
    if (accepted)
        sheet.Apply(m_doc);
    // Called on a cancel too, and after Apply when the values were accepted.
    CPrefsSheet::Close(m_doc, accepted);
    After();
}

void CSettingsCommands::After()
{
    if (m_afterCommand)
        m_afterCommand();
}

std::string CSettingsCommands::HelpUrl(const std::string& helpFile)
{
    QUrl given(QString::fromStdString(helpFile), QUrl::StrictMode);
    // A drive letter parses as a scheme of one letter, as in "C:/help.pdf", so a scheme needs at
    // least two. A plain "help.pdf" has none and is taken as a file.
    if (given.isValid() && given.scheme().size() > 1)
        return helpFile;
    // Full encoding lets the text be parsed again as a URL: a space becomes %20.
    return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(KxSettingsPath(helpFile))))
        .toString(QUrl::FullyEncoded)
        .toStdString();
}
