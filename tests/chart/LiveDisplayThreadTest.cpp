#include "ChartViewFixture.h"

#include "chart/KxLivePlot.h"
#include "chart/KxStripBoundaries.h"
#include "chart/ui/CClickLabel.h"
#include "chart/ui/CViewSessionLink.h"

#include <QImage>
#include <QLabel>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

using namespace kxchart;

namespace {
// What an acquisition worker does per scan: one sample into every channel's
// ring, then the block's stored-scan count.
void AppendScans(CBlock& block, int channels, int from, int to, double volts)
{
    for (int i = from; i < to; ++i)
        for (int k = 0; k < channels; ++k)
            block.GetChannel(k).AppendLive(Counts(k == 0 ? volts : -volts));
    block.m_nStoredScans.store(to, std::memory_order_release);
}

bool WaitFor(const std::function<bool()>& done, int ms = 20000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void PrepareBlock(CBlock& block, int channels, int rate)
{
    block.Init(channels, rate);
    block.m_nShownChannels = channels;
    for (int k = 0; k < channels; ++k) {
        block.GetChannel(k).SetUnitsLine(1.0f, 0.0f, "V");
        block.GetChannel(k).SetHardwareCalibration(10.0f / 8192.0f, -5.0f);
    }
    block.AllocLive();
}
} // namespace

// The display thread follows the stored-scan count of a block that a writer
// fills, and skips what is older than a screen when more arrives at once.
TEST(LiveDisplayThreads, FollowsTheStoredScansAndSkipsMoreThanAScreen)
{
    CBlock block;
    PrepareBlock(block, 2, 1000);
    CLiveDisplay live;
    int b[16];
    KxEqualStrips(b, 2);
    live.SetLayout(640, 480, KxComputeChartLayout(640, 480, false, b, 2), 2);
    std::atomic<int> ready {0};
    live.m_fnFrameReady = [&] { ready.fetch_add(1); };
    CLiveSetup setup;
    setup.pBlock = &block;
    setup.nRate = 1000;
    setup.nPoints = 2000;
    setup.nChannels = 2;
    live.Start(setup);

    std::thread writer([&] {
        for (int i = 0; i < 1500; i += 10) {
            AppendScans(block, 2, i, i + 10, 1.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    writer.join();
    ASSERT_TRUE(WaitFor([&] { return block.m_nDrawnScans.load() >= 1498; }));
    EXPECT_LE(block.m_nDrawnScans.load(), 1500);
    EXPECT_EQ(live.ScansSkipped(), 0);
    EXPECT_GT(live.FramesDrawn(), 0);
    EXPECT_EQ(ready.load(), live.FramesDrawn());

    // Ten thousand scans at once: only the newest screen is drawn, behind
    // the presentation delay of at most a quarter of a second of scans.
    std::thread burst([&] { AppendScans(block, 2, 1500, 11500, 2.0); });
    burst.join();
    ASSERT_TRUE(WaitFor([&] { return block.m_nDrawnScans.load() >= 11498; }));
    EXPECT_GE(live.ScansSkipped(), 10000 - 2000 - 1000 / 4);
    live.Stop();
    EXPECT_FALSE(live.Acquiring());

    const CLiveFrame* frame = live.TakeFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->image.size(), QSize(640, 480));
    EXPECT_NEAR(frame->afValue[0], 2.0, 0.002);
    EXPECT_NEAR(frame->afValue[1], -2.0, 0.002);
    // The time counts every scan, the skipped ones too.
    EXPECT_NEAR(frame->dDisplayStart, block.m_nDrawnScans.load() / 1000.0, 1e-9);
}

// A session whose first scans are late (a player waiting for its sender, a
// unit waiting for its trigger) shows its strips at once: white plots with
// the zero line and the scales, not an empty window; the scans then scroll in.
TEST(LiveDisplayThreads, BeforeTheFirstScansTheStripsShowTheirEmptyPlotsAndScales)
{
    const int W = 640, H = 480;
    CBlock block;
    PrepareBlock(block, 2, 1000);
    CLiveDisplay live;
    int b[16];
    KxEqualStrips(b, 2);
    const KxChartLayout layout = KxComputeChartLayout(W, H, false, b, 2);
    live.SetLayout(W, H, layout, 2);
    CLiveSetup setup;
    setup.pBlock = &block;
    setup.nRate = 1000;
    setup.nPoints = 1000;
    setup.nChannels = 2;
    for (int k = 0; k < 2; ++k) {
        setup.display.m_afDisplayMax[k] = 5;
        setup.display.m_afDisplayMin[k] = -5;
    }
    live.Start(setup);
    const CLiveFrame* frame = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (frame = live.TakeFrame()) != nullptr; }, 5000));
    EXPECT_EQ(block.m_nDrawnScans.load(), 0);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const KxRect plot = KxLivePlotRect(layout.strip[static_cast<size_t>(k)]);
        const int middle = (plot.top + plot.bottom) / 2;
        int line = 0;
        for (int y = middle - 2; y <= middle + 2; ++y)
            line += (frame->image.pixel(plot.left + plot.Width() / 2, y) & 0xFFFFFF) != 0xFFFFFFu ? 1 : 0;
        EXPECT_GE(line, 1) << "no zero line";
        EXPECT_EQ(frame->image.pixel(plot.left + plot.Width() / 2, plot.top + 3) & 0xFFFFFF, 0xFFFFFFu);
        int text = 0;
        const KxRect& strip = layout.strip[static_cast<size_t>(k)];
        for (int y = strip.top; y < strip.bottom; ++y)
            for (int x = strip.left; x < strip.left + 47; ++x)
                text += qGray(frame->image.pixel(x, y)) < 0x80 ? 1 : 0;
        EXPECT_GT(text, 0) << "no scale labels";
    }
    // The first scans come: they are drawn as ever.
    for (int i = 0; block.m_nDrawnScans.load() < 200 && i < 20000; i += 10) {
        AppendScans(block, 2, i, i + 10, 1.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GE(block.m_nDrawnScans.load(), 200);
    live.Stop();
    frame = live.TakeFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_NEAR(frame->afValue[0], 1.0, 0.002);
}

// Four channels recorded, then sixteen: what lies between the sixteen strips
// was inside a plot of the four, and must not show it in any of the frames.
TEST(LiveDisplayThreads, ANewLayoutClearsWhatItsStripsDoNotCover)
{
    const int W = 640, H = 480;
    auto layoutOf = [&](int channels) {
        int b[16];
        KxEqualStrips(b, channels);
        return KxComputeChartLayout(W, H, false, b, channels);
    };
    CBlock four, sixteen;
    PrepareBlock(four, 4, 1000);
    PrepareBlock(sixteen, 16, 1000);
    CLiveDisplay live;
    auto record = [&](CBlock& block, int channels) {
        live.SetLayout(W, H, layoutOf(channels), channels);
        CLiveSetup setup;
        setup.pBlock = &block;
        setup.nRate = 1000;
        setup.nPoints = 1000;
        setup.nChannels = channels;
        live.Start(setup);
        // Nothing of an earlier session is shown before this one's first frame.
        EXPECT_EQ(live.CurrentFrame(), nullptr);
        const long long before = live.FramesDrawn();
        for (int i = 0; live.FramesDrawn() < before + 6 && i < 400000; i += 10) {
            AppendScans(block, channels, i, i + 10, 1.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_GE(live.FramesDrawn(), before + 6);
    };
    record(four, 4);
    live.Stop();

    // A row between two of the sixteen plots, inside the first of the four.
    const KxChartLayout l16 = layoutOf(16);
    const KxRect gap {KxLivePlotRect(l16.strip[0]).left, KxLivePlotRect(l16.strip[0]).bottom,
        KxLivePlotRect(l16.strip[0]).right, KxLivePlotRect(l16.strip[1]).top};
    const KxRect plot4 = KxLivePlotRect(layoutOf(4).strip[0]);
    ASSERT_LT(gap.top, gap.bottom);
    ASSERT_TRUE(plot4.top < gap.top && gap.bottom < plot4.bottom);

    std::set<const uchar*> seen;
    std::atomic<bool> stop {false};
    live.SetLayout(W, H, l16, 16);
    CLiveSetup setup;
    setup.pBlock = &sixteen;
    setup.nRate = 1000;
    setup.nPoints = 1000;
    setup.nChannels = 16;
    live.Start(setup);
    EXPECT_EQ(live.CurrentFrame(), nullptr);
    std::thread writer([&] {
        for (int i = 0; !stop.load(); i += 10) {
            AppendScans(sixteen, 16, i, i + 10, 1.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Every one of the three frame images, as it comes round.
    EXPECT_TRUE(WaitFor([&] {
        const CLiveFrame* f = live.TakeFrame();
        if (!f)
            return false;
        int stale = 0;
        for (int y = gap.top; y < gap.bottom; ++y)
            for (int x = gap.left + 5; x < gap.right; x += 37)
                stale += (f->image.pixel(x, y) & 0xFFFFFF) != 0xF0F0F0u ? 1 : 0;
        EXPECT_EQ(stale, 0) << "frame " << f->nSerial;
        seen.insert(f->image.constBits());
        return seen.size() >= 3;
    }));
    stop = true;
    writer.join();
    live.Stop();
}

// A mark added live starts at the right edge of each plot and moves left:
// no frame keeps a black column beside the plots.
TEST(LiveDisplayThreads, ALiveMarkLeavesNoLineBesideThePlots)
{
    const int W = 640, H = 480, P = 1000;
    int b[16];
    KxEqualStrips(b, 2);
    const KxChartLayout layout = KxComputeChartLayout(W, H, false, b, 2);
    CBlock block;
    PrepareBlock(block, 2, 1000);
    CLiveDisplay live;
    live.SetLayout(W, H, layout, 2);
    CLiveSetup setup;
    setup.pBlock = &block;
    setup.nRate = 1000;
    setup.nPoints = P;
    setup.nChannels = 2;
    live.SetLiveMark(P);
    live.Start(setup);
    std::atomic<bool> stop {false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); i += 10) {
            AppendScans(block, 2, i, i + 10, 1.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const KxRect plot = KxLivePlotRect(layout.strip[0]);
    std::set<const uchar*> seen;
    EXPECT_TRUE(WaitFor([&] {
        const CLiveFrame* f = live.TakeFrame();
        if (!f || live.LiveMark() > P / 2)
            return false;
        int black = 0;
        for (int y = plot.top; y < plot.bottom; ++y)
            black += (f->image.pixel(plot.right, y) & 0xFFFFFF) == 0 ? 1 : 0;
        EXPECT_EQ(black, 0) << "frame " << f->nSerial;
        seen.insert(f->image.constBits());
        return seen.size() >= 3;
    }));
    stop = true;
    writer.join();
    live.Stop();
}

// Each frame starts from the picture before it and draws only the columns
// that scrolled in: every plot must still be the whole drawing of its values.
TEST(LiveDisplayThreads, AKeptPictureIsTheWholeDrawingOfItsValues)
{
    const int W = 640, H = 480, P = 2000, channels = 2;
    int b[16];
    KxEqualStrips(b, channels);
    const KxChartLayout layout = KxComputeChartLayout(W, H, false, b, channels);
    CBlock block;
    PrepareBlock(block, channels, 1000);
    CLiveDisplay live;
    live.SetLayout(W, H, layout, channels);
    CLiveSetup setup;
    setup.pBlock = &block;
    setup.nRate = 1000;
    setup.nPoints = P;
    setup.nChannels = channels;
    setup.aColor[0] = 0x800000;
    setup.aColor[1] = 0x008000;
    live.Start(setup);
    std::atomic<bool> stop {false};
    std::atomic<int> written {0};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); i += 7) {
            for (int j = i; j < i + 7; ++j)
                for (int k = 0; k < channels; ++k)
                    block.GetChannel(k).AppendLive(Counts(std::sin(j * 0.01 * (k + 1)) * 3 + ((j * 31) % 11) / 20.0));
            block.m_nStoredScans.store(i + 7, std::memory_order_release);
            written = i + 7;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    struct Seen {
        QImage image;
        CLiveFrame::Strip strip[channels];
    };
    std::vector<Seen> frames;
    EXPECT_TRUE(WaitFor([&] {
        if (const CLiveFrame* f = live.TakeFrame())
            frames.push_back({f->image.copy(), {f->aStrip[0], f->aStrip[1]}});
        return frames.size() >= 12 && written.load() > 2 * P;
    }));
    stop = true;
    writer.join();
    live.Stop();
    ASSERT_EQ(live.ScansSkipped(), 0);

    DisplaySettings display = setup.display;
    display.m_bLive = 1;
    const int stored = block.m_nStoredScans.load();
    std::vector<std::vector<float>> values(channels, std::vector<float>(static_cast<size_t>(stored)));
    for (int k = 0; k < channels; ++k)
        block.GetData(k, values[static_cast<size_t>(k)].data(), stored, 0, display, stored);
    int compared = 0;
    for (const Seen& f : frames) {
        for (int k = 0; k < channels; ++k) {
            const CLiveFrame::Strip& s = f.strip[k];
            ASSERT_GE(s.nTotal, 0);
            ASSERT_LE(s.nTotal, stored);
            // The trace of that frame: its last P values, zeros before the first.
            std::vector<float> trace(static_cast<size_t>(P), 0.0f);
            for (long long i = std::max(0LL, s.nTotal - P); i < s.nTotal; ++i)
                trace[static_cast<size_t>(i - (s.nTotal - P))] = values[static_cast<size_t>(k)][static_cast<size_t>(i)];
            std::vector<KxSpan> spans;
            KxLiveSpans(trace.data(), P, s.plot, s.max, s.min, spans, s.nTotal);
            std::vector<uint32_t> pixels(static_cast<size_t>(f.image.width() * f.image.height()), 0);
            KxPixelSurface surface {pixels.data(), f.image.width(), f.image.height(), f.image.width()};
            KxComposeSpansOn(surface, 0xFFFFFFFFu, {s.plot.left, s.plot.top, s.plot.right, s.plot.bottom}, spans,
                KxPixelOf(setup.aColor[k]));
            int differ = 0;
            for (int y = s.plot.top; y < s.plot.bottom; ++y)
                for (int x = s.plot.left; x < s.plot.right; ++x)
                    differ += (f.image.pixel(x, y) & 0xFFFFFFu)
                        != (pixels[static_cast<size_t>(y * f.image.width() + x)] & 0xFFFFFFu);
            EXPECT_EQ(differ, 0) << "strip " << k << " at " << s.nTotal << " values";
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

// On a screen of two device pixels per pixel the live picture is drawn at
// the screen's resolution: a flat trace is one device row thin, not a
// logical pixel scaled up to two rows; both ways of drawing a trace.
TEST(LiveDisplayThreads, TracesAreDrawnAtTheDevicePixelRatio)
{
    const int W = 320, H = 240;
    int b[16];
    KxEqualStrips(b, 1);
    const KxChartLayout layout = KxComputeChartLayout(W, H, false, b, 1);
    for (int points : {200, 4000}) { // polyline, and spans of dense columns
        SCOPED_TRACE(points);
        CBlock block;
        PrepareBlock(block, 1, 1000);
        CLiveDisplay live;
        live.SetLayout(W, H, layout, 1);
        CLiveSetup setup;
        setup.pBlock = &block;
        setup.nRate = 1000;
        setup.nPoints = points;
        setup.nChannels = 1;
        setup.aColor[0] = 0x0000FF; // red
        setup.dDevicePixelRatio = 2.0;
        live.Start(setup);
        std::atomic<bool> stop {false};
        std::thread writer([&] {
            for (int i = 0; !stop.load(); i += 10) {
                AppendScans(block, 1, i, i + 10, 1.0);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        const CLiveFrame* frame = nullptr;
        EXPECT_TRUE(WaitFor([&] {
            const CLiveFrame* f = live.TakeFrame();
            if (f && block.m_nDrawnScans.load() > points + 20)
                frame = f;
            return frame != nullptr;
        }));
        stop = true;
        writer.join();
        live.Stop();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->image.size(), QSize(2 * W, 2 * H));
        EXPECT_EQ(frame->image.devicePixelRatio(), 2.0);
        const KxRect plot = KxLivePlotRect(layout.strip[0]);
        const int x = 2 * (plot.left + plot.right) / 2; // the middle column, in device pixels
        int rows = 0;
        for (int y = 2 * plot.top; y < 2 * plot.bottom; ++y)
            rows += (frame->image.pixel(x, y) & 0xFFFFFF) == 0xFF0000 ? 1 : 0;
        EXPECT_EQ(rows, 1);
    }
}

// Through the view: the read-outs follow the frames, an autoscale request
// reaches the document's limits, a live mark moves left with the data.
TEST_F(ChartViewTest, LiveDisplayFeedsReadoutsAutoscaleAndMarks)
{
    FillDocument(doc, 2, {{1000, 10, [](int, int) { return 0.0; }}});
    Paint();
    CBlock& block = doc.m_blocks[0];
    PrepareBlock(block, 2, 1000);
    view->HideDisplayControls();
    view->StartLiveDisplay(&block, 1000, 1000);
    ASSERT_TRUE(view->IsAcquiring());

    std::atomic<bool> stop {false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); i += 10) {
            AppendScans(block, 2, i, i + 10, 1.5);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->ValueLabel(0)->text() == " 1.500"; }, 20000));
    EXPECT_EQ(view->ValueLabel(1)->text(), "-1.500");
    // Once the trace holds only the signal (it starts as a screen of zeros):
    EXPECT_TRUE(QTest::qWaitFor([&] { return block.m_nDrawnScans.load() > 1300; }, 20000));
    // ... and the view shows a frame drawn since.
    const long long drawn = view->LiveDisplay().FramesDrawn();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const CLiveFrame* f = view->LiveDisplay().CurrentFrame();
            return f && f->nSerial > drawn;
        },
        20000));
    // The live pictures show, not the graphs: the trace of channel 1 in its colour.
    Paint();
    EXPECT_FALSE(view->Graph(0)->isVisible());
    QImage shown = view->grab().toImage();
    KxRect plot = KxLivePlotRect(view->Layout().strip[0]);
    auto tracedAt = [&](double volts) { // columns with channel 1's colour near the level
        int y = plot.top + static_cast<int>((5.0 - volts) * plot.Height() / 10.0);
        int n = 0;
        for (int x = plot.left; x < plot.right; ++x)
            for (int dy = -1; dy <= 1; ++dy)
                if ((shown.pixel(x, y + dy) & 0xFFFFFF) == 0x000080) { // 0x800000 as 0xBBGGRR
                    ++n;
                    break;
                }
        return n;
    };
    EXPECT_GT(tracedAt(1.5), plot.Width() / 2);
    EXPECT_LT(tracedAt(0.0), 10);

    view->SetLiveAutoscale(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return doc.m_display.m_afDisplayMax[0] < 4.0f; }, 20000));
    EXPECT_NEAR(doc.m_display.m_afDisplayMax[0], 1.6, 0.002); // the 0.2 V minimum span around 1.5 V
    EXPECT_NEAR(doc.m_display.m_afDisplayMin[0], 1.4, 0.002);
    EXPECT_EQ(view->GetLiveAutoscale(), -1);

    view->SetLiveMarkPosition(1000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->LiveDisplay().LiveMark() < 990; }, 20000));
    EXPECT_NE(view->TimeReadout()->text(), "0:0:0.000");
    stop = true;
    writer.join();
    view->StopLiveDisplay();
    view->ShowDisplayControls();
    EXPECT_FALSE(view->IsAcquiring());
}

// A mark made late in one session still had its line on screen at the STOP;
// the next session starts without it.
TEST_F(ChartViewTest, ANewSessionStartsWithoutTheLastSessionsLiveMark)
{
    FillDocument(doc, 2, {{1000, 10, [](int, int) { return 0.0; }}});
    Paint();
    CBlock& block = doc.m_blocks[0];
    PrepareBlock(block, 2, 1000);
    view->HideDisplayControls();
    CViewSessionLink link(*view);
    link.StartLiveDisplay(block, 1000, 1000);
    view->SetLiveMarkPosition(800);
    view->StopLiveDisplay();
    ASSERT_EQ(view->LiveDisplay().LiveMark(), 800);

    link.StartLiveDisplay(block, 1000, 1000);
    EXPECT_EQ(view->LiveDisplay().LiveMark(), 0);
    view->StopLiveDisplay();
    view->ShowDisplayControls();
}

// A third strip that the unit does not deliver (the session reads two
// channels): its read-out stays without a number while the others follow.
TEST_F(ChartViewTest, LiveReadoutsOfAStripTheUnitDoesNotDeliverShowNoNumber)
{
    FillDocument(doc, 3, {{1000, 10, [](int, int) { return 0.0; }}});
    Paint();
    CBlock& block = doc.m_blocks[0];
    PrepareBlock(block, 3, 1000);
    view->HideDisplayControls();
    view->StartLiveDisplay(&block, 1000, 1000);
    std::atomic<bool> stop {false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); i += 10) {
            AppendScans(block, 2, i, i + 10, 1.5);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->ValueLabel(1)->text() == "-1.500"; }, 20000));
    EXPECT_EQ(view->ValueLabel(2)->text(), "");
    stop = true;
    writer.join();
    view->StopLiveDisplay();
    view->ShowDisplayControls();
}
