#pragma once
// What the "Marks" dialog does with the document's marks, without widgets:
// the rows of its list, editing a mark's text, flagging marks for deletion,
// "Go To", and what OK and Cancel leave behind.
//
// EDIT changes the document at once (Cancel keeps it); Delete only flags a
// mark (m_nLabelStrip -2) until OK removes every flagged mark, and Cancel
// takes the flags back.
//
// Threads: UI thread only.

#include <string>
#include <vector>

class CKymaDoc;

// One row of the list: "Time", "Mark", "Channel", "Value @ Mark".
struct KxMarkRow {
    std::string time;
    std::string text;
    std::string channel;
    std::string value;
};

// What OK leaves for the view to do.
struct KxMarksOutcome {
    bool changed = false; // repaint the whole view, not only the mark labels
    bool removed = false; // marks were removed: the label slots are stale
    bool goTo = false; // move the window to leftEdge and redraw it
    double leftEdge = 0.0; // seconds of recorded time, blocks end to end
};

class CMarksEditor {
public:
    explicit CMarksEditor(CKymaDoc& doc);

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const KxMarkRow& Row(int i) const { return m_rows[static_cast<size_t>(i)]; }
    int Selected() const { return m_nSelected; }
    // The edit's text (1122).
    const std::string& EditText() const { return m_strEdit; }
    void SetEditText(const std::string& text) { m_strEdit = text; }

    // A click on a row: it becomes the selected one and its text goes into the edit.
    void ClickRow(int row);
    // "EDIT": the edit's text replaces the selected mark's text.
    void Edit();
    // "Delete": asks "Delete Current Mark ?"; on OK the row is blanked and the
    // mark flagged for deletion. True when flagged.
    bool Delete();
    // "Go To" on the focused row: selects it and remembers it; the dialog
    // then closes as with OK.
    void GoTo(int focusedRow);

    // OK: flagged marks removed, scope sweep titles taken from their marks,
    // and where the window goes. displayTime is the chart's display time.
    KxMarksOutcome Ok(float displayTime);
    // Cancel: the deletion flags are taken back.
    void Cancel();

private:
    void FillRow(int i);

    CKymaDoc& m_doc;
    std::vector<KxMarkRow> m_rows;
    // Strip of each mark before it was flagged, for Cancel.
    std::vector<int> m_anStripBefore;
    std::vector<bool> m_abFlagged;
    int m_nSelected = 0;
    std::string m_strEdit;
    bool m_bChanged = false;
    int m_nGoTo = -1;
};
