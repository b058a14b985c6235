#pragma once
// The Export Selection dialog: the export type (text, the web player's
// applet data, a bitmap or a PNG picture of the graph), the text table's
// "Channel Information" and "Time" boxes, and the file name, which Browse
// fills with the whole path the save dialog chose (so the file goes where
// the user pointed, not to the working directory). Web Play is shown only
// at the developers' feature level.
//
// Threads: UI thread only.

#include "analysis/KxSelectionExport.h"

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QRadioButton;

class CExportDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids of the template (also the controls' object names).
    enum {
        IDC_TEXT = 1635,
        IDC_WEB_PLAY = 1637,
        IDC_BITMAP = 1636,
        IDC_PNG = 1638,
        IDC_CHANNEL_INFO = 1474,
        IDC_TIME = 1475,
        IDC_FILE_NAME = 1388,
        IDC_BROWSE = 1534
    };

    // Starts on Text with choice's boxes and name; folder is where Browse
    // opens when the name has none.
    CExportDlg(KxExportChoice& choice, bool webPlay, const std::string& folder, QWidget* parent = nullptr);

    // The save dialog (tests replace it): the chosen path, empty on cancel.
    void SetBrowseDialog(std::function<std::string(const std::string& start)> dialog)
    {
        m_browse = std::move(dialog);
    }
    void OnBrowse();
    // OK: refuses an empty name (and stays open); writes the choice back.
    bool OnOK();
    void accept() override;

private:
    KxExportChoice& m_choice;
    std::string m_strFolder;
    std::string m_strChosen;
    bool m_bWebPlay = false;
    std::function<std::string(const std::string&)> m_browse;
    QRadioButton* m_apType[4] = {};
    QCheckBox* m_pChannelInfo = nullptr;
    QCheckBox* m_pTime = nullptr;
    QLineEdit* m_pName = nullptr;
};
