#pragma once
// The stretch of one block the analysis window shows and its two cursors:
// the first sample shown, how many are shown, the cursor offsets inside the
// stretch, and what zooming, scrolling, stepping blocks and the arrow keys do
// to them. Plain arithmetic on the block's size and rate; the window reads
// the samples.
//
// A block of fewer than two samples gives a stretch of what it has (count 0
// or 1), never a negative count or range, and the last sample of any block
// can be scrolled into view.
//
// Threads: UI thread only.

enum class KxAnalysisScroll { LineLeft, LineRight, PageLeft, PageRight, Thumb, ToStart, ToEnd };

class CAnalysisStretch {
public:
    enum { kMinCount = 10, kZoomOutQuestionCount = 50000 };

    // The block shown: samples per channel, samples per second, start time.
    void SetBlock(int samples, int rate, double startTime);
    int GetSamples() const { return m_nSamples; }
    int GetRate() const { return m_nRate; }
    double GetBlockStart() const { return m_dBlockStart; }

    // The stretch the document's cursor times select (absolute seconds on
    // the time base); cursors back to the thirds.
    void LoadTimes(double t1, double t2);
    // Count at least kMinCount (when the block has that many) and at most
    // the block; first within 0 .. samples - count.
    void Limit();

    int First() const { return m_nFirst; }
    int Count() const { return m_nCount; }
    void SetFirst(int first);
    void SetCount(int count);
    // Time of the first shown sample, and of a cursor offset.
    double StartTime() const;
    double TimeAt(int offset) const;
    // The document's cursor times for the stretch: its start and its start
    // plus count / rate.
    double StretchTime1() const { return StartTime(); }
    double StretchTime2() const;

    // --- Cursors ---------------------------------------------------------
    // Offsets inside the stretch; -1 when not yet placed.
    int Cursor1() const { return m_nCursor1; }
    int Cursor2() const { return m_nCursor2; }
    int ActiveCursor() const { return m_nActiveCursor; }
    void SetCursor(int index, int offset);
    // Both to count / 3 and 2 * count / 3.
    void ResetCursors();
    // Unplaced cursors to the thirds; then ordered (cursor 1 first) and held
    // within 0 .. count - 1.
    void OrderCursors();
    // Up: the other cursor becomes active.
    void SwitchActiveCursor() { m_nActiveCursor = m_nActiveCursor == 1 ? 2 : 1; }
    // Moves the active cursor by delta samples, held within the stretch.
    void MoveActiveCursor(int delta);

    // --- Zoom, scroll, blocks ------------------------------------------------
    // To the cursors when they are more than 10 samples apart; false (nothing
    // changes) otherwise.
    bool ZoomIn();
    bool ZoomOutAsksFirst() const { return m_nCount > kZoomOutQuestionCount; }
    // Half the stretch more on each side, held to the block.
    void ZoomOut();
    // Scroll range 0 .. ScrollMax() over the first shown sample.
    int ScrollMax() const;
    // The first sample after a scroll action (thumb: the thumb's position);
    // true when it moved.
    bool Scroll(KxAnalysisScroll action, int thumb = 0);
    // Another block became current: the stretch keeps its length in seconds
    // where the block is long enough and ends at the block's end.
    void StepToBlock(int samples, int rate, double startTime);

private:
    int m_nSamples = 0;
    int m_nRate = 1;
    double m_dBlockStart = 0.0;
    int m_nFirst = 0;
    int m_nCount = kMinCount;
    int m_nCursor1 = -1;
    int m_nCursor2 = -1;
    int m_nActiveCursor = 1;
};
