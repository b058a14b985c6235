/*
 * Ties the document's comments to a fixed set of label slots and mark cursors. PlaceMarks fills
 * slots with comment indexes and horizontal places, PlaceLabels turns these into rectangles, and
 * HitTest and DropLabel work on the rectangles, so the calls are needed in that order. Vertical
 * places live in the comments as percentages, which lets labels follow a changed layout. The free
 * functions at the end add comments to the document and leave the slots alone.
 */
#include "chart/CMarkSlots.h"

#include "model/CKymaDoc.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
int ClampToInt(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Division rounding towards minus infinity, for coordinates above the area.
long long FloorDiv(long long a, long long b)
{
    // C++ division cuts towards zero, so an inexact quotient with operands of unlike sign is one
    // too high: -7 / 4 gives -1 and becomes -2.
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}
} // namespace

CMarkSlots::CMarkSlots(CKymaDoc& doc, CChartCursors& cursors)
    : m_doc(doc)
    , m_cursors(cursors)
{
}

// The index is checked against the present comment list, so a slot whose index lies beyond a
// shortened list counts as free.
bool CMarkSlots::IsUsed(int i) const
{
    if (i < 0 || i >= kKxMarkSlots)
        return false;
    int c = m_slots[static_cast<size_t>(i)].m_nComment;
    return c >= 0 && c < static_cast<int>(m_doc.m_comments.size());
}

// The pointer goes straight into the comment vector, so don't keep it across an insertion or
// removal there.
CComment* CMarkSlots::CommentOf(int slot) const
{
    if (!IsUsed(slot))
        return nullptr;
    return &m_doc.m_comments[static_cast<size_t>(m_slots[static_cast<size_t>(slot)].m_nComment)];
}

int CMarkSlots::PlaceMarks(int block, int firstSample, int count, int firstSlot)
{
    KxMarkWindow window;
    window.firstSample = firstSample;
    window.count = count;
    window.values = count;
    return PlaceMarks(block, window, firstSlot);
}

// For a window of several blocks, pass each call the slot the previous one returned. Every call
// frees all slots from its own end onward, so going back to a lower slot would wipe later marks.
int CMarkSlots::PlaceMarks(int block, const KxMarkWindow& window, int firstSlot)
{
    m_bMarksShown = true;
    int slot = std::clamp(firstSlot, 0, static_cast<int>(kKxMarkSlots));
    if (block >= 0 && block < m_doc.GetBlockCount()) {
        CBlock& b = m_doc.m_blocks[static_cast<size_t>(block)];
        for (size_t i = 0; i < m_doc.m_comments.size() && slot < kKxMarkSlots; ++i) {
            CComment& c = m_doc.m_comments[i];
            if (c.m_nBlock != block)
                continue;
            long long x = static_cast<long long>(c.GetSampleIndex(b)) - window.firstSample;
            // Both ends count: a mark at x = count, just after the last sample, still gets a slot.
            if (x < 0 || x > window.count)
                continue;
            // Where the sample lands in the window's row (blocks of a lower
            // rate are stretched to the display rate).
            long long shown = window.rowOffset + static_cast<long long>(std::trunc(x * window.factor));
            KxMarkSlot& s = m_slots[static_cast<size_t>(slot)];
            s.m_nComment = static_cast<int>(i);
            // With firstSample 1000, rowOffset 400, factor 2 and values 2000, a mark at sample
            // 1250 has x = 250, is shown at 900 and gets position 45.
            s.m_nPosition = window.values > 0 ? ClampToInt(100 * shown / window.values) : 0;
            m_cursors.SetMarkCursor(slot, static_cast<double>(shown), true);
            ++slot;
        }
    }
    FreeSlots(slot);
    return slot;
}

void CMarkSlots::FreeSlots(int from)
{
    for (int slot = std::max(0, from); slot < kKxMarkSlots; ++slot) {
        m_slots[static_cast<size_t>(slot)].m_nComment = -1;
        m_slots[static_cast<size_t>(slot)].m_rect = KxRect();
        m_cursors.SetMarkCursor(slot, 0, false);
    }
}

void CMarkSlots::Reset()
{
    FreeSlots(0);
    // FreeSlots leaves the horizontal places alone; here they return to their initial value.
    for (KxMarkSlot& s : m_slots)
        s.m_nPosition = 10;
    m_bMarksShown = false;
}

