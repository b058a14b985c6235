#pragma once
// "Load Settings" (template 165): picks one of the program folder's settings
// files and can create a new one holding the default experiment. The
// waveform form lists the ".kds" files instead and offers no "New".
// Controls carry their template ids as object names.

#include <QDialog>

#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;

class CLoadSettingsDlg : public QDialog {
    Q_OBJECT
public:
    // current: the file in use, selected when listed.
    explicit CLoadSettingsDlg(
        const std::string& current, QWidget* parent = nullptr, const std::string& extension = ".kxs");

    // The selected file name, empty when none is selected.
    std::string Selected() const;

private:
    void Refill(const std::string& select);
    void OnNew();

    std::string m_strExtension;
    QListWidget* m_pList;
    QLineEdit* m_pName;
    QPushButton* m_pNew;
};
