#pragma once
// The chart view's measurement cursors: one- and two-cursor modes, the
// read-outs of time and values between them, keyboard movement and where
// they go when the window is redrawn. Works on the 16 graph models of the
// view (every graph always holds the same cursor positions) and writes the
// cursor fields of the document that units conversion and the analysis
// window read. No widgets: the view shows the read-outs it is handed.
//
// Cursor set of every chart graph, 1-based: 1 and 2 the measurement
// cursors, 3..52 the mark cursors (one per mark label slot), 53..62 the
// block separators. X positions are sample indices within the window;
// position 0 means "not in use" and is not drawn.
//
// Threads: UI thread only.

#include "chart/CGraphModel.h"
#include "chart/KxChartWindow.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class CKymaDoc;

enum {
    kKxChartGraphs = 16,
    kKxMarkSlots = 50,
    kKxFirstMarkCursor = 3,
    kKxFirstSeparatorCursor = 53,
    kKxChartCursors = 62
};

// What the cursor arithmetic needs to know of the window shown.
struct KxCursorWindow {
    int rate = 200; // samples per second of the current block
    double displayStart = 0.0; // time of the first sample shown
    int channels = 0; // strips shown
    // Where each block's samples lie in the window (KxPlanWindow's pieces);
    // empty: the window is one block's, from displayStart at rate.
    std::vector<KxWindowPiece> pieces;
    // Strips whose read-out shows no number: no block in the window holds
    // samples for them (a channel the unit did not deliver).
    unsigned undelivered = 0;
};

// The block and the sample in it that the window shows at `position`. A
// position past the window's data belongs to its last block. False when the
// window has no pieces.
bool KxSampleAtPosition(const KxCursorWindow& w, int position, int& block, int& sample);

// Texts of the read-outs: caption 1277, time read-out 1045, and per shown
// channel its caption (1278..) and value (1336..).
struct KxCursorReadout {
    std::string timeCaption;
    std::string timeText;
    std::string valueCaption;
    int channels = 0;
    std::array<std::string, kKxChartGraphs> values;
};

enum class KxCursorKey { Left, Right, Up, Other };

class CChartCursors {
public:
    using ReadoutSink = std::function<void(const KxCursorReadout&)>;

    explicit CChartCursors(CKymaDoc& doc);

    // The 16 graphs in channel order; each must already hold the 62 cursors.
    void SetGraphs(const std::array<CGraphModel*, kKxChartGraphs>& graphs);
    // Called with every new read-out.
    void SetReadoutSink(ReadoutSink sink) { m_sink = std::move(sink); }
    // Empties a graph's cursors and adds the chart's 62: measurement cursors
    // red and draggable, snapped to plot 1; mark cursors black and separators
    // dark blue, neither draggable; all at 0.
    static void CreateCursors(CGraphModel& graph);

    // Cursor `index` (1-based) to x on all 16 graphs. A cursor at 0 is not in
    // use: hidden, and the measurement cursors can then not be dragged.
    void SetCursorPosition(int index, double x);
    // X of cursor `index`, as the integer sample index (read from the third graph).
    int GetCursorPosition(int index) const;
    // The mark cursor of a label slot: at x and shown while the slot is used.
    void SetMarkCursor(int slot, double x, bool used);

    // Recomputes the read-outs and the document's cursor fields from the
    // cursor positions. Nothing happens when the document has no block.
    void CursorsChange(const KxCursorWindow& w);
    // 32819: two cursors at a third and two thirds of the window.
    void OnCursorsCenter(const KxCursorWindow& w);
    // 32822: one cursor in the middle of the window.
    void OnOneCursor(const KxCursorWindow& w);
    // A graph reports that the user moved cursor `index` to x.
    void OnGraphCursorChange(int index, double x, const KxCursorWindow& w);
    // Arrow keys: Up swaps the active cursor; Left and Right move it by
    // 5 x shift + 1 samples (shift: 1 Shift, 2 Ctrl). True when a cursor moved.
    bool OnKeyDown(KxCursorKey key, int shift, const KxCursorWindow& w);
    // A click on the time read-out: clock format <-> seconds.
    void OnTimeReadoutClicked(const KxCursorWindow& w);
    // The format alone (while acquiring, the live read-out follows it).
    void ToggleTimeFormat() { m_nTimeFormat = m_nTimeFormat == 0 ? 1 : 0; }
    // Live mode: measurement and mark cursors to 0, read-outs updated, all
    // views told.
    void HideCursors(const KxCursorWindow& w);
    // After the window has been plotted again: places both cursors (see the
    // rule in the source) and updates the read-outs.
    void PlaceAfterRedraw(const KxCursorWindow& w);
    // The view's reset: active cursor 1, clock format, no region selected.
    void Reset();

    const KxCursorReadout& Readout() const { return m_readout; }
    // Time read-out and time labels: 0 clock format, 1 seconds.
    int GetTimeFormat() const { return m_nTimeFormat; }
    int GetCursorMode() const { return m_nCursorMode; }
    int GetActiveCursor() const { return m_nActiveCursor; }

private:
    // Highest sample index of the window (the graphs' X axis).
    int LastSample() const;
    double TimeOfSample(int sample, const KxCursorWindow& w) const;
    double ValueAt(int channel, int cursor) const;

    CKymaDoc& m_doc;
    std::array<CGraphModel*, kKxChartGraphs> m_graphs {};
    ReadoutSink m_sink;
    KxCursorReadout m_readout;
    int m_nCursorMode = 2;
    int m_nActiveCursor = 1;
    int m_nTimeFormat = 0;
    // The cursor times as this object last wrote them into the document, to
    // tell whether another window has moved them since.
    bool m_bTimesWritten = false;
    float m_fWrittenTime1 = 0.0f;
    float m_fWrittenTime2 = 0.0f;
};
