#pragma once
// The live display of the chart view: a thread that follows the block being
// recorded (its m_nStoredScans), takes the new values of every channel
// through CBlock::GetData, keeps the newest "points in view" of each, and
// draws the strips into an off-screen image: scale labels in the left
// margin, the traces in the channel colours scrolling right to left, the
// line of a mark added live. Finished images go to the UI thread through a
// triple buffer; the thread never touches a widget. When more than a screen
// of scans arrived since the last frame, the oldest are skipped.
//
// Threads: Start, Stop, SetLayout, RequestAutoscale, SetLiveMark,
// SetLimits, TakeFrame and TakeAutoscaled belong to the UI thread; Run is
// the display thread. They share only atomics and the frame buffer.

#include "chart/CTripleBuffer.h"
#include "chart/KxChartLayout.h"
#include "chart/KxColor.h"
#include "model/DisplaySettings.h"

#include <QColor>
#include <QFont>
#include <QImage>

#include <atomic>
#include <functional>
#include <thread>

class CBlock;

// One finished picture of the live display with the read-outs that go with it.
struct CLiveFrame {
    QImage image;
    int nChannels = 0;
    float afValue[DisplaySettings::kChannels] = {}; // what GetData returned, per channel
    // Channels whose read-out shows no number: nothing they read was delivered.
    unsigned nUndelivered = 0;
    double dDisplayStart = 0.0; // time of the left edge after this frame
    long long nSerial = 0;
    int nSession = 0; // the Start that drew it
    int nLayout = -1; // the layout the image was cleared for
    // What the display thread drew into the image, so the next frame can
    // start from this one's picture and draw only what moved or changed.
    struct Strip {
        KxRect strip {};
        KxRect plot {}; // device pixels
        float max = 0, min = 0;
        long long nTotal = -1; // values of its trace drawn; -1: not a column picture
    };
    Strip aStrip[DisplaySettings::kChannels];
    int nStrips = 0;
    // Counts the drawings of the margin and its scale labels: a frame with
    // the same count shows them as the frame before it did, so only the
    // plots need showing again.
    long long nLabels = 0;
};

struct CLiveSetup {
    CBlock* pBlock = nullptr;
    int nRate = 200;
    int nPoints = 2000; // points in view
    int nChannels = 1;
    int nUnitModel = 0; // unit model code; 3 and above: the narrower autoscale span
    double dDisplayStart = 0.0;
    DisplaySettings display; // the thread's own copy
    KxColorRef aColor[DisplaySettings::kChannels] = {}; // channel colours
    float afUnitsPerVolt[DisplaySettings::kChannels] = {}; // volts to units, for the autoscale span
    float afUnitsOffset[DisplaySettings::kChannels] = {};
    QFont font;
    // Device pixels per logical pixel of the view: the picture is drawn at
    // the screen's resolution, not scaled up from the logical one.
    double dDevicePixelRatio = 1.0;
    QColor margin = QColor(0xF0, 0xF0, 0xF0); // button face: left margin and scale labels
    QColor window = QColor(0xF0, 0xF0, 0xF0); // around the strips
    QColor text = Qt::black;
};

class CLiveDisplay {
public:
    enum { kChannels = DisplaySettings::kChannels, kFrameMilliseconds = 33 };

    CLiveDisplay();
    ~CLiveDisplay();
    CLiveDisplay(const CLiveDisplay&) = delete;
    CLiveDisplay& operator=(const CLiveDisplay&) = delete;

    // Sets the acquiring flag and starts the thread; the display limits come
    // from the setup's display copy.
    void Start(const CLiveSetup& setup);
    // Clears the acquiring flag and waits for the thread to end.
    void Stop();
    bool Acquiring() const { return m_bAcquiring.load(std::memory_order_acquire); }

    // Client size and strips of the view (from its layout at every paint).
    void SetLayout(int width, int height, const KxChartLayout& layout, int channels);
    // The channel the next frame autoscales (any other value: none).
    void RequestAutoscale(int channel) { m_nAutoscale.store(channel, std::memory_order_release); }
    int AutoscaleRequest() const { return m_nAutoscale.load(std::memory_order_acquire); }
    // A mark at this many samples from the left edge (points in view: the
    // right edge); it moves left with the data. 0 = none.
    void SetLiveMark(int position) { m_nLiveMark.store(position, std::memory_order_release); }
    int LiveMark() const { return m_nLiveMark.load(std::memory_order_acquire); }
    // The document's display limits of a channel, changed on the UI thread.
    void SetLimits(int channel, float max, float min);
    void GetLimits(int channel, float& max, float& min) const;
    // Channels autoscaled by the thread since the last call (bit k = channel
    // k); their new limits are in GetLimits.
    unsigned TakeAutoscaled() { return m_nAutoscaled.exchange(0, std::memory_order_acq_rel); }

    // The newest frame of this session, when one was published since the last call.
    const CLiveFrame* TakeFrame();
    // The frame taken last in this session (nullptr before its first).
    const CLiveFrame* CurrentFrame();
    // Frames drawn and scans skipped because more than a screen arrived.
    long long FramesDrawn() const { return m_nFrames.load(std::memory_order_acquire); }
    long long ScansSkipped() const { return m_nSkipped.load(std::memory_order_acquire); }

    // Called on the display thread after each published frame (the view
    // posts itself an event; nothing else may be done there).
    std::function<void()> m_fnFrameReady;

    // The thread body (LiveDisplayThread).
    void Run();

private:
    void DrawFrame(struct CLiveState& state, CLiveFrame& frame, int width, int height);
    void DrawScaleLabels(class QPainter& p, const KxRect& strip, float max, float min);
    void Autoscale(struct CLiveState& state, int channel);

    CLiveSetup m_setup;
    std::thread m_thread;
    std::atomic<bool> m_bAcquiring {false};
    std::atomic<int> m_nAutoscale {-1};
    std::atomic<int> m_nLiveMark {0};
    std::atomic<unsigned> m_nAutoscaled {0};
    std::atomic<float> m_afMax[kChannels];
    std::atomic<float> m_afMin[kChannels];
    std::atomic<int> m_nWidth {0};
    std::atomic<int> m_nHeight {0};
    std::atomic<int> m_nLayoutChannels {0};
    // Counts the layouts and sessions: a frame image cleared for another
    // still shows the strips of that one between the strips of this one.
    std::atomic<int> m_nLayout {0};
    int m_nSession = 0; // UI thread
    int m_nThreadSession = 0; // set before the thread starts, read by it
    std::atomic<int> m_anStrip[kChannels][4];
    std::atomic<long long> m_nFrames {0};
    std::atomic<long long> m_nSkipped {0};
    CTripleBuffer<CLiveFrame> m_frames;
    bool m_bFrameTaken = false;
};
