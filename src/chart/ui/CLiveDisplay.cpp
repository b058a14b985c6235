#include "chart/ui/CLiveDisplay.h"

#include "chart/KxChartFormat.h"
#include "chart/KxLivePlot.h"
#include "model/CBlock.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
QColor ColorOf(KxColorRef c)
{
    return QColor(KxRedOf(c), KxGreenOf(c), KxBlueOf(c));
}
} // namespace

// The atomics in these arrays have no initialiser in the class, so they get their first values
// here; the limits of 5 and -5 hold until Start or SetLimits replaces them.
CLiveDisplay::CLiveDisplay()
{
    for (int k = 0; k < kChannels; ++k) {
        m_afMax[k].store(5.0f);
        m_afMin[k].store(-5.0f);
        for (int i = 0; i < 4; ++i)
            m_anStrip[k][i].store(0);
    }
}

// Destroying a std::thread that is still joinable ends the program, so the thread is joined first.
CLiveDisplay::~CLiveDisplay()
{
    Stop();
}

void CLiveDisplay::Start(const CLiveSetup& setup)
{
    // Joins a thread that is still running: it reads m_setup, and assigning to a joinable m_thread
    // further down would end the program.
    Stop();
    m_setup = setup;
    // The clamps protect Run: the channel count indexes fixed arrays, and the points and the rate
    // are divisors there.
    m_setup.nChannels = std::clamp(m_setup.nChannels, 1, static_cast<int>(kChannels));
    m_setup.nPoints = std::max(1, m_setup.nPoints);
    m_setup.nRate = std::max(1, m_setup.nRate);
    m_setup.dDevicePixelRatio = std::clamp(m_setup.dDevicePixelRatio, 1.0, 8.0);
    for (int k = 0; k < kChannels; ++k)
        SetLimits(k, m_setup.display.m_afDisplayMax[k], m_setup.display.m_afDisplayMin[k]);
    m_nAutoscaled.store(0);
    // The skipped scans are counted per session, while m_nFrames runs on across sessions.
    m_nSkipped.store(0);
    // Frames of the last session are not shown again, and their images are
    // cleared before this one draws into them.
    m_nThreadSession = ++m_nSession;
    // CurrentFrame gives nullptr again until TakeFrame has accepted a picture of the new session.
    m_bFrameTaken = false;
    m_nLayout.fetch_add(1, std::memory_order_relaxed);
    m_bAcquiring.store(true, std::memory_order_release);
    m_thread = std::thread([this] { Run(); });
}

// Returns once Run has left its loop, which can take as long as the frame in hand. Calling it with
// no thread running does no harm.
void CLiveDisplay::Stop()
{
    m_bAcquiring.store(false, std::memory_order_release);
    if (m_thread.joinable())
        m_thread.join();
}

void CLiveDisplay::SetLayout(int width, int height, const KxChartLayout& layout, int channels)
{
    // Relaxed loads are enough for the comparison, since these values are written on the calling
    // thread. The layout number rises only on a real change; raising it at every paint would make
    // DrawFrame refill the whole image each time.
    bool changed = channels != m_nLayoutChannels.load(std::memory_order_relaxed)
        || width != m_nWidth.load(std::memory_order_relaxed)
        || height != m_nHeight.load(std::memory_order_relaxed);
    for (int k = 0; k < kChannels; ++k) {
        const KxRect& r = layout.strip[static_cast<size_t>(k)];
        changed = changed || r.left != m_anStrip[k][0].load(std::memory_order_relaxed)
            || r.top != m_anStrip[k][1].load(std::memory_order_relaxed)
            || r.right != m_anStrip[k][2].load(std::memory_order_relaxed)
            || r.bottom != m_anStrip[k][3].load(std::memory_order_relaxed);
        m_anStrip[k][0].store(r.left, std::memory_order_relaxed);
        m_anStrip[k][1].store(r.top, std::memory_order_relaxed);
        m_anStrip[k][2].store(r.right, std::memory_order_relaxed);
        m_anStrip[k][3].store(r.bottom, std::memory_order_relaxed);
    }
    m_nLayoutChannels.store(channels, std::memory_order_relaxed);
    m_nWidth.store(width, std::memory_order_relaxed);
    if (changed)
        m_nLayout.fetch_add(1, std::memory_order_relaxed);
    // Stored last and with release, so that when Run reads this height with acquire, the strips
    // and the channel count stored above are visible to it too.
    m_nHeight.store(height, std::memory_order_release);
}

