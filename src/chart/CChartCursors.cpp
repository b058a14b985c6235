#include "chart/CChartCursors.h"

#include "chart/KxChartFormat.h"
#include "model/CKymaDoc.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
constexpr KxColorRef kMeasureColor = 0xFF0000;
constexpr KxColorRef kMarkColor = 0x000000;
constexpr KxColorRef kSeparatorColor = 0x000080;

int TruncToInt(double v)
{
    if (!(v > INT_MIN && v < INT_MAX))
        return v > 0 ? INT_MAX : (v < 0 ? INT_MIN : 0);
    return static_cast<int>(v);
}
} // namespace

CChartCursors::CChartCursors(CKymaDoc& doc)
    : m_doc(doc)
{
}

void CChartCursors::SetGraphs(const std::array<CGraphModel*, kKxChartGraphs>& graphs)
{
    m_graphs = graphs;
}

void CChartCursors::CreateCursors(CGraphModel& graph)
{
    CGraphCursors& cursors = graph.Cursors();
    cursors.RemoveAll();
    for (int i = 1; i <= kKxChartCursors; ++i) {
        CGraphCursor& c = cursors.Add();
        c.SetXPosition(0);
        c.SetVisible(false);
        c.SetEnabled(false);
        if (i <= 2) {
            c.SetColor(kMeasureColor);
            c.SetSnapPlot(1);
            c.SetStyle(KxCursorStyle::LineWithPoint);
        } else {
            c.SetColor(i < kKxFirstSeparatorCursor ? kMarkColor : kSeparatorColor);
        }
    }
}

void CChartCursors::SetCursorPosition(int index, double x)
{
    bool used = x != 0;
    for (CGraphModel* g : m_graphs) {
        if (!g || !g->Cursors().Has(index))
            continue;
        CGraphCursor& c = g->Cursors().Item(index);
        c.SetXPosition(x);
        c.SetVisible(used);
        if (index <= 2)
            c.SetEnabled(used);
    }
}

void CChartCursors::SetMarkCursor(int slot, double x, bool used)
{
    int index = kKxFirstMarkCursor + slot;
    for (CGraphModel* g : m_graphs) {
        if (!g || !g->Cursors().Has(index))
            continue;
        CGraphCursor& c = g->Cursors().Item(index);
        c.SetXPosition(x);
        c.SetVisible(used);
    }
}

int CChartCursors::GetCursorPosition(int index) const
{
    // Every graph holds the same positions; the third is the one read.
    const CGraphModel* g = m_graphs[2];
    if (!g || !g->Cursors().Has(index))
        return 0;
    return TruncToInt(g->Cursors().Item(index).GetXPosition());
}

int CChartCursors::LastSample() const
{
    const CGraphModel* g = m_graphs[2];
    if (!g)
        return INT_MAX;
    return std::max(0, TruncToInt(g->XAxis().GetMaximum()));
}

double CChartCursors::ValueAt(int channel, int cursor) const
{
    const CGraphModel* g = m_graphs[static_cast<size_t>(channel)];
    if (!g || !g->Cursors().Has(cursor))
        return 0.0;
    return g->Cursors().Item(cursor).GetYPosition();
}

bool KxSampleAtPosition(const KxCursorWindow& w, int position, int& block, int& sample)
{
    if (w.pieces.empty())
        return false;
    const KxWindowPiece* piece = &w.pieces.front();
    for (const KxWindowPiece& p : w.pieces) {
        if (p.shareCount <= 0)
            continue;
        piece = &p;
        if (position < p.rowOffset + p.shareCount)
            break;
    }
    const double factor = piece->factor > 0 ? piece->factor : 1.0;
    const int last = std::max(0, piece->shareCount - 1);
    const int inPiece = std::clamp(position - piece->rowOffset, 0, last);
    block = piece->block;
    // A hair over: a position on a stretched block's sample stays on it.
    sample = piece->firstSample + TruncToInt(inPiece / factor + 1e-9);
    return true;
}

