// The strips of a recorded channel are drawn from its stored counts, the
// others from values; either way the pictures, and every reading of the
// graphs' values, must be those of the calibrated values the signal read
// gives. Each case draws a window, then hands the same graphs those values
// and draws again: the two pictures must be the same pixels.
#include "ChartViewFixture.h"

#include "chart/KxChartWindow.h"
#include "chart/ui/CGraph.h"

#include <QImage>

#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace kxchart;

namespace {
// A slow sine with noise, through most of the converter range, touching
// -5 V (count 0) now and then.
double Noisy(int k, int i)
{
    uint32_t h = static_cast<uint32_t>(i) * 2654435761u + static_cast<uint32_t>(k) * 40503u;
    h ^= h >> 13;
    double v = 3.5 * std::sin(i * 0.0021 * (k + 1)) + static_cast<double>(h % 1000) / 1000.0 - 0.5;
    return i % 997 == 0 ? -5.0 : v;
}

struct PictureCase {
    const char* name;
    int channels;
    std::vector<BlockSpec> blocks;
    float displayTime;
    double left;
    // Calibrations, functions, shorter channels.
    std::function<void(CKymaDoc&)> setup;
    // Channels expected to be handed over as counts.
    std::vector<bool> counts;
};

void Inverted(CKymaDoc& doc)
{
    CBlock& b = doc.m_blocks[0];
    b.GetChannel(0).SetUnitsLine(-2.0f, 1.0f, "mmHg"); // falling: the column ends swap
    b.GetChannel(1).SetUnitsLine(-0.5f, 0.25f, "l/s");
    b.GetChannel(2).SetUnitsLine(0.0f, 1.5f, "flat");
}

void Functions(CKymaDoc& doc)
{
    doc.m_display.m_anFunction[1] = 12; // derivative of channel 0
    doc.m_display.m_anSourceChannel[1] = 0;
    doc.m_display.m_anFunction[2] = 10; // integral of channel 1
    doc.m_display.m_anSourceChannel[2] = 1;
    doc.m_display.m_afDisplayMax[1] = 200;
    doc.m_display.m_afDisplayMin[1] = -200;
}

void ShortAndBroken(CKymaDoc& doc)
{
    CBlock& b = doc.m_blocks[0];
    b.GetChannel(1).SetSize(20000); // ends inside the window: zeros after
    b.GetChannel(2).m_fScale = INFINITY; // count 0 is NaN, a gap; others clip
}

const PictureCase kCases[] = {
    {"dense window", 3, {{1000, 60000, Noisy}}, 20.0f, 10.0, nullptr, {true, true, true}},
    {"inverted calibrations", 3, {{1000, 60000, Noisy}}, 20.0f, 10.0, Inverted, {true, true, true}},
    {"sparse window", 3, {{1000, 60000, Noisy}}, 0.5f, 3.0, Inverted, {true, true, true}},
    {"about two samples a column", 2, {{1000, 60000, Noisy}}, 1.85f, 7.0, Inverted, {true, true}},
    {"function channels", 3, {{1000, 60000, Noisy}}, 20.0f, 5.0, Functions, {true, false, false}},
    {"short channel and NaN", 3, {{1000, 60000, Noisy}}, 20.0f, 10.0, ShortAndBroken, {true, false, false}},
    {"two blocks", 2, {{1000, 8000, Noisy}, {500, 8000, Noisy}}, 10.0f, 2.0, Inverted, {false, false}},
};

void PrintTo(const PictureCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChartPictureTest : public ChartViewTest, public ::testing::WithParamInterface<PictureCase> { };

int PixelsOf(const QImage& image, KxColorRef color)
{
    const QRgb want = qRgb(KxRedOf(color), KxGreenOf(color), KxBlueOf(color));
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == want;
    return n;
}
} // namespace

TEST_P(ChartPictureTest, StripsAreThePicturesOfTheirValues)
{
    const PictureCase& c = GetParam();
    FillDocument(doc, c.channels, c.blocks);
    if (c.setup)
        c.setup(doc);
    doc.m_fDisplayTime = c.displayTime;
    Paint();
    view->SetLeftEdge(c.left);
    view->RefreshDisplay(1);
    Paint();

    // The values the signal read gives for a window inside one block.
    std::vector<KxBlockExtent> extents;
    for (CBlock& b : doc.m_blocks)
        extents.push_back({b.GetRate(), b.m_channels[0].GetSampleCount(), b.GetStartTime()});
    const KxWindowPlan plan = KxPlanWindow(extents, view->LeftEdge(), c.displayTime);

    for (int k = 0; k < c.channels; ++k) {
        SCOPED_TRACE(testing::Message() << c.name << ", channel " << k);
        CGraph* g = view->Graph(k);
        CGraphPlot& plot = g->Model().Plots().Item(1);
        EXPECT_EQ(plot.CountData() != nullptr, c.counts[static_cast<size_t>(k)]);
        const std::vector<float> shown = plot.YData();
        ASSERT_EQ(static_cast<int>(shown.size()), plan.values);
        if (!plan.multiBlock) {
            std::vector<float> read(shown.size());
            DisplaySettings display = doc.m_display;
            doc.m_blocks[static_cast<size_t>(plan.firstBlock)].GetData(
                k, read.data(), plan.values, plan.startSample, display, plan.values);
            EXPECT_EQ(std::memcmp(read.data(), shown.data(), read.size() * sizeof(float)), 0);
        }
        CGraphCursor& cursor = g->Cursors().Item(1);
        cursor.SetXPosition(plan.values / 3);
        const double readOut = cursor.GetYPosition();
        double lo = 0, hi = 0, lo2 = 0, hi2 = 0;
        const bool ranged = plot.GetYRange(lo, hi);

        const QImage fromTheWindow = g->ControlImage();
        g->PlotY(shown.data(), static_cast<int>(shown.size()));
        const QImage fromValues = g->ControlImage();
        EXPECT_TRUE(fromTheWindow == fromValues) << "the pictures differ";
        // Infinite values lie off the strip; every other curve shows.
        if (c.counts[static_cast<size_t>(k)]) {
            EXPECT_GT(PixelsOf(fromValues, plot.GetLineColor()), 0) << "no curve was drawn";
        }
        const double readAgain = cursor.GetYPosition();
        EXPECT_TRUE(readAgain == readOut || (std::isnan(readOut) && std::isnan(readAgain)));
        EXPECT_EQ(plot.GetYRange(lo2, hi2), ranged);
        EXPECT_EQ(lo2, lo);
        EXPECT_EQ(hi2, hi);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, ChartPictureTest, ::testing::ValuesIn(kCases),
    [](const testing::TestParamInfo<PictureCase>& info) {
        std::string s = info.param.name;
        for (char& ch : s)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return s;
    });
