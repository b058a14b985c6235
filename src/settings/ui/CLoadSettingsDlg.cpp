/*
 * Lists the files that KxListProgramFiles finds for one extension and gives the chosen name back
 * through Selected(); it loads nothing itself. The extension also decides whether the row for
 * creating a file is shown. OnNew creates the file and has Refill select it, so that OK then
 * returns the new name.
 */
#include "settings/ui/CLoadSettingsDlg.h"

#include "base/KxMessenger.h"
#include "settings/KxSettingsFile.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CLoadSettingsDlg::CLoadSettingsDlg(const std::string& current, QWidget* parent, const std::string& extension)
    : QDialog(parent)
    , m_strExtension(extension)
    , m_pList(new QListWidget(this))
    , m_pName(new QLineEdit(this))
    , m_pNew(new QPushButton("New", this))
{
    setObjectName("165");
    setWindowTitle("Load Settings");
    m_pList->setObjectName("1390");
    m_pName->setObjectName("1388");
    m_pNew->setObjectName("1387");
    m_pNew->setAutoDefault(false);
    // Picking a file elsewhere is not offered: settings files live in the
    // program folder.
    auto* browse = new QPushButton("Browse", this);
    browse->setObjectName("1537");
    browse->setAutoDefault(false);
    browse->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Select File to Load Settings from", this));
    layout->addWidget(m_pList);
    bool settingsForm = extension == ".kxs";
    if (settingsForm) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel("Create New Settings File ", this));
        row->addWidget(m_pName, 1);
        row->addWidget(m_pNew);
        layout->addLayout(row);
    } else {
        // These two are children of the dialog but in no layout here, so without hiding they would
        // be drawn over its top left corner.
        m_pName->hide();
        m_pNew->hide();
    }
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(m_pNew, &QPushButton::clicked, this, &CLoadSettingsDlg::OnNew);
    connect(m_pName, &QLineEdit::returnPressed, this, &CLoadSettingsDlg::OnNew);
    Refill(current);
}

std::string CLoadSettingsDlg::Selected() const
{
    QListWidgetItem* item = m_pList->currentItem();
    // A list can have a current item that is not selected, so both are checked. encodeName
    // reverses the decodeName done in Refill, giving back a name as the file system functions use
    // it.
    if (!item || !item->isSelected())
        return std::string();
    return QFile::encodeName(item->text()).toStdString();
}

void CLoadSettingsDlg::Refill(const std::string& select)
{
    m_pList->clear();
    for (const std::string& name : KxListProgramFiles(m_strExtension)) {
        auto* item = new QListWidgetItem(QFile::decodeName(QByteArray::fromStdString(name)), m_pList);
        // The comparison is exact, extension included. A name that is not in the list leaves the
        // rows without a chosen one.
        if (name == select)
            m_pList->setCurrentItem(item);
    }
}

void CLoadSettingsDlg::OnNew()
{
    std::string name;
    // The last argument receives the file name that Refill then selects. An empty result of the
    // user's typing ends quietly as NoName, and Failed leaves the list as it was.
    switch (KxCreateNamedFile(m_pName->text().toStdString(), m_strExtension, KxNewSettingsFileText(), name)) {
    case KxNewFileResult::NoName:
        return;
    case KxNewFileResult::Exists:
        // Refilled before the message, so the existing file is already selected when the box
        // appears.
        Refill(name);
        KxMessage("The filename you have selected already exists \n Please choose a different filename",
            KxButtons::Ok, KxIcon::Warning);
        return;
    case KxNewFileResult::Created:
        Refill(name);
        return;
    case KxNewFileResult::Failed:
        KxMessage("Error: Cannot Create Settings File", KxButtons::Ok, KxIcon::Error);
        return;
    }
}