void CLiveDisplay::SetLimits(int channel, float max, float min)
{
    if (channel < 0 || channel >= kChannels)
        return;
    m_afMax[channel].store(max, std::memory_order_relaxed);
    m_afMin[channel].store(min, std::memory_order_release);
}

// The channel is not checked here, unlike in SetLimits: it must lie in 0 to kChannels - 1.
void CLiveDisplay::GetLimits(int channel, float& max, float& min) const
{
    max = m_afMax[channel].load(std::memory_order_relaxed);
    min = m_afMin[channel].load(std::memory_order_acquire);
}

const CLiveFrame* CLiveDisplay::TakeFrame()
{
    // A frame left in the buffer by an earlier session is taken out of it but not handed on.
    if (!m_frames.TakeNewest() || m_frames.Front().nSession != m_nSession)
        return nullptr;
    m_bFrameTaken = true;
    return &m_frames.Front();
}

const CLiveFrame* CLiveDisplay::CurrentFrame()
{
    return m_bFrameTaken ? &m_frames.Front() : nullptr;
}

// What the display thread keeps while it runs.
struct CLiveState {
    std::vector<CLiveTrace> traces;
    std::vector<float> values;
    std::vector<KxPoint> points;
    std::vector<KxSpan> spans;
    QPolygon polygon;
    DisplaySettings display;
    double displayStart = 0.0;
    const CLiveFrame* previous = nullptr; // the frame published last by this run
    long long labels = 0; // drawings of the labels
};

// Fits the limits of channel k to the values its trace holds now. The span is 0.2 V, or 0.02 V
// from unit model 3 on, converted to the channel's units: with 100 units per volt and no offset,
// 20 or 2 units. A channel that is not recorded is ignored.
void CLiveDisplay::Autoscale(CLiveState& st, int k)
{
    if (k < 0 || k >= m_setup.nChannels)
        return;
    float lo = 0, hi = 0;
    st.traces[static_cast<size_t>(k)].GetRange(lo, hi);
    double volts = m_setup.nUnitModel >= 3 ? 0.02 : 0.2;
    float span = static_cast<float>(std::fabs(volts * m_setup.afUnitsPerVolt[k] + m_setup.afUnitsOffset[k]));
    float max = 0, min = 0;
    KxLiveAutoscale(lo, hi, span, max, min);
    SetLimits(k, max, min);
    // Set after the limits, so that a caller who finds the bit through TakeAutoscaled reads the
    // new limits and not the old ones.
    m_nAutoscaled.fetch_or(1u << k, std::memory_order_acq_rel);
}

void CLiveDisplay::DrawScaleLabels(QPainter& p, const KxRect& strip, float max, float min)
{
    int ys[3] = {};
    bool shown[3] = {};
    // In a thin strip (sixteen on a screen) the labels would overlap.
    KxScaleLabelPlaces(strip, ys, shown);
    const float vs[3] = {max, (max + min) / 2, min};
    for (int i = 0; i < 3; ++i) {
        if (!shown[i])
            continue;
        // Each label clears its own box first, because the next value may be shorter than the text
        // drawn there in an earlier frame.
        QRect r(strip.left, ys[i], 47, kKxScaleLabelHeight);
        p.fillRect(r, m_setup.margin);
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(KxScaleText(vs[i])));
    }
}

namespace {
// Starts `frame` from the picture of `previous`: every row copied, and the
// rows of each scrolling plot (shift[k] > 0 columns) moved left by its shift.
void CopyScrolled(const CLiveFrame& previous, CLiveFrame& frame, const int* shift, int n)
{
    const int width = frame.image.width();
    const int height = frame.image.height();
    std::vector<int> owner(static_cast<size_t>(height), -1);
    for (int k = 0; k < n; ++k) {
        if (shift[k] <= 0)
            continue;
        const KxRect& r = frame.aStrip[k].plot;
        for (int y = std::max(0, r.top); y < std::min(height, r.bottom); ++y)
            owner[static_cast<size_t>(y)] = k;
    }
    const qsizetype bpl = frame.image.bytesPerLine();
    for (int y = 0; y < height; ++y) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(previous.image.constScanLine(y));
        uint32_t* dst = reinterpret_cast<uint32_t*>(frame.image.scanLine(y));
        const int k = owner[static_cast<size_t>(y)];
        if (k < 0) {
            std::memcpy(dst, src, static_cast<size_t>(bpl));
            continue;
        }
        const KxRect& r = frame.aStrip[k].plot;
        const int left = std::clamp(r.left, 0, width);
        const int right = std::clamp(r.right, left, width);
        const int d = std::min(shift[k], right - left);
        std::memcpy(dst, src, static_cast<size_t>(left) * 4);
        std::memcpy(dst + left, src + left + d, static_cast<size_t>(right - left - d) * 4);
        std::memcpy(dst + right, src + right, static_cast<size_t>(width - right) * 4);
    }
}
} // namespace