double CChartCursors::TimeOfSample(int sample, const KxCursorWindow& w) const
{
    // The time of the cursor's sample in its own block: in a window over
    // several blocks, the time since the first block's start would count
    // the gap between the blocks, or leave it out, depending on which block
    // the document happened to search from.
    int block = 0, inBlock = 0;
    if (KxSampleAtPosition(w, sample, block, inBlock) && block >= 0
        && block < static_cast<int>(m_doc.m_blocks.size())) {
        const CBlock& b = m_doc.m_blocks[static_cast<size_t>(block)];
        return b.GetRate() > 0 ? b.GetStartTime() + static_cast<double>(inBlock) / b.GetRate()
                               : b.GetStartTime();
    }
    // The document truncates the sample it finds at a time; asking for the
    // middle of the sample keeps rounding of the time from losing one.
    double rate = std::max(1, w.rate);
    return m_doc.TimeOfCursor((sample + 0.5) / rate + w.displayStart);
}

void CChartCursors::CursorsChange(const KxCursorWindow& w)
{
    WriteLogLine("Entering CursorsChange\n");
    if (m_doc.GetCurrentBlockIndex() < 0 || m_doc.m_blocks.empty())
        return;
    double rate = std::max(1, w.rate);
    int p1 = GetCursorPosition(1);
    int p2 = GetCursorPosition(2);
    KxCursorReadout r;
    r.channels = std::clamp(w.channels, 0, static_cast<int>(kKxChartGraphs));
    if (m_nCursorMode == 1) {
        int p = std::max(p1, p2);
        m_doc.m_nCursor1Sample = p;
        m_doc.m_nCursor2Sample = 1;
        m_doc.m_fCursor1Time = static_cast<float>(p / rate + w.displayStart);
        m_doc.m_fCursor2Time = static_cast<float>(w.displayStart);
        m_doc.m_fLeftTime = static_cast<float>(w.displayStart);
        r.timeCaption = "Time =";
        r.valueCaption = "Value=";
        r.timeText = KxTimeText(TimeOfSample(p, w), m_nTimeFormat);
        for (int k = 0; k < r.channels; ++k)
            if (!(w.undelivered & (1u << k)))
                r.values[static_cast<size_t>(k)] = KxValueText(ValueAt(k, 1));
        g_bRegionSelected = false;
    } else {
        int leftCursor = p1 <= p2 ? 1 : 2;
        int rightCursor = 3 - leftCursor;
        int left = std::min(p1, p2);
        int right = std::max(p1, p2);
        m_doc.m_nCursor1Sample = left;
        m_doc.m_nCursor2Sample = right;
        m_doc.m_fCursor1Time = static_cast<float>(left / rate + w.displayStart);
        m_doc.m_fCursor2Time = static_cast<float>(right / rate + w.displayStart);
        r.timeCaption = "T2-T1=";
        r.valueCaption = "V2-V1=";
        double earlier = TimeOfSample(left, w);
        double later = TimeOfSample(right, w);
        r.timeText = KxTimeText(later - earlier, m_nTimeFormat);
        for (int k = 0; k < r.channels; ++k)
            if (!(w.undelivered & (1u << k)))
                r.values[static_cast<size_t>(k)]
                    = KxValueText(ValueAt(k, rightCursor) - ValueAt(k, leftCursor));
        // A cursor at 0 is not in use, so there is no region to work on.
        g_bRegionSelected = p1 != 0 && p2 != 0;
    }
    m_bTimesWritten = true;
    m_fWrittenTime1 = m_doc.m_fCursor1Time;
    m_fWrittenTime2 = m_doc.m_fCursor2Time;
    m_readout = r;
    if (m_sink)
        m_sink(m_readout);
}

void CChartCursors::OnCursorsCenter(const KxCursorWindow& w)
{
    WriteLogLine("Entering OnCursorsCenter\n");
    m_nCursorMode = 2;
    int points = TruncToInt(std::max(1, w.rate) * static_cast<double>(m_doc.m_fDisplayTime));
    SetCursorPosition(1, TruncToInt(0.33 * points));
    SetCursorPosition(2, TruncToInt(0.66 * points));
    CursorsChange(w);
    m_doc.UpdateAllViews();
}