int KxMarkLabelTop(const CComment& c, const KxMarkFrame& frame)
{
    long long area = frame.area;
    int j = c.m_nLabelStrip;
    const int* b = frame.boundaries;
    // A label without a strip, or whose strip is not shown, is placed by m_nLabelPos over the
    // whole area: 100 percent of 400 pixels below top 30 gives 430.
    if (j < 0 || !b || j >= frame.channels || j >= kKxChartGraphs)
        return ClampToInt(static_cast<long long>(c.m_nLabelPos) * area / 100 + frame.top);
    long long below = j == 0 ? 0 : b[j - 1];
    // Boundaries are cumulative, so a strip starts where the one before ends. With boundaries 25
    // and 50, strip 1 and m_nLabelY 40 this is 25 + 25 x 40 / 100 = 35 percent; an area of 400 and
    // top 30 then give 140 + 30 - 10 = 160.
    long long percent = below + (static_cast<long long>(b[j]) - below) * c.m_nLabelY / 100;
    return ClampToInt(percent * area / 100 + frame.top - 10);
}

KxRect CMarkSlots::LabelRect(int slot, const KxMarkFrame& frame) const
{
    const CComment* c = CommentOf(slot);
    if (!c)
        return KxRect();
    // Position 45 in a client area 825 wide gives 45 x 800 / 100 + 10 = 370.
    long long x = static_cast<long long>(m_slots[static_cast<size_t>(slot)].m_nPosition)
            * (frame.clientWidth - 25) / 100
        + 10;
    return KxRect::Sized(ClampToInt(x), KxMarkLabelTop(*c, frame), std::max(0, c->m_nLabelWidth),
        std::max(0, c->m_nLabelHeight));
}

void CMarkSlots::PlaceLabels(const KxMarkFrame& frame)
{
    for (int slot = 0; slot < kKxMarkSlots; ++slot)
        m_slots[static_cast<size_t>(slot)].m_rect = LabelRect(slot, frame);
}

int CMarkSlots::HitTest(int x, int y) const
{
    // The later slots' labels lie on top.
    for (int slot = kKxMarkSlots - 1; slot >= 0; --slot) {
        if (!IsUsed(slot))
            continue;
        const KxRect& r = m_slots[static_cast<size_t>(slot)].m_rect;
        // Right and bottom edges are exclusive, so an empty rectangle holds no point.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return slot;
    }
    return -1;
}

// Inverse of KxMarkLabelTop: turns a pixel position into a strip and a percentage within it. The
// rectangle from PlaceLabels tells whether the label moved at all, so a mere click does not tie it
// to a strip.
bool CMarkSlots::DropLabel(int slot, int newTop, const KxMarkFrame& frame)
{
    CComment* c = CommentOf(slot);
    if (!c || frame.area <= 0 || !frame.boundaries || frame.channels <= 0)
        return false;
    KxMarkSlot& s = m_slots[static_cast<size_t>(slot)];
    if (newTop == s.m_rect.top)
        return false;
    // The drop point in percent of the strip area; a label in a strip sits
    // 10 pixels above its point. Kept within the strips so that a label is
    // never lost above or below them.
    long long percent = FloorDiv((static_cast<long long>(newTop) + 10 - frame.top) * 100, frame.area);
    percent = std::clamp<long long>(percent, 1, 100);
    int n = std::min(frame.channels, static_cast<int>(kKxChartGraphs));
    const int* b = frame.boundaries;
    int k = 0;
    // A point exactly on a boundary belongs to the upper strip, and the last strip takes whatever
    // is left. With boundaries 25 and 50, 25 percent is strip 0 and 26 is strip 1.
    while (k < n - 1 && percent > b[k])
        ++k;
    long long below = k == 0 ? 0 : b[k - 1];
    long long height = static_cast<long long>(b[k]) - below;
    // For newTop 160, top 30 and area 400, percent is 35 and this gives 100 x 10 / 25 = 40. A
    // strip of no height takes 100 instead of dividing by zero.
    long long within = height > 0 ? 100 * (percent - below) / height : 100;
    c->m_nLabelPos = static_cast<int>(percent);
    c->m_nLabelStrip = k;
    c->m_nLabelY = static_cast<int>(std::clamp<long long>(within, 0, 100));
    // Recomputed from the stored whole percentages, so the label may settle a few pixels from the
    // drop point: in the same frame 162 also ends at 160.
    s.m_rect = LabelRect(slot, frame);
    m_doc.SetModifiedFlag();
    m_doc.UpdateAllViews();
    return true;
}

