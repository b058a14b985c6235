#pragma once
// A page of the Preferences sheet: a widget that shows part of the sheet's
// values, edits them through its fields and the sheet's rules, and shows
// them again whenever it becomes the current page. Controls carry their
// template ids as object names. UI thread only.

#include "settings/CPrefsSheet.h"

#include <QWidget>

#include <string>

class CPrefsFields;
class QGridLayout;

class CPrefsPage : public QWidget {
public:
    CPrefsPage(CPrefsSheet& sheet, int templateId, QWidget* parent = nullptr);

    // The page becomes the current one (and once before the sheet shows).
    virtual void OnSetActive() { Refresh(); }
    // Every control shows the sheet's values.
    virtual void Refresh();
    // The first field whose text is no number, with the framework's message.
    std::string ParseError(QWidget** field) const;
    // Keeps a grid's fields beside their labels: the space left goes past
    // the last column.
    static void KeepLeft(QGridLayout* grid);

protected:
    CPrefsSheet& m_sheet;
    CPrefsFields* m_pFields;
};