void CChartCursors::OnOneCursor(const KxCursorWindow& w)
{
    WriteLogLine("Entering CKymaView OnOneCursor\n");
    m_nCursorMode = 1;
    m_nActiveCursor = 1;
    int points = TruncToInt(std::max(1, w.rate) * static_cast<double>(m_doc.m_fDisplayTime));
    SetCursorPosition(1, points / 2);
    SetCursorPosition(2, 0);
    CursorsChange(w);
    g_bRegionSelected = false;
}

void CChartCursors::OnGraphCursorChange(int index, double x, const KxCursorWindow& w)
{
    if (index != 1 && index != 2)
        return;
    m_nActiveCursor = index;
    SetCursorPosition(index, x);
    CursorsChange(w);
}

bool CChartCursors::OnKeyDown(KxCursorKey key, int shift, const KxCursorWindow& w)
{
    if (key == KxCursorKey::Up)
        m_nActiveCursor = m_nActiveCursor == 1 ? 2 : 1;
    if (!g_bRegionSelected)
        m_nActiveCursor = 1;
    if (key != KxCursorKey::Left && key != KxCursorKey::Right)
        return false;
    // The cursor's own position: the document's fields hold the left and the
    // right one, which is the other cursor once the two have crossed.
    long long p = GetCursorPosition(m_nActiveCursor);
    long long step = 5LL * std::max(0, shift) + 1;
    long long moved = key == KxCursorKey::Left ? p - step : p + step;
    // Within the window: the analysis window reads these samples. Moving onto
    // 0 takes the cursor out of use, as position 0 means.
    moved = std::clamp<long long>(moved, 0, LastSample());
    SetCursorPosition(m_nActiveCursor, static_cast<double>(moved));
    CursorsChange(w);
    return true;
}

void CChartCursors::OnTimeReadoutClicked(const KxCursorWindow& w)
{
    ToggleTimeFormat();
    CursorsChange(w);
}

void CChartCursors::HideCursors(const KxCursorWindow& w)
{
    WriteLogLine("Entering OnCursorsHide\n");
    SetCursorPosition(1, 0);
    SetCursorPosition(2, 0);
    for (int slot = 0; slot < kKxMarkSlots; ++slot)
        SetMarkCursor(slot, 0, false);
    CursorsChange(w);
    m_doc.UpdateAllViews();
}

void CChartCursors::PlaceAfterRedraw(const KxCursorWindow& w)
{
    // When the window has moved (scrolled, a new recording, another display
    // time) the cursors keep their place on the screen: each keeps its sample
    // position within the window and its time follows the window, which
    // CursorsChange writes back. Positions rather than the stored float times
    // are carried over, so that redrawing a window that has not moved never
    // shifts a cursor by rounding. Only when another window has moved the
    // document's cursor times since they were written here (the analysis
    // window's zoom) are the cursors placed at those times. A cursor in use
    // stays within 1 .. the last sample; one not in use stays at 0.
    int p[2] = {GetCursorPosition(1), GetCursorPosition(2)};
    double rate = std::max(1, w.rate);
    bool timesMoved = m_bTimesWritten
        && (m_doc.m_fCursor1Time != m_fWrittenTime1 || m_doc.m_fCursor2Time != m_fWrittenTime2);
    if (timesMoved) {
        p[0] = TruncToInt(std::floor((m_doc.m_fCursor1Time - w.displayStart) * rate + 0.5));
        p[1] = m_nCursorMode == 1
            ? 0
            : TruncToInt(std::floor((m_doc.m_fCursor2Time - w.displayStart) * rate + 0.5));
        p[0] = std::max(1, p[0]);
        if (m_nCursorMode != 1)
            p[1] = std::max(1, p[1]);
    }
    int last = std::max(1, LastSample());
    for (int i = 0; i < 2; ++i) {
        if (p[i] != 0)
            p[i] = std::clamp(p[i], 1, last);
        SetCursorPosition(i + 1, p[i]);
    }
    CursorsChange(w);
}

void CChartCursors::Reset()
{
    m_nActiveCursor = 1;
    m_nTimeFormat = 0;
    g_bRegionSelected = false;
}
