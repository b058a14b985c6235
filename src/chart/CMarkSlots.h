#pragma once
// Marks on the chart view: the 50 label slots of the visible window with
// their mark cursors, where each label goes in the strips, dragging a label
// into another strip, Reset Marks, and adding a mark live or while
// reviewing. A mark label belongs to a strip (m_nLabelStrip) at a percentage
// of that strip's height (m_nLabelY), so it follows its strip when the strip
// boundaries move; before it is first dragged it sits at m_nLabelPos percent
// of the whole strip area (100: just below the strips).
// No widgets: the view shows label slot i as static 1070 + i.
//
// Threads: UI thread only.

#include "chart/CChartCursors.h"
#include "chart/KxChartLayout.h"

#include <array>
#include <string>

class CComment;
class CKymaDoc;

struct KxMarkSlot {
    int m_nComment = -1; // index into the document's comments, -1 = free
    int m_nPosition = 10; // horizontal place in percent of the strip width
    KxRect m_rect; // label rectangle (and its drag tracker), client coordinates
};

// Where one block's samples lie in the window: its samples from firstSample
// (count of them) fill the window's row from rowOffset, each stretched by
// factor, in a window of `values` samples. One block in the window: offset
// 0, factor 1, values = count.
struct KxMarkWindow {
    int firstSample = 0;
    int count = 0;
    int rowOffset = 0;
    double factor = 1.0;
    int values = 0;
};

// The strip area the labels are placed in.
struct KxMarkFrame {
    int clientWidth = 0;
    int top = 30; // top of the strip area
    int area = 0; // its height
    const int* boundaries = nullptr; // strip bottoms in percent, cumulative
    int channels = 0; // strips shown
};

class CMarkSlots {
public:
    CMarkSlots(CKymaDoc& doc, CChartCursors& cursors);

    // Gives the comments of `block` that lie in the window a label slot each
    // from firstSlot on and sets their mark cursors; the slots after them are
    // freed. Returns the next free slot. Comments beyond the 50th get none.
    int PlaceMarks(int block, int firstSample, int count, int firstSlot);
    int PlaceMarks(int block, const KxMarkWindow& window, int firstSlot);
    // Slots from `from` on freed and their mark cursors to 0.
    void FreeSlots(int from = 0);
    // The view's reset: all slots free, labels hidden.
    void Reset();

    // Rectangle of the label of a used slot at paint; empty for a free slot.
    KxRect LabelRect(int slot, const KxMarkFrame& frame) const;
    // Places every used slot's label (m_rect).
    void PlaceLabels(const KxMarkFrame& frame);
    // The used slot whose label holds the point, or -1.
    int HitTest(int x, int y) const;
    // A label dropped with its top at newTop: it goes into the strip it was
    // dropped in. False when nothing changed.
    bool DropLabel(int slot, int newTop, const KxMarkFrame& frame);
    // 32821: the labels of every used slot back below the strips.
    void ResetMarks();

    const KxMarkSlot& Slot(int i) const { return m_slots[static_cast<size_t>(i)]; }
    bool IsUsed(int i) const;
    CComment* CommentOf(int slot) const;
    bool MarksShown() const { return m_bMarksShown; }
    void SetMarksShown(bool shown) { m_bMarksShown = shown; }

private:
    CKymaDoc& m_doc;
    CChartCursors& m_cursors;
    std::array<KxMarkSlot, kKxMarkSlots> m_slots {};
    bool m_bMarksShown = false;
};

// Top of a comment's label: in its strip at m_nLabelY percent of the strip
// (10 pixels above that point), or at m_nLabelPos percent of the strip area
// while it has no strip (or one that is not shown).
int KxMarkLabelTop(const CComment& comment, const KxMarkFrame& frame);

// Sample of a mark made live: the mean of the sample the wall clock says
// ((now - block start) x rate) and the samples received.
int KxLiveMarkSample(double now, double blockStart, int rate, int received);

// A mark while recording, at the newest data of the current block. now is
// the wall-clock time on the time base. Returns the new comment's index.
int KxAddLiveMark(CKymaDoc& doc, const std::string& text, double now);
// A mark while reviewing, at cursor 1 (the earlier one, the document's
// m_nCursor1Sample in window w), inserted into the comments in time order.
// The document's current block becomes the mark's block. Returns its index,
// or -1 when there is no recording to mark.
int KxAddReviewMark(CKymaDoc& doc, const std::string& text, const KxCursorWindow& w);