void CMarkSlots::ResetMarks()
{
    bool changed = false;
    for (int slot = 0; slot < kKxMarkSlots; ++slot) {
        CComment* c = CommentOf(slot);
        if (!c)
            continue;
        // Compared before the fields are overwritten, so the document is marked modified only if a
        // label really moves. m_nLabelY can stay, as it is not read without a strip.
        changed = changed || c->m_nLabelPos != 100 || c->m_nLabelStrip != -1;
        c->m_nLabelPos = 100;
        c->m_nLabelStrip = -1;
    }
    if (changed)
        m_doc.SetModifiedFlag();
    m_doc.UpdateAllViews();
}

int KxLiveMarkSample(double now, double blockStart, int rate, int received)
{
    // Ten seconds into a block at 200 per second with 1900 samples received: (2000 + 1900) / 2 =
    // 1950.
    double sample = std::trunc(((now - blockStart) * rate + received) * 0.5);
    // Clamped while still a double, since casting a value outside int's range is undefined; a
    // clock before the block's start can give 0.
    return static_cast<int>(std::clamp(sample, 0.0, 2147483647.0));
}

int KxAddLiveMark(CKymaDoc& doc, const std::string& text, double now)
{
    if (doc.GetCurrentBlockIndex() < 0 || doc.m_blocks.empty())
        return -1;
    CBlock& b = doc.GetCurrentBlock();
    if (b.m_nRate <= 0)
        return -1;
    int sample = KxLiveMarkSample(now, b.m_fStartTime, b.m_nRate, b.m_nSamples.load());
    // Derived from the sample rather than from now, so that the mark's time and sample agree.
    double time = b.m_fStartTime + static_cast<double>(sample) / b.m_nRate;
    doc.m_comments.emplace_back(text, doc.GetCurrentBlockIndex(), sample, time);
    doc.SetModifiedFlag();
    return static_cast<int>(doc.m_comments.size()) - 1;
}

int KxAddReviewMark(CKymaDoc& doc, const std::string& text, const KxCursorWindow& w)
{
    if (doc.GetCurrentBlockIndex() < 0 || doc.m_blocks.empty())
        return -1;
    // Cursor 1's time, found through the document, which also makes its
    // block current and finds its sample there. Asked for the middle of the
    // sample so that rounding of the time cannot lose one.
    double rate = std::max(1, w.rate);
    double time = 0.0;
    int block = 0, sample = 0;
    if (KxSampleAtPosition(w, doc.m_nCursor1Sample, block, sample) && block >= 0
        && block < static_cast<int>(doc.m_blocks.size())) {
        // The cursor's sample in its own block, as its read-out shows it.
        const CBlock& b = doc.m_blocks[static_cast<size_t>(block)];
        time = b.GetStartTime() + (b.GetRate() > 0 ? static_cast<double>(sample) / b.GetRate() : 0.0);
        doc.SetCurrentBlock(block);
        doc.m_nCursorSample = sample;
    } else {
        // Position 300 at rate 200 with displayStart 12 asks for 13.5025. Block and sample are
        // read only after this call because it sets them.
        time = doc.TimeOfCursor((doc.m_nCursor1Sample + 0.5) / rate + w.displayStart);
        block = doc.GetCurrentBlockIndex();
        sample = doc.m_nCursorSample;
    }
    auto it = std::find_if(doc.m_comments.begin(), doc.m_comments.end(),
        [time](const CComment& c) { return !(c.m_dTime < time); });
    // Goes before the first comment that is not earlier, so ahead of those with the same time.
    // Later comments move up by one, so slots holding their indexes need PlaceMarks again.
    it = doc.m_comments.insert(it, CComment(text, block, sample, time));
    doc.SetModifiedFlag();
    return static_cast<int>(it - doc.m_comments.begin());
}
