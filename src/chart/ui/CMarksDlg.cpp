/*
 * Shows the document's marks in a modal dialog where they can be edited, deleted or jumped to. The
 * work is done by m_editor; the widgets display its rows and pass it the user's actions, and
 * FillRow copies a row back after a change. List rows and editor rows share their index, so the
 * list must be neither sorted nor shortened. Closing goes through done, which tells the editor Ok
 * or Cancel, and KxRunMarksDialog returns the outcome.
 */
#include "chart/ui/CMarksDlg.h"

#include "model/CKymaDoc.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Mark texts are bytes: UTF-8, or Windows-1252 in older recordings.
QString ToQString(const std::string& text)
{
    // UTF-8 is tried first because it can fail, while Latin-1 accepts any bytes. Stateless makes a
    // sequence cut off at the end count as an error too. A lone byte 0xE9, for instance, is not
    // valid UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!utf8.hasError())
        return s;
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QPushButton* Button(const char* text, const char* id, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(id);
    // Push buttons in a QDialog are auto-default, so Enter in the text field could otherwise press
    // EDIT, Delete or Go To.
    b->setAutoDefault(false);
    return b;
}
} // namespace

CMarksDlg::CMarksDlg(CKymaDoc& doc, float displayTime, QWidget* parent)
    : QDialog(parent)
    , m_editor(doc)
    , m_fDisplayTime(displayTime)
    , m_pList(new QTreeWidget(this))
    , m_pEdit(new QLineEdit(this))
{
    setObjectName("160");
    setWindowTitle("Marks");
    m_pList->setObjectName("1251");
    m_pList->setRootIsDecorated(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setHeaderLabels({"Time", "Mark", "Channel", "Value @ Mark"});
    const int widths[] = {60, 200, 70, 50};
    m_pList->header()->setStretchLastSection(false);
    for (int i = 0; i < m_editor.RowCount(); ++i) {
        // The item appends itself to the list, which owns it. It must exist before FillRow, which
        // looks it up by its index.
        new QTreeWidgetItem(m_pList);
        FillRow(i);
    }
    // The template's widths, widened where this font needs more room to
    // show a column's texts whole.
    int total = 0;
    for (int c = 0; c < 4; ++c) {
        m_pList->resizeColumnToContents(c);
        // A column with a template width of 50 whose texts need 80 becomes 80; one that needs 40
        // stays at 50.
        m_pList->setColumnWidth(c, std::max(widths[c], m_pList->columnWidth(c)));
        total += m_pList->columnWidth(c);
    }
    m_pList->setMinimumWidth(total + 24);
    if (m_editor.RowCount() > 0)
        m_pList->setCurrentItem(m_pList->topLevelItem(0));
    m_pEdit->setObjectName("1122");
    m_pEdit->setText(ToQString(m_editor.EditText()));

    QPushButton* edit = Button("EDIT", "1022", this);
    QPushButton* remove = Button("Delete", "1488", this);
    QPushButton* goTo = Button("Go To", "1250", this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");

    auto* editRow = new QHBoxLayout;
    editRow->addWidget(m_pEdit, 1);
    editRow->addWidget(edit);
    auto* actionRow = new QHBoxLayout;
    actionRow->addWidget(remove);
    actionRow->addWidget(goTo);
    actionRow->addStretch(1);
    actionRow->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pList, 1);
    layout->addLayout(editRow);
    layout->addLayout(actionRow);
    resize(std::max(460, m_pList->minimumWidth() + 24), 320);

    connect(m_pList, &QTreeWidget::itemClicked, this, &CMarksDlg::OnRowClicked);
    connect(edit, &QPushButton::clicked, this, &CMarksDlg::OnEdit);
    connect(remove, &QPushButton::clicked, this, &CMarksDlg::OnDelete);
    connect(goTo, &QPushButton::clicked, this, &CMarksDlg::OnGoTo);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Copies one editor row into the list. An index without an item, such as -1 for no selection, ends
// here before the editor is asked for the row.
void CMarksDlg::FillRow(int row)
{
    QTreeWidgetItem* item = m_pList->topLevelItem(row);
    if (!item)
        return;
    const KxMarkRow& r = m_editor.Row(row);
    item->setText(0, ToQString(r.time));
    item->setText(1, ToQString(r.text));
    item->setText(2, ToQString(r.channel));
    item->setText(3, ToQString(r.value));
}

void CMarksDlg::OnRowClicked()
{
    int row = m_pList->currentIndex().row();
    // The editor decides which row is selected; the highlight and the text field then follow its
    // answer, not the click itself.
    m_editor.ClickRow(row);
    if (QTreeWidgetItem* item = m_pList->topLevelItem(m_editor.Selected()))
        item->setSelected(true);
    m_pEdit->setText(ToQString(m_editor.EditText()));
}

void CMarksDlg::OnEdit()
{
    // The text is handed over before Edit applies it, as UTF-8. This is the one place where the
    // field's content reaches the editor: text typed without pressing EDIT is not taken over by
    // OK.
    m_editor.SetEditText(m_pEdit->text().toStdString());
    m_editor.Edit();
    FillRow(m_editor.Selected());
}

void CMarksDlg::OnDelete()
{
    // The row stays in the list and is only filled again, so the indexes of the rows after it do
    // not shift.
    if (m_editor.Delete())
        FillRow(m_editor.Selected());
}

void CMarksDlg::OnGoTo()
{
    // Must come before accept, which runs done and with it the editor's Ok. Go To therefore closes
    // the dialog like OK and does not discard edits.
    m_editor.GoTo(m_pList->currentIndex().row());
    accept();
}

// Accept, reject, Escape and the close box all end here. Any result but Accepted cancels. The
// outcome is stored before the base class ends exec, so the caller can read it straight
// afterwards.
void CMarksDlg::done(int result)
{
    if (result == QDialog::Accepted)
        m_outcome = m_editor.Ok(m_fDisplayTime);
    else
        m_editor.Cancel();
    QDialog::done(result);
}

bool KxRunMarksDialog(CKymaDoc& doc, float displayTime, QWidget* parent, KxMarksOutcome& out)
{
    WriteLogLine("Entering OnComments\n");
    // Cleared first, so that a false return leaves an empty outcome and not the one of an earlier
    // call.
    out = KxMarksOutcome();
    if (doc.m_comments.empty()) {
        KxMessage(" No Marks have been recorded");
        return false;
    }
    CMarksDlg dlg(doc, displayTime, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    out = dlg.Outcome();
    return true;
}
