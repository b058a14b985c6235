/*
 * Edits a CExperimentList that the dialog holds by reference, so a change the list accepts is in
 * the caller's object at once and the dialog keeps no copy to go back to on Cancel. The list
 * widget mirrors that object row for row, which lets a row number serve as an index into both.
 * Each button handler asks the list to make the change, and only if it agrees does Refill rebuild
 * the rows. Selection changes, typing in the name edit and refills all end in UpdateButtons.
 */
#include "settings/ui/CEditSettingsDlg.h"

#include "settings/CExperimentList.h"
#include "settings/ui/KxQtText.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPushButton* Button(const char* text, const char* id, QWidget* parent)
{
    // Qt makes push buttons in a dialog auto-default, so Enter in an edit could press one of
    // these; setAutoDefault(false) prevents that.
    auto* b = new QPushButton(text, parent);
    b->setObjectName(id);
    b->setAutoDefault(false);
    return b;
}
} // namespace

CEditSettingsDlg::CEditSettingsDlg(CExperimentList& list, QWidget* parent)
    : QDialog(parent)
    , m_list(list)
    , m_pList(new QListWidget(this))
    , m_pName(new QLineEdit(this))
    , m_pHelpFile(new QLineEdit(this))
    , m_pAdd(Button("Add", "1472", this))
    , m_pRemove(Button("Remove", "1489", this))
    , m_pRename(Button("Rename", "1471", this))
{
    setObjectName("166");
    setWindowTitle("Edit_Settings");
    m_pList->setObjectName("1479");
    m_pName->setObjectName("1469");
    m_pHelpFile->setObjectName("1494");
    QPushButton* browse = Button("Browse", "1535", this);
    // Kept as a function so that SetFileChooser can replace the dialog. Cancelling it gives an
    // empty string, which OnBrowse takes as no change.
    m_chooseFile = [this] { return QFileDialog::getOpenFileName(this, "Associated Help File"); };

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel("Name", this), 0, 0);
    fields->addWidget(m_pName, 0, 1, 1, 2);
    fields->addWidget(new QLabel("Associated Help File", this), 1, 0);
    fields->addWidget(m_pHelpFile, 1, 1);
    fields->addWidget(browse, 1, 2);
    auto* actions = new QHBoxLayout;
    actions->addWidget(m_pAdd);
    actions->addWidget(m_pRemove);
    actions->addWidget(m_pRename);
    actions->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pList);
    layout->addLayout(fields);
    layout->addLayout(actions);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pList, &QListWidget::itemSelectionChanged, this, &CEditSettingsDlg::OnSelect);
    connect(m_pName, &QLineEdit::textChanged, this, &CEditSettingsDlg::UpdateButtons);
    connect(m_pAdd, &QPushButton::clicked, this, &CEditSettingsDlg::OnAdd);
    connect(m_pRemove, &QPushButton::clicked, this, &CEditSettingsDlg::OnRemove);
    connect(m_pRename, &QPushButton::clicked, this, &CEditSettingsDlg::OnRename);
    connect(browse, &QPushButton::clicked, this, &CEditSettingsDlg::OnBrowse);

    // The edits start with the current experiment although Refill(-1) selects no row, so Remove
    // and Rename start disabled.
    m_pName->setText(KxToQString(m_list.Current().m_strName));
    m_pHelpFile->setText(KxToQString(m_list.Current().m_strHelpFile));
    Refill(-1);
}

int CEditSettingsDlg::SelectedRow() const
{
    // Goes by the selection and not by currentRow(), since Qt can have a current row that is not
    // selected. The -1 for no selection fails IsValidIndex.
    const QList<QListWidgetItem*> selected = m_pList->selectedItems();
    return selected.isEmpty() ? -1 : m_pList->row(selected.first());
}

void CEditSettingsDlg::Refill(int select)
{
    // Filling the list must not count as the user selecting an experiment.
    m_pList->blockSignals(true);
    m_pList->clear();
    for (int i = 0; i < m_list.Count(); ++i)
        m_pList->addItem(KxToQString(m_list.Name(i)));
    // After an Add that brings the list to 4 entries, select is 3, the new last row; -1 leaves
    // nothing selected.
    if (m_list.IsValidIndex(select))
        m_pList->setCurrentRow(select);
    m_pList->blockSignals(false);
    // OnSelect did not run while signals were blocked, so the buttons are brought up to date here.
    UpdateButtons();
}

void CEditSettingsDlg::OnSelect()
{
    int row = SelectedRow();
    // When the list refuses the row, for instance, the text in the edits stays.
    if (m_list.Select(row)) {
        m_pName->setText(KxToQString(m_list.Current().m_strName));
        m_pHelpFile->setText(KxToQString(m_list.Current().m_strHelpFile));
    }
    UpdateButtons();
}

void CEditSettingsDlg::OnAdd()
{
    if (m_list.Add(KxFromQString(m_pName->text()), KxFromQString(m_pHelpFile->text())))
        Refill(m_list.Count() - 1);
}

void CEditSettingsDlg::OnRemove()
{
    if (m_list.Remove(SelectedRow()))
        Refill(-1);
}

void CEditSettingsDlg::OnRename()
{
    int row = SelectedRow();
    // The row is read before Refill clears the widget, so that the renamed entry can be selected
    // again.
    if (m_list.Rename(row, KxFromQString(m_pName->text())))
        Refill(row);
}

void CEditSettingsDlg::OnBrowse()
{
    // SetFileChooser may have stored an empty function, and calling one would throw; it counts as
    // a cancelled choice.
    QString path = m_chooseFile ? m_chooseFile() : QString();
    if (!path.isEmpty())
        m_pHelpFile->setText(path);
}

void CEditSettingsDlg::UpdateButtons()
{
    bool usable = CExperimentList::IsUsableName(KxFromQString(m_pName->text()));
    bool selected = m_list.IsValidIndex(SelectedRow());
    m_pAdd->setEnabled(usable && m_list.CanAdd());
    m_pRemove->setEnabled(selected);
    m_pRename->setEnabled(usable && selected);
}
