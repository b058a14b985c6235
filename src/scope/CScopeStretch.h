#pragma once
// What the scope view shows of its sweeps and where its two cursors stand:
// the first shown sample of every sweep (also the scroll position), the
// number shown, the scroll range, the zoom state that enables Half and
// Double Display Time, and the cursors as sample offsets inside the shown
// stretch. Plain arithmetic, no widget.
//
// Threads: UI thread only.

class CScopeStretch {
public:
    enum { kMinCount = 10 };
    // m_nZoomState: the count was raised to the minimum, is in between, or
    // was cut to the whole sweep.
    enum { kZoomMinimum = 0, kZoomBetween = 1, kZoomWhole = 2 };
    enum class Scroll { LineLeft, LineRight, PageLeft, PageRight, Thumb, ToStart, ToEnd };

    // The whole of a sweep of `samples` (the first block's) from sample 0,
    // scroll range 0 to 0, cursors at the thirds.
    void Reset(int samples);
    int Samples() const { return m_nSamples; }

    int First() const { return m_nFirst; }
    int Count() const { return m_nCount; }
    int MaxFirst() const { return m_nMaxFirst; }
    int ZoomState() const { return m_nZoomState; }
    bool CanHalve() const { return m_nZoomState != kZoomMinimum; }
    bool CanDouble() const { return m_nZoomState != kZoomWhole; }

    // Half Display Time / Zoom In: the stretch between the ordered cursors
    // (at least kMinCount samples); the cursors go to the new thirds.
    void ZoomIn();
    // Double Display Time / Zoom Out: twice the samples, at most the whole
    // sweep; cursors to the thirds.
    void ZoomOut();
    // True when the first shown sample moved. thumb is the released thumb's
    // position (for Scroll::Thumb).
    bool ScrollBy(Scroll action, int thumb = 0);

    // Cursors 1 and 2 (1-based index) as sample offsets inside the stretch.
    int Cursor(int index) const { return index == 2 ? m_nCursor2 : m_nCursor1; }
    // Puts a cursor on the sample nearest to x, kept inside the stretch;
    // returns the offset it went to.
    int SetCursor(int index, double x);
    void CursorsToThirds();
    int ActiveCursor() const { return m_nActiveCursor; }
    void SwitchActiveCursor() { m_nActiveCursor = m_nActiveCursor == 1 ? 2 : 1; }
    // Left/Right on the graph: the active cursor moves 5 * shift + 1
    // samples (shift 1 with the Shift key), kept inside the stretch.
    void MoveActiveCursor(int direction, int shift);

    // The cursors ordered, c1 <= c2, both on shown samples.
    void OrderedCursors(int& c1, int& c2) const;
    // The measured region: from c1 to c2, both included, so cursors on one
    // sample measure that sample.
    void MeasureRegion(int& first, int& n) const;

private:
    void Limit();

    int m_nSamples = 0;
    int m_nFirst = 0;
    int m_nCount = kMinCount;
    int m_nMaxFirst = 0;
    int m_nZoomState = kZoomBetween;
    int m_nCursor1 = 0;
    int m_nCursor2 = 0;
    int m_nActiveCursor = 1;
};