void CLiveDisplay::DrawFrame(CLiveState& st, CLiveFrame& frame, int width, int height)
{
    const int layout = m_nLayout.load(std::memory_order_acquire);
    const double dpr = m_setup.dDevicePixelRatio;
    const int deviceWidth = static_cast<int>(std::lround(width * dpr));
    const int deviceHeight = static_cast<int>(std::lround(height * dpr));
    if (frame.image.width() != deviceWidth || frame.image.height() != deviceHeight)
        frame.image = QImage(deviceWidth, deviceHeight, QImage::Format_RGB32);
    if (frame.image.devicePixelRatio() != dpr)
        frame.image.setDevicePixelRatio(dpr);
    const int n = std::min(m_setup.nChannels, m_nLayoutChannels.load(std::memory_order_relaxed));
    const int P = m_setup.nPoints;
    // The last frame's picture is the start of this one when it was drawn
    // for the same layout and size; then only what scrolled in, the labels
    // that changed and the plots whose limits changed are drawn again.
    const CLiveFrame* previous = st.previous;
    const bool fromPrevious = previous && previous != &frame && previous->nLayout == layout
        && previous->image.size() == frame.image.size() && previous->image.devicePixelRatio() == dpr
        && previous->nStrips == n;
    // Only the strips and the margin are drawn below; what lies between and
    // around them must not keep another layout's strips.
    if (!fromPrevious && frame.nLayout != layout)
        frame.image.fill(m_setup.window);
    frame.nLayout = layout;
    frame.nStrips = n;

    // Per plot: -1, drawn whole; 0, kept as it was (the new values still in
    // its last column); above 0, moved left by that many columns.
    int shift[kChannels];
    std::fill(std::begin(shift), std::end(shift), -1);
    bool labels = !fromPrevious;
    for (int k = 0; k < n; ++k) {
        CLiveFrame::Strip& s = frame.aStrip[k];
        s.strip = {m_anStrip[k][0].load(std::memory_order_relaxed),
            m_anStrip[k][1].load(std::memory_order_relaxed), m_anStrip[k][2].load(std::memory_order_relaxed),
            m_anStrip[k][3].load(std::memory_order_relaxed)};
        GetLimits(k, s.max, s.min);
        // The traces in device pixels; the margin and labels in the view's
        // logical ones, which the painter scales.
        const KxRect logical = KxLivePlotRect(s.strip);
        s.plot = {static_cast<int>(std::lround(logical.left * dpr)),
            static_cast<int>(std::lround(logical.top * dpr)),
            static_cast<int>(std::lround(logical.right * dpr)),
            static_cast<int>(std::lround(logical.bottom * dpr))};
        const long long total = st.traces[static_cast<size_t>(k)].Total();
        const bool dense = s.plot.Width() > 0 && s.plot.Height() > 0 && KxLiveDense(P, s.plot);
        if (!fromPrevious)
            continue;
        const CLiveFrame::Strip& was = previous->aStrip[k];
        const bool sameStrip = was.strip.left == s.strip.left && was.strip.top == s.strip.top
            && was.strip.right == s.strip.right && was.strip.bottom == s.strip.bottom;
        const bool sameLimits = was.max == s.max && was.min == s.min;
        if (!sameStrip || !sameLimits)
            labels = true;
        if (dense && sameStrip && sameLimits && was.nTotal >= 0 && was.nTotal <= total) {
            const long long d = KxLiveShift(P, s.plot.Width(), was.nTotal, total);
            if (d < s.plot.Width() - 2)
                shift[k] = static_cast<int>(d);
        }
    }
    if (fromPrevious)
        CopyScrolled(*previous, frame, shift, n);

    KxPixelSurface surface;
    surface.bits = reinterpret_cast<uint32_t*>(frame.image.bits());
    surface.width = frame.image.width();
    surface.height = frame.image.height();
    surface.stride = static_cast<int>(frame.image.bytesPerLine() / 4);
    QPainter p(&frame.image);
    p.setFont(m_setup.font);
    if (labels) {
        p.fillRect(QRect(0, 30, 50, height - 60), m_setup.margin);
        frame.nLabels = ++st.labels;
    } else {
        frame.nLabels = previous->nLabels;
    }
    const int mark = m_nLiveMark.load(std::memory_order_acquire);
    for (int k = 0; k < n; ++k) {
        CLiveFrame::Strip& s = frame.aStrip[k];
        if (labels) {
            p.setPen(m_setup.text);
            DrawScaleLabels(p, s.strip, s.max, s.min);
        }
        const KxRect& plot = s.plot;
        s.nTotal = -1;
        if (plot.Width() <= 0 || plot.Height() <= 0)
            continue;
        p.save();
        p.scale(1.0 / dpr, 1.0 / dpr);
        const CLiveTrace& trace = st.traces[static_cast<size_t>(k)];
        const float* values = trace.Values();
        int markColumn = -1;
        if (KxLiveDense(P, plot)) {
            // The polyline's own pixels, column by column, into a white plot:
            // all of it, or only the columns that scrolled in (with the one
            // that was still filling) and the left one, whose oldest values left.
            const uint32_t colour = KxPixelOf(m_setup.aColor[k]);
            const int w = plot.Width();
            const int from = shift[k] >= 0 ? std::max(1, w - 1 - shift[k]) : 0;
            KxLiveSpans(values, P, plot, s.max, s.min, st.spans, trace.Total(), from);
            KxComposeSpansOn(surface, 0xFFFFFFFFu, {plot.left + from, plot.top, plot.right, plot.bottom},
                st.spans, colour);
            if (from > 0) {
                KxLiveSpans(values, P, plot, s.max, s.min, st.spans, trace.Total(), 0, 1);
                KxComposeSpansOn(surface, 0xFFFFFFFFu, {plot.left, plot.top, plot.left + 1, plot.bottom},
                    st.spans, colour);
            }
            s.nTotal = trace.Total();
            if (mark > 0)
                markColumn = KxLiveColumn(P, w, trace.Total(), std::min(mark, P - 1));
        } else {
            p.fillRect(QRect(plot.left, plot.top, plot.Width(), plot.Height()), Qt::white);
            KxLivePoints(values, P, plot, s.max, s.min, st.points);
            st.polygon.resize(static_cast<int>(st.points.size()));
            for (size_t i = 0; i < st.points.size(); ++i)
                st.polygon[static_cast<int>(i)] = QPoint(st.points[i].x, st.points[i].y);
            p.setPen(QPen(ColorOf(m_setup.aColor[k]), 0));
            p.drawPolyline(st.polygon);
            if (mark > 0)
                markColumn
                    = static_cast<int>(static_cast<long long>(std::min(mark, P - 1)) * plot.Width() / P);
        }
        if (markColumn >= 0) {
            // A new mark stands at the right edge, on the plot's last column:
            // the column after it is not cleared by the next frames. A kept
            // picture carries the line along with its values.
            const int x = markColumn + plot.left;
            p.setPen(QPen(Qt::black, 0));
            p.drawLine(x, plot.top, x, plot.bottom - 1);
        }
        p.restore();
    }
    st.previous = &frame;
}

