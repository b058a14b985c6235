#pragma once
// The edits of one channel row, as the channel pages of every sheet lay
// them out: title, units, the two calibration points ("Raw" => "Cal") and
// the scale ("Ymax = ", "Y min"). Row i (0-15) takes the template ids of
// channel i + 1.

#include "settings/CPrefsSheet.h"

#include <vector>

class CPrefsFields;
class QGridLayout;
class QWidget;

// Column headings of the rows, in grid row gridRow from column 0.
void KxAddChannelRowHeadings(QWidget* page, QGridLayout* grid, int gridRow);
// Adds row i's edits to grid row gridRow; returns its widgets (for hiding).
std::vector<QWidget*> KxAddChannelRowFields(
    CPrefsFields& fields, QWidget* page, QGridLayout* grid, int gridRow, int i, CPrefsSheet::Row& row);
// Columns the row fields take.
constexpr int kKxChannelRowColumns = 11;
