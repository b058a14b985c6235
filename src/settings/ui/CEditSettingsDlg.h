#pragma once
// "Edit_Settings" (template 166): the experiments of the settings file in use
// with their names and associated help files; Add, Remove and Rename work on
// a CExperimentList, which the caller writes back after OK. Controls carry
// their template ids as object names.

#include <QDialog>

#include <functional>

class CExperimentList;
class QLineEdit;
class QListWidget;
class QPushButton;

class CEditSettingsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CEditSettingsDlg(CExperimentList& list, QWidget* parent = nullptr);

    // What "Browse" asks for a help file (an empty string keeps the edit);
    // by default the common open dialog.
    void SetFileChooser(std::function<QString()> chooser) { m_chooseFile = std::move(chooser); }

private:
    void Refill(int select);
    void OnSelect();
    void OnAdd();
    void OnRemove();
    void OnRename();
    void OnBrowse();
    void UpdateButtons();
    int SelectedRow() const;

    CExperimentList& m_list;
    std::function<QString()> m_chooseFile;
    QListWidget* m_pList;
    QLineEdit* m_pName;
    QLineEdit* m_pHelpFile;
    QPushButton* m_pAdd;
    QPushButton* m_pRemove;
    QPushButton* m_pRename;
};