void CLiveDisplay::Run()
{
    using Clock = std::chrono::steady_clock;
    CLiveState state;
    const int n = m_setup.nChannels;
    const int P = m_setup.nPoints;
    CBlock* block = m_setup.pBlock;
    state.traces.assign(static_cast<size_t>(n), CLiveTrace(P));
    state.values.resize(static_cast<size_t>(P));
    state.display = m_setup.display;
    state.display.m_bLive = 1;
    state.displayStart = m_setup.dDisplayStart;
    long long serial = 0;
    const Clock::time_point start = Clock::now();
    Clock::time_point nextFrame = start;
    CLivePacer pacer(m_setup.nRate, block ? block->m_nDrawnScans.load(std::memory_order_relaxed) : 0);

    auto publish = [&](CLiveFrame& frame) {
        frame.nChannels = n;
        frame.dDisplayStart = state.displayStart;
        frame.nSerial = ++serial;
        frame.nSession = m_nThreadSession;
        m_frames.Publish();
        m_nFrames.fetch_add(1, std::memory_order_release);
        if (m_fnFrameReady)
            m_fnFrameReady();
    };
    // Until the first scans come (a player waiting for its sender, a unit
    // waiting for its trigger) the strips show their empty plots, the zero
    // line and the scales, drawn again when the layout changes meanwhile.
    bool scansSeen = false;
    int emptyLayout = -1, emptyWidth = 0, emptyHeight = 0;
    while (block && m_bAcquiring.load(std::memory_order_acquire)) {
        int request = m_nAutoscale.load(std::memory_order_acquire);
        if (request >= 0 && request < kChannels) {
            Autoscale(state, request);
            // A request made meanwhile stays for the next round.
            m_nAutoscale.compare_exchange_strong(request, -1, std::memory_order_acq_rel);
        }
        Clock::time_point now = Clock::now();
        // What is shown trails the stored scans by up to a packet, so that
        // each packet scrolls in at the recording's pace.
        int stored = pacer.Target(block->m_nStoredScans.load(std::memory_order_acquire),
            std::chrono::duration<double>(now - start).count());
        int drawn = block->m_nDrawnScans.load(std::memory_order_relaxed);
        int m = stored - drawn;
        // At most one frame per 33 ms (30 a second scroll smoothly, and every
        // frame is a full picture to draw and show): the samples wait in the
        // rings, and the display does not spin a core while it waits.
        if (m <= 2 || now < nextFrame) {
            if (!scansSeen && now >= nextFrame) {
                const int width = m_nWidth.load(std::memory_order_acquire);
                const int height = m_nHeight.load(std::memory_order_acquire);
                const int layout = m_nLayout.load(std::memory_order_acquire);
                if (width > 0 && height > 0
                    && (layout != emptyLayout || width != emptyWidth || height != emptyHeight)) {
                    nextFrame = now + std::chrono::milliseconds(kFrameMilliseconds);
                    CLiveFrame& frame = m_frames.Back();
                    std::fill(std::begin(frame.afValue), std::end(frame.afValue), 0.0f);
                    frame.nUndelivered = ~0u;
                    DrawFrame(state, frame, width, height);
                    emptyLayout = layout;
                    emptyWidth = width;
                    emptyHeight = height;
                    publish(frame);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        scansSeen = true;
        nextFrame = now + std::chrono::milliseconds(kFrameMilliseconds);
        if (m > P - 1) {
            int skipped = stored - P - drawn;
            m_nSkipped.fetch_add(skipped, std::memory_order_relaxed);
            // Skipped scans were recorded all the same: the time goes on.
            state.displayStart += static_cast<double>(skipped) / m_setup.nRate;
            drawn = stored - P;
            block->m_nDrawnScans.store(drawn, std::memory_order_release);
            m = P - 1;
        }
        for (int k = 0; k < kChannels; ++k) {
            float max = 0, min = 0;
            GetLimits(k, max, min);
            state.display.m_afDisplayMax[k] = max;
            state.display.m_afDisplayMin[k] = min;
        }
        CLiveFrame& frame = m_frames.Back();
        bool complete = true;
        frame.nUndelivered = 0;
        for (int k = 0; k < n; ++k) {
            if (!m_bAcquiring.load(std::memory_order_acquire)) {
                complete = false;
                break;
            }
            frame.afValue[k] = block->GetData(k, state.values.data(), m, drawn, state.display, m);
            if (!block->ReadsDeliveredSamples(k, state.display))
                frame.nUndelivered |= 1u << k;
            state.traces[static_cast<size_t>(k)].Append(state.values.data(), m);
        }
        if (!complete)
            break;
        int width = m_nWidth.load(std::memory_order_acquire);
        int height = m_nHeight.load(std::memory_order_acquire);
        if (width > 0 && height > 0)
            DrawFrame(state, frame, width, height);
        int mark = m_nLiveMark.load(std::memory_order_acquire);
        while (mark > 0 && !m_nLiveMark.compare_exchange_weak(mark, mark - m, std::memory_order_acq_rel)) { }
        state.displayStart += static_cast<double>(m) / m_setup.nRate;
        block->m_nDrawnScans.store(drawn + m, std::memory_order_release);
        publish(frame);
    }
}
