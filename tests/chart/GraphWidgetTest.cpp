#include "chart/ui/CGraph.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
QRgb Rgb(KxColorRef c)
{
    return qRgb(KxRedOf(c), KxGreenOf(c), KxBlueOf(c));
}

// Columns of the plot area where the image holds the colour.
int ColumnsWith(const QImage& image, const QRect& area, QRgb color)
{
    // Each column counts once, however many of its pixels match, because the inner loop stops at
    // the first hit. QRect's right and bottom are inclusive, hence the <= in both loops. The mask
    // drops the alpha byte, so only red, green and blue are compared.
    int n = 0;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if ((image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF)) {
                ++n;
                break;
            }
    return n;
}

// GoogleTest builds a new fixture for every test, so ranges, colours and cursors set in one test
// do not reach the next.
struct GraphFixture : ::testing::Test {
    CGraph graph;
    void SetUp() override
    {
        graph.resize(400, 120);
        graph.Axes(2).SetMinMax(-1, 1);
        graph.Axes(1).SetLabelsVisible(false);
    }
};
} // namespace

// An idle graph lets its layers go: drawn again they show the same, and new
// curves drawn afterwards show exactly what a graph that kept its layers
// shows, dense or sparse.
TEST_F(GraphFixture, ReleasedLayersChangeNoPicture)
{
    auto wave = [](int n, double f) {
        std::vector<float> y(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            y[static_cast<size_t>(i)] = static_cast<float>(0.8 * std::sin(i * f / n));
        return y;
    };
    CGraph kept;
    kept.resize(graph.size());
    // A background that shows: its own colour, a grid, Y labels.
    for (CGraph* g : {&graph, &kept}) {
        g->Axes(2).SetMinMax(-1, 1);
        g->Axes(2).SetMajorGrid(true);
        g->Axes(1).SetLabelsVisible(false);
        g->Axes(1).SetMinMax(0, 99999);
        g->Model().SetPlotAreaColor(0x204060);
    }
    const std::vector<float> first = wave(100000, 20.0);
    for (CGraph* g : {&graph, &kept})
        g->PlotY(first.data(), 100000);
    const QImage shown = graph.ControlImage();
    EXPECT_EQ(kept.ControlImage(), shown);
    graph.ReleaseLayers();
    EXPECT_EQ(graph.ControlImage(), shown);
    // New data alone (which otherwise redraws only the columns it changed),
    // then new data on a new X range (as a new window brings).
    for (int n : {100000, 150}) {
        const std::vector<float> next = wave(n, 7.0);
        for (CGraph* g : {&graph, &kept}) {
            if (n != 100000)
                g->Axes(1).SetMinMax(0, n - 1);
            g->PlotY(next.data(), n);
        }
        EXPECT_EQ(graph.ControlImage(), kept.ControlImage()) << n << " samples";
        graph.ReleaseLayers();
    }
}

// A dense curve (far more samples than columns) and a sparse one must both
// reach every column of the plot area: no gaps from the span drawing.
TEST_F(GraphFixture, DenseAndSparseCurvesCoverEveryColumn)
{
    // The widget is 400 pixels wide, so 100000 samples put at least 250 on each column, while 150
    // leave columns that only the joining line can fill. The 0.8 amplitude keeps the curve inside
    // the Y range; a clipped stretch would look like a gap.
    for (int n : {100000, 150}) {
        std::vector<float> y(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            y[static_cast<size_t>(i)] = static_cast<float>(0.8 * std::sin(i * 20.0 / n));
        graph.Plots().Item(1).SetLineColor(0x800000);
        // Sample indices run from 0 to n - 1, so this range puts the first and last samples on the
        // two edges of the plot area.
        graph.Axes(1).SetMinMax(0, n - 1);
        graph.PlotY(y.data(), n);
        QImage image = graph.ControlImage();
        QRect area = graph.PlotArea();
        EXPECT_GE(ColumnsWith(image, area, Rgb(0x800000)), area.width() - 1) << n << " samples";
    }
}

// A graph keeps what it found in a dense curve's samples for its next
// frames; after each change it must still draw exactly what a new graph
// given the same state draws: new data of the same length (stored where the
// old lay), another Y range, another X range, another size.
TEST_F(GraphFixture, RedrawsAfterEachChangeAsANewGraphDraws)
{
    const int n = 50000;
    std::vector<float> y(static_cast<size_t>(n));
    auto fill = [&](double phase) {
        for (int i = 0; i < n; ++i)
            y[static_cast<size_t>(i)] = static_cast<float>(0.8 * std::sin(i * 30.0 / n + phase));
    };
    fill(0);
    graph.Axes(1).SetMinMax(0, n - 1);
    graph.PlotY(y.data(), n);
    // The image is thrown away on purpose: drawing once makes the graph keep its findings for the
    // old data. Without this frame the first comparison would have nothing stale to catch.
    graph.ControlImage();
    // Kept only to compare addresses later; it is not read through.
    const float* stored = graph.Plots().Item(1).YData().data();
    // Builds a second graph with the fixture's size, label setting and limits, then compares every
    // pixel. It plots y as it stands at the call, so y must match what graph was last given.
    // Drawing graph here also renews what it keeps, so each later change is tested against the
    // frame before it.
    auto same = [&](const char* what) {
        CGraph fresh;
        fresh.resize(graph.size());
        fresh.Axes(1).SetLabelsVisible(false);
        fresh.Axes(1).SetMinMax(graph.Axes(1).GetMinimum(), graph.Axes(1).GetMaximum());
        fresh.Axes(2).SetMinMax(graph.Axes(2).GetMinimum(), graph.Axes(2).GetMaximum());
        fresh.PlotY(y.data(), n);
        EXPECT_TRUE(graph.ControlImage() == fresh.ControlImage()) << what;
    };
    fill(1.0);
    graph.PlotY(y.data(), n);
    ASSERT_EQ(graph.Plots().Item(1).YData().data(), stored); // the case that matters
    same("new data");
    // From here the data stays the same and only the view changes. The changes add up, so the size
    // check still runs with the narrowed X range.
    graph.Axes(2).SetMinMax(-0.5, 1.5);
    same("Y range");
    graph.Axes(1).SetMinMax(1000, 30000);
    same("X range");
    graph.resize(300, 90);
    same("size");
}

// A curve lifted by its plot's offset draws as the same curve with the lift
// in its data, dense or sparse, also when the lift changes after a frame
// (the graph then reuses what it found in the samples).
TEST_F(GraphFixture, ALiftedCurveDrawsAsItsLiftedData)
{
    graph.Axes(2).SetMinMax(0, 3);
    for (int n : {40000, 120}) {
        std::vector<float> y(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            y[static_cast<size_t>(i)] = static_cast<float>(0.5 + 0.4 * std::sin(i * 25.0 / n));
        graph.Axes(1).SetMinMax(0, n - 1);
        graph.PlotY(y.data(), n);
        graph.Plots().Item(1).SetYOffset(0.0);
        graph.ControlImage();
        for (double lift : {2.0, 1.0}) {
            graph.Plots().Item(1).SetYOffset(lift);
            CGraph fresh;
            fresh.resize(graph.size());
            fresh.Axes(1).SetLabelsVisible(false);
            fresh.Axes(1).SetMinMax(0, n - 1);
            fresh.Axes(2).SetMinMax(0, 3);
            std::vector<float> lifted(y);
            for (float& v : lifted)
                v += static_cast<float>(lift);
            fresh.PlotY(lifted.data(), n);
            EXPECT_TRUE(graph.ControlImage() == fresh.ControlImage()) << n << " samples, lift " << lift;
            EXPECT_NEAR(graph.Plots().Item(1).ValueAt(n / 2), lifted[static_cast<size_t>(n / 2)], 1e-6);
        }
    }
}

TEST_F(GraphFixture, CursorsDrawUnlessParkedOrHidden)
{
    std::vector<float> y(1000, 0.0f);
    graph.Axes(1).SetMinMax(0, 999);
    graph.PlotY(y.data(), 1000);
    CGraphCursor& c = graph.Cursors().Add();
    c.SetColor(0x00FF00);
    c.SetXPosition(500);
    QRect area = graph.PlotArea();
    EXPECT_EQ(ColumnsWith(graph.ControlImage(), area, Rgb(0x00FF00)), 1);
    // Position 0 is also the left end of the axis. With the hide switch still off, a cursor there
    // is drawn like any other.
    c.SetXPosition(0);
    EXPECT_EQ(ColumnsWith(graph.ControlImage(), area, Rgb(0x00FF00)), 1);
    graph.SetHideParkedCursors(true);
    EXPECT_EQ(ColumnsWith(graph.ControlImage(), area, Rgb(0x00FF00)), 0);
    // Moving away from 0 means the parked rule no longer hides the cursor, so the zero count below
    // must come from SetVisible.
    c.SetXPosition(250);
    c.SetVisible(false);
    EXPECT_EQ(ColumnsWith(graph.ControlImage(), area, Rgb(0x00FF00)), 0);
}

TEST_F(GraphFixture, GridFollowsItsSwitchAndColour)
{
    graph.Axes(1).SetMinMax(0, 100);
    graph.Axes(1).SetMajorGridColor(0x0000FF);
    graph.Axes(2).SetMajorGridColor(0x0000FF);
    QRect area = graph.PlotArea();
    // A colour alone must not bring the grid up; both switches are still off here.
    EXPECT_EQ(ColumnsWith(graph.ControlImage(), area, Rgb(0x0000FF)), 0);
    graph.Axes(1).SetMajorGrid(true);
    graph.Axes(2).SetMajorGrid(true);
    int withGrid = ColumnsWith(graph.ControlImage(), area, Rgb(0x0000FF));
    EXPECT_GT(withGrid, area.width() / 2); // the horizontal lines cross every column
    graph.SetBackColor(0x00FFFF);
    EXPECT_EQ(graph.ControlImage().pixel(1, 1) & 0xFFFFFF, Rgb(0x00FFFF) & 0xFFFFFF);
}

// Dragging an enabled cursor reports every move, snapped to the plot's
// points, and once more on release; a disabled cursor cannot be grabbed.
TEST_F(GraphFixture, DraggingReportsSnappedPositions)
{
    graph.Axes(1).SetMinMax(0, 99);
    std::vector<float> y(100);
    for (int i = 0; i < 100; ++i)
        y[static_cast<size_t>(i)] = i / 100.0f;
    graph.PlotY(y.data(), 100);
    CGraphCursor& c = graph.Cursors().Add();
    c.SetSnapPlot(1);
    c.SetXPosition(10);
    CGraphCursor& fixed = graph.Cursors().Add();
    fixed.SetEnabled(false);
    fixed.SetXPosition(80);

    // Holds copies, because the signal passes its arguments by reference and they are needed after
    // the handler returns.
    struct Event {
        int index;
        double x, y;
        bool tracking;
    };
    std::vector<Event> seen;
    QObject::connect(&graph, &CGraph::CursorChange, [&](int& index, double& x, double& y, bool& tracking) {
        seen.push_back({index, x, y, tracking});
    });
    graph.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&graph));
    // Pixel positions are asked for once the window is exposed, so they match the size it really
    // has. The target 40.3 lies between two samples, so a report of exactly 40 shows that snapping
    // took place.
    int from = graph.XPixelOf(10);
    int to = graph.XPixelOf(40.3);
    QTest::mousePress(&graph, Qt::LeftButton, {}, QPoint(from, 50));
    // In Qt a move names no button as its cause but lists those held down, and the held left
    // button is what marks this as a drag. sendEvent delivers it before returning, so it is
    // handled before the release.
    QMouseEvent move(QEvent::MouseMove, QPointF(to, 50), graph.mapToGlobal(QPointF(to, 50)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&graph, &move);
    QTest::mouseRelease(&graph, Qt::LeftButton, {}, QPoint(to, 50));
    // One report comes from the move and one from the release; the press alone sends none. The
    // tracking flag tells them apart, true while dragging and false at the end.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].index, 1);
    EXPECT_EQ(seen[0].x, 40);
    EXPECT_FLOAT_EQ(static_cast<float>(seen[0].y), 0.40f);
    EXPECT_TRUE(seen[0].tracking);
    EXPECT_FALSE(seen[1].tracking);
    EXPECT_EQ(c.GetXPosition(), 40);

    seen.clear();
    // The snapping cursor now stands at 40, far from this press at 80, so it is not picked up in
    // place of the disabled one.
    int at = graph.XPixelOf(80);
    QTest::mousePress(&graph, Qt::LeftButton, {}, QPoint(at, 50));
    QTest::mouseRelease(&graph, Qt::LeftButton, {}, QPoint(at + 30, 50));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(fixed.GetXPosition(), 80);
}

TEST_F(GraphFixture, KeyDownCarriesKeyAndShiftBits)
{
    std::vector<std::pair<int, int>> keys;
    QObject::connect(&graph, &CGraph::KeyDown, [&](int& key, int& shift) {
        if (key != Qt::Key_Shift && key != Qt::Key_Control) // the modifier keys report themselves too
            keys.push_back({key, shift});
    });
    // Each click is a press and a release, yet adds one entry, so releases are not reported as
    // KeyDown. The second value is 0 with no modifier, 1 with Shift and 2 with Control.
    QTest::keyClick(&graph, Qt::Key_Left);
    QTest::keyClick(&graph, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&graph, Qt::Key_Right, Qt::ControlModifier);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0], std::make_pair(static_cast<int>(Qt::Key_Left), 0));
    EXPECT_EQ(keys[1], std::make_pair(static_cast<int>(Qt::Key_Right), 1));
    EXPECT_EQ(keys[2], std::make_pair(static_cast<int>(Qt::Key_Right), 2));
}

TEST_F(GraphFixture, ClearDataLeavesAnEmptyPlotArea)
{
    std::vector<float> y(500, 0.5f);
    graph.Plots().Item(1).SetLineColor(0x0000FF);
    graph.Axes(1).SetMinMax(0, 499);
    graph.PlotY(y.data(), 500);
    QRect area = graph.PlotArea();
    // Shows that the curve was there to begin with; otherwise the zero count after ClearData would
    // prove nothing.
    EXPECT_GT(ColumnsWith(graph.ControlImage(), area, Rgb(0x0000FF)), 0);
    graph.ClearData();
    EXPECT_EQ(ColumnsWith(graph.ControlImage(), area, Rgb(0x0000FF)), 0);
    // Twice the widget's 400 by 120 in both directions, so the centre pixel read below corresponds
    // to the widget's own centre. The black fill makes a pixel that was not painted read as 0.
    QImage target(800, 240, QImage::Format_RGB32);
    target.fill(Qt::black);
    QPainter p(&target);
    graph.RenderControlImage(p, QRectF(0, 0, 800, 240));
    p.end();
    EXPECT_NE(target.pixel(400, 120) & 0xFFFFFF, 0u); // the white plot area, scaled up
}
