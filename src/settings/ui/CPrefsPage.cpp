/*
 * Gives the pages a shared field binder whose refresh callback leads back to the page's own
 * virtual Refresh.
 */
#include "settings/ui/CPrefsPage.h"

#include "settings/ui/CPrefsFields.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QVariant>

CPrefsPage::CPrefsPage(CPrefsSheet& sheet, int templateId, QWidget* parent)
    : QWidget(parent)
    , m_sheet(sheet)
    , m_pFields(new CPrefsFields([this] { Refresh(); }, this))
{
    setObjectName(QString::number(templateId));
    // HiddenByPage stops climbing here.
    setProperty("kxPage", true);
}

void CPrefsPage::Refresh()
{
    m_pFields->Show();
}

std::string CPrefsPage::ParseError(QWidget** field) const
{
    QLineEdit* edit = nullptr;
    std::string message = m_pFields->ParseError(&edit);
    if (field)
        *field = edit;
    return message;
}

void CPrefsPage::KeepLeft(QGridLayout* grid)
{
    // columnCount() is one past the last column, so the stretch goes to an empty one.
    grid->setColumnStretch(grid->columnCount(), 1);
}
