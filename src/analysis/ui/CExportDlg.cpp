/*
 * Lets the user pick an export type, options and file name, and writes them into a KxExportChoice
 * owned by the caller. The type is stored as soon as a radio button changes, the rest only when
 * OnOK accepts the name, so a cancelled dialog may still have changed the type. OnBrowse and OnOK
 * share the last path the save dialog returned, which shows whether the name in the field was
 * confirmed there.
 */
#include "analysis/ui/CExportDlg.h"

#include "base/KxMessenger.h"
#include "chart/ui/KxDialogParts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>

namespace {
// Indexed by export type, so the order has to match the kExport constants.
const char* const kFilters[4] = {"Text (*.txt)", "Web Play (*.kxp)", "Bitmap (*.bmp)", "PNG (*.png)"};
} // namespace

// The choice is held by reference and must outlive the dialog.
CExportDlg::CExportDlg(KxExportChoice& choice, bool webPlay, const std::string& folder, QWidget* parent)
    : QDialog(parent)
    , m_choice(choice)
    , m_strFolder(folder)
    , m_strChosen(choice.strChosen)
    , m_bWebPlay(webPlay)
{
    setObjectName("167");
    setWindowTitle("Export Selection");
    m_browse = [this](const std::string& start) {
        const int type = m_choice.nType;
        QString filter;
        // Without Web Play the filter reads "Text (*.txt);;Bitmap (*.bmp);;PNG (*.png)".
        for (int t = 0; t < 4; ++t)
            if (t != kExportApplet || m_bWebPlay)
                filter += QString(filter.isEmpty() ? "" : ";;") + kFilters[t];
        QString selected = kFilters[type >= 0 && type < 4 ? type : 0];
        // Qt's own dialog asks before replacing a file, as the export relies on.
        return QFileDialog::getSaveFileName(
            this, "Export Selection", QString::fromStdString(start), filter, &selected)
            .toStdString();
    };

    const struct {
        int id;
        const char* text;
    } types[4] = {{IDC_TEXT, "Text"}, {IDC_WEB_PLAY, "Web Play"}, {IDC_BITMAP, "Bitmap"}, {IDC_PNG, "png"}};
    auto* typeBox = new QGroupBox("Export Type");
    auto* typeLayout = new QVBoxLayout(typeBox);
    auto* group = new QButtonGroup(this);
    for (int t = 0; t < 4; ++t) {
        m_apType[t] = new QRadioButton(types[t].text);
        m_apType[t]->setObjectName(QString::number(types[t].id));
        // The button's id in the group is its export type, so the toggle handler can store the id
        // directly.
        group->addButton(m_apType[t], t);
        typeLayout->addWidget(m_apType[t]);
    }
    // The button is hidden rather than left out, which keeps m_apType and the group ids in step
    // with the types.
    m_apType[kExportApplet]->setVisible(webPlay);
    m_apType[kExportText]->setChecked(true);
    // A change of type signals twice, once for the button going off and once for the one going on;
    // only the second carries the new type.
    connect(group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            m_choice.nType = id;
    });
    // Text was checked before the handler was connected, so the type has to be set by hand;
    // otherwise the choice would keep the type it came with.
    m_choice.nType = kExportText;

    m_pChannelInfo = new QCheckBox("Channel Information");
    m_pChannelInfo->setObjectName(QString::number(IDC_CHANNEL_INFO));
    m_pChannelInfo->setChecked(choice.bChannelInfo);
    m_pTime = new QCheckBox("Time");
    m_pTime->setObjectName(QString::number(IDC_TIME));
    m_pTime->setChecked(choice.bTime);
    auto* boxes = new QVBoxLayout;
    boxes->addWidget(m_pChannelInfo);
    boxes->addWidget(m_pTime);
    boxes->addStretch();

    auto* top = new QHBoxLayout;
    top->addWidget(typeBox);
    top->addLayout(boxes);

    m_pName = new QLineEdit(QString::fromStdString(choice.strName));
    m_pName->setObjectName(QString::number(IDC_FILE_NAME));
    m_pName->setMinimumWidth(320);
    auto* browse = new QPushButton("Browse");
    browse->setObjectName(QString::number(IDC_BROWSE));
    connect(browse, &QPushButton::clicked, this, &CExportDlg::OnBrowse);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel("File Name"));
    nameRow->addWidget(m_pName, 1);
    nameRow->addWidget(browse);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(nameRow);
    layout->addWidget(kxdlg::OkCancel(this));
}

void CExportDlg::OnBrowse()
{
    std::string start = m_pName->text().trimmed().toStdString();
    std::filesystem::path p(start);
    // A bare name is placed in the folder: "run1.txt" with "/data" starts at "/data/run1.txt". An
    // empty name starts in the folder itself, and an absolute path is used as it is.
    if (start.empty() || p.is_relative())
        start = (std::filesystem::path(m_strFolder) / p).string();
    const std::string chosen = m_browse(start);
    // A cancelled save dialog leaves both the name and the earlier chosen path alone.
    if (chosen.empty())
        return;
    // The whole path: the folder the user went to is where the file goes.
    m_strChosen = chosen;
    m_pName->setText(QString::fromStdString(chosen));
}

bool CExportDlg::OnOK()
{
    const std::string name = m_pName->text().trimmed().toStdString();
    // The check comes before any write to the choice, so a refused OK leaves boxes and name in it
    // unchanged.
    if (name.empty()) {
        KxMessage("Please enter a file name.", KxButtons::Ok, KxIcon::Warning);
        return false;
    }
    m_choice.bChannelInfo = m_pChannelInfo->isChecked();
    m_choice.bTime = m_pTime->isChecked();
    m_choice.strName = name;
    // Edited after Browse: the dialog never confirmed this name.
    m_choice.strChosen = name == m_strChosen ? m_strChosen : std::string();
    return true;
}

void CExportDlg::accept()
{
    // The base class closes the dialog, so it is called only once OnOK has stored the answers.
    if (OnOK())
        QDialog::accept();
}
