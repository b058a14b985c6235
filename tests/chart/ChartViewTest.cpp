#include "ChartViewFixture.h"
#include "base/KxCommandIds.h"

#include "base/KxLog.h"
#include "chart/KxChartFormat.h"
#include "chart/KxChartScroll.h"
#include "chart/ui/CClickLabel.h"
#include "chart/ui/CGraph.h"
#include "chart/ui/CSlide.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace kxchart;

namespace {
// Volts of a ramp of 10 mV per sample, and its stored value (counts of 1/819.2 V).
double Ramp(int, int i)
{
    return -4.0 + 0.01 * i;
}
double Stored(double volts)
{
    // Rounds through a whole count as the recording does: 2.0 V becomes count 5734 and comes back
    // as 1.99951 V, far outside the 1e-5 tolerance of the plain value. Counts stops at 65535, so a
    // Ramp levels off near 75 V from sample 7900 on, and the expected value levels off with it.
    return Counts(volts) * (10.0 / 8192.0) - 5.0;
}
constexpr double kCount = 10.0 / 8192.0;
} // namespace

TEST(ChartViewControls, EveryControlCarriesItsIdAndTemplateText)
{
    CKymaDoc doc;
    CKymaView view(doc);
    // Finds a control by its number as object name and returns its text. A missing control fails
    // the check but not the lookup, as casting a null pointer gives null and an empty text comes
    // back. Calls that ignore the result check only that the control exists.
    auto text = [&](int id) {
        QWidget* w = view.findChild<QWidget*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        if (auto* l = qobject_cast<QLabel*>(w))
            return l->text();
        if (auto* b = qobject_cast<QPushButton*>(w))
            return b->text();
        return QString();
    };
    for (int k = 0; k < 16; ++k) {
        EXPECT_NE(view.findChild<CGraph*>(QString::number(1049 + k)), nullptr);
        EXPECT_EQ(text(1301 + k), QString("Channel %1").arg(k + 1));
        EXPECT_EQ(text(1317 + k), "unit");
        EXPECT_EQ(text(1278 + k), "Value=");
        EXPECT_EQ(text(1002 + k), "AutoScale");
        EXPECT_EQ(text(32935 + k), "FullScale");
        text(1336 + k);
    }
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(text(1296 + j), QString("0:0%1").arg(j));
    for (int s = 0; s < 50; ++s)
        text(1070 + s);
    EXPECT_EQ(text(1277), "Time = ");
    EXPECT_EQ(text(1021), "Mark");
    EXPECT_EQ(text(1276), "START");
    for (int id : {1045, 1043, 1120})
        text(id);
    EXPECT_NE(view.findChild<CSlide*>("1067"), nullptr);
    EXPECT_NE(view.findChild<QScrollBar*>("1266"), nullptr);
    EXPECT_NE(view.findChild<QLineEdit*>("1333"), nullptr);
}

TEST_F(ChartViewTest, NewRecordingFillsTheStripsOfItsChannels)
{
    FillDocument(doc, 3, {{200, 4000, Ramp}});
    doc.m_fDisplayTime = 5;
    Paint();
    EXPECT_EQ(doc.m_bNewData, 0);
    ASSERT_EQ(view->ChannelCount(), 3);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(view->Graph(k)->isVisible(), k < 3) << k;
        EXPECT_EQ(view->TitleLabel(k)->isVisible(), k < 3) << k;
    }
    // Each strip fills its layout rectangle.
    const KxRect& s = view->Layout().strip[1];
    EXPECT_EQ(view->Graph(1)->geometry(), QRect(s.left, s.top, s.Width(), s.Height()));
    // The document still holds the strip bottoms of four channels (25/50/75);
    // three strips must fill the whole strip area all the same.
    EXPECT_EQ(view->Layout().strip[2].bottom, view->Layout().metrics.top + view->Layout().metrics.area);
    // The window's 1000 samples, as the calibrated signal.
    std::vector<float> row = Row(2);
    ASSERT_EQ(row.size(), 1000u);
    for (int i : {0, 1, 500, 999})
        EXPECT_NEAR(row[static_cast<size_t>(i)], Stored(Ramp(2, i)), 1e-5) << i;
    EXPECT_EQ(view->Graph(0)->Axes(1).GetMaximum(), 999);
    for (int j = 0; j < 5; ++j) {
        EXPECT_TRUE(view->TimeLabel(j)->isVisible());
        EXPECT_EQ(view->TimeLabel(j)->text().toStdString(), KxTimeText(j * 1.25, 0));
    }
    EXPECT_EQ(view->TitleLabel(0)->text(), "Pressure");
    EXPECT_EQ(view->UnitsLabel(0)->text(), "V");
    EXPECT_EQ(view->SpeedReadout()->text(), "200");
    EXPECT_EQ(view->DisplayTimeReadout()->text(), " 5.000s");
}

// The one-shot flags are applied at paint in their order: changed settings
// reset the view, rewrite the current settings file, apply the Y limits and
// put the slide pointers on the stored boundaries.
TEST_F(ChartViewTest, SettingsChangedAppliesLayoutLimitsAndTheSettingsFile)
{
    FillDocument(doc, 4, {{100, 3000, Ramp}});
    Paint();
    doc.m_display.m_anStripBottom[0] = 10;
    doc.m_display.m_anStripBottom[1] = 40;
    doc.m_display.m_anStripBottom[2] = 60;
    doc.m_display.m_anStripBottom[3] = 80;
    doc.m_display.m_anStripBottom[4] = 100;
    doc.m_display.m_afDisplayMax[1] = 2.5f;
    doc.m_display.m_afDisplayMin[1] = -0.5f;
    doc.m_display.m_anFunction[1] = 1;
    doc.m_blocks[0].GetChannel(1).SetFunctionUnits("bpm");
    // The fifth strip has no channel behind it in the block: it takes its place in the layout,
    // below a pointer at 80 %, but is titled as not used.
    doc.m_nChannels = 5; // one channel more than the block has
    doc.m_bSettingsChanged = 1;
    Paint();
    EXPECT_EQ(doc.m_bSettingsChanged, 0);
    EXPECT_EQ(doc.m_bApplySettings, 0);
    EXPECT_EQ(doc.m_bLayoutChanged, 0);
    EXPECT_TRUE(dir.Exists("cur_set.kxs"));
    EXPECT_EQ(view->Graph(1)->Axes(2).GetMinimum(), -0.5);
    EXPECT_EQ(view->Graph(1)->Axes(2).GetMaximum(), 2.5);
    EXPECT_FALSE(view->Graph(1)->Axes(2).GetAutoScale());
    EXPECT_EQ(view->UnitsLabel(1)->text(), "bpm");
    EXPECT_EQ(view->TitleLabel(4)->text(), "Not Used");
    const int expected[] = {10, 40, 60};
    for (int j = 1; j <= 3; ++j) {
        EXPECT_TRUE(view->Slide()->GetPointerVisible(j));
        EXPECT_EQ(view->Slide()->GetPointerValue(j), expected[j - 1]);
    }
    // Five strips have four boundaries to drag, so pointer 4 shows and pointer 5 does not.
    EXPECT_TRUE(view->Slide()->GetPointerVisible(4));
    EXPECT_FALSE(view->Slide()->GetPointerVisible(5));
    EXPECT_EQ(view->Layout().strip[0].Height(), 10 * 620 / 100);
    EXPECT_EQ(doc.GetTitle(), "untitled - None");
}

TEST_F(ChartViewTest, DisplayTimeReadoutFormats)
{
    FillDocument(doc, 1, {{1000, 20000, Ramp}});
    struct Case {
        float time;
        const char* text;
    } cases[] = {{0.05f, "    50ms"}, {0.1f, " 0.100s"}, {0.25f, " 0.250s"}, {12.5f, "12.500s"}};
    for (const Case& c : cases) {
        doc.m_fDisplayTime = c.time;
        view->update();
        Paint();
        EXPECT_EQ(view->DisplayTimeReadout()->text(), c.text) << c.time;
    }
}

TEST_F(ChartViewTest, ScrollingMovesTheWindowInUnitsOfTheRange)
{
    FillDocument(doc, 1, {{100, 10000, Ramp}}); // 100 s
    doc.m_fDisplayTime = 10;
    Paint();
    QScrollBar* sb = view->ScrollBar();
    EXPECT_EQ(sb->minimum(), 0);
    EXPECT_EQ(sb->maximum(), 32000);
    struct Step {
        QAbstractSlider::SliderAction action;
        double left;
    } steps[] = {
        {QAbstractSlider::SliderPageStepAdd, 10},
        {QAbstractSlider::SliderSingleStepAdd, 11},
        {QAbstractSlider::SliderSingleStepSub, 10},
        {QAbstractSlider::SliderToMaximum, 90},
        {QAbstractSlider::SliderPageStepAdd, 90},
        {QAbstractSlider::SliderPageStepSub, 80},
        {QAbstractSlider::SliderToMinimum, 0},
        {QAbstractSlider::SliderSingleStepSub, 0},
    };
    // Each step starts where the one before ended. A page is the 10 s window, a line is 1 s, and
    // the edge stays between 0 and 100 - 10 = 90 s, so paging on from 90 changes nothing.
    for (const Step& s : steps) {
        sb->triggerAction(s.action);
        EXPECT_NEAR(view->LeftEdge(), s.left, 1e-9) << s.action;
        EXPECT_EQ(sb->sliderPosition(), KxScrollPosition(s.left, 100, 10)) << s.action;
        EXPECT_NEAR(Row(0)[0], Stored(Ramp(0, static_cast<int>(std::lround(s.left * 100)))), 1e-5)
            << s.action;
    }
    // Dragging the thumb is followed when it is let go.
    sb->setSliderDown(true);
    sb->setSliderPosition(16000);
    EXPECT_EQ(view->LeftEdge(), 0);
    // Half of the 32000 units is half of the 90 s the window can move, so letting go lands on 45
    // s.
    sb->setSliderDown(false);
    EXPECT_NEAR(view->LeftEdge(), 45, 1e-9);
    // m_nLeftSample holds the left edge in whole seconds, not in samples.
    EXPECT_EQ(doc.m_nLeftSample, 45);
}

TEST_F(ChartViewTest, HalvingAndDoublingStopAtTenAndAHundredThousandSamples)
{
    FillDocument(doc, 1, {{1000, 200000, [](int, int i) { return std::sin(i * 0.01); }}}); // 200 s
    doc.m_fDisplayTime = 10;
    Paint();
    // Ten plain halvings of 10 s would give 0.0098 s, which is under ten samples at 1000 /s, so
    // twelve calls run into the limit of 0.01 s.
    for (int i = 0; i < 12; ++i) {
        view->OnCmdMsg(CKymaView::ID_DSPL_HALF, nullptr);
        Paint();
    }
    EXPECT_FLOAT_EQ(doc.m_fDisplayTime, 0.01f);
    EXPECT_EQ(Row(0).size(), 10u);
    // From 0.01 s, fourteen plain doublings would pass 100 s. The recording is 200 s long, so it
    // is the limit of 100000 samples that stops the zoom, not the end of the data.
    for (int i = 0; i < 16; ++i) {
        view->OnCmdMsg(CKymaView::ID_DSPL_X2, nullptr);
        Paint();
    }
    EXPECT_FLOAT_EQ(doc.m_fDisplayTime, 100.0f);
    EXPECT_EQ(Row(0).size(), 100000u);
    std::string log = dir.Read("ostrand.log");
    EXPECT_NE(log.find("Entering OnDsplHalf\n"), std::string::npos);
    EXPECT_NE(log.find("Entering OnDSPLx2\n"), std::string::npos);
    // Doubling keeps the centre of the window.
    doc.m_fDisplayTime = 10;
    view->SetLeftEdge(50);
    view->SetRedisplayPending();
    view->RefreshDisplay(1);
    view->OnDSPLx2();
    Paint();
    // The centre was 50 + 5 = 55 s; a 20 s window around it starts at 45 s.
    EXPECT_EQ(view->LeftEdge(), 45);
}

// The document keeps the left edge in whole seconds; zooming a window that
// starts between them must still keep its centre (and so what the user was
// looking at) in view.
TEST_F(ChartViewTest, HalvingAndDoublingKeepTheCentreBetweenWholeSeconds)
{
    FillDocument(doc, 1, {{1000, 20000, Ramp}}); // 20 s
    Paint();
    struct Case {
        double left;
        float time;
        bool half;
        double newLeft;
        float newTime;
    } cases[] = {
        {12.7, 1.0f, true, 12.95, 0.5f}, {12.7, 1.0f, false, 12.2, 2.0f}, {3.004, 0.02f, true, 3.009, 0.01f},
        {18.5, 1.0f, false, 18.0, 2.0f}, // the end of the recording stops it
    };
    // The new edge is the old centre less half the new width. From 12.7 with a 1 s window the
    // centre is 13.2, so halving gives 13.2 - 0.25 = 12.95 and doubling 13.2 - 1 = 12.2. An edge
    // taken from the whole seconds in the document would start from 12 and give 12.25 and 11.5
    // instead.
    for (const Case& c : cases) {
        doc.m_fDisplayTime = c.time;
        view->SetLeftEdge(c.left);
        view->SetRedisplayPending();
        view->RefreshDisplay(1);
        c.half ? view->OnDsplHalf() : view->OnDSPLx2();
        Paint();
        EXPECT_FLOAT_EQ(doc.m_fDisplayTime, c.newTime) << c.left;
        EXPECT_NEAR(view->LeftEdge(), c.newLeft, 1e-6) << c.left;
        // 12.95 is kept as 12 in the document, so the exact edge has to come from the view.
        EXPECT_EQ(doc.m_nLeftSample, static_cast<int>(c.newLeft)) << c.left;
        EXPECT_NEAR(Row(0)[0], Stored(Ramp(0, static_cast<int>(std::lround(c.newLeft * 1000)))), 1e-5)
            << c.left;
    }
}

TEST_F(ChartViewTest, DoublingPastAShortRecordingShowsAllOfIt)
{
    FillDocument(doc, 1, {{200, 3000, Ramp}}); // 15 s
    doc.m_fDisplayTime = 10;
    Paint();
    view->OnDSPLx2();
    Paint();
    // Twice 10 s would be 20 s; the window is cut to the 15 s there are, 3000 samples, and its
    // edge has only 0 to go to.
    EXPECT_FLOAT_EQ(doc.m_fDisplayTime, 15.0f);
    EXPECT_EQ(view->LeftEdge(), 0);
    EXPECT_EQ(Row(0).size(), 3000u);
    EXPECT_NEAR(Row(0)[2999], Stored(Ramp(0, 2999)), 1e-5);
}

// A window over eleven blocks says once per redraw that it shows no
// separators; three blocks get theirs where the next block begins.
TEST_F(ChartViewTest, BlockSeparatorsAndTheMessageForMoreThanTenBlocks)
{
    std::vector<BlockSpec> eleven(11, BlockSpec {100, 100, Ramp});
    FillDocument(doc, 2, eleven);
    doc.m_fDisplayTime = 11;
    Paint();
    // Pending events are run before counting, so a message that is put off until after the paint
    // is counted too.
    QApplication::processEvents();
    const std::string text = " More than 10 Blocks : Block Separators not Displayed";
    EXPECT_EQ(messages.Count(text), 1);
    for (double x : view->SeparatorPositions())
        EXPECT_EQ(x, 0);
    EXPECT_EQ(Row(1).size(), 1100u);
    view->RefreshDisplay(1);
    EXPECT_EQ(messages.Count(text), 2);

    messages.Clear();
    FillDocument(doc, 2, {{100, 200, Ramp}, {100, 200, Ramp}, {100, 200, Ramp}});
    // FillDocument has appended to the eleven old blocks; removing them leaves the three new ones,
    // whose 6 s are already the document's total. The current block must then be the first of what
    // remains.
    doc.m_blocks.erase(doc.m_blocks.begin(), doc.m_blocks.begin() + 11);
    doc.m_nCurrentBlock = 0;
    doc.m_fDisplayTime = 6;
    Paint();
    QApplication::processEvents();
    EXPECT_EQ(messages.Count(text), 0);
    std::vector<double> sep = view->SeparatorPositions();
    // Blocks of 200 samples put the next ones at 200 and 400; two separators serve three blocks,
    // so the third stays at 0, the position of one not in use.
    EXPECT_EQ(sep[0], 200);
    EXPECT_EQ(sep[1], 400);
    EXPECT_EQ(sep[2], 0);
    EXPECT_TRUE(view->TimeLabel(0)->isVisible());
    EXPECT_TRUE(view->TimeLabel(1)->isVisible()); // 1.5 s, inside the first block
    EXPECT_FALSE(view->TimeLabel(2)->isVisible());
    EXPECT_FALSE(view->TimeLabel(4)->isVisible());
}

// A block at half the display rate fills twice its samples; a 200 /s block
// beside a 500 /s one takes the 2.5 pattern on sample pairs.
TEST_F(ChartViewTest, LowerRateBlocksAreStretchedToTheDisplayRate)
{
    auto two = [](int, int) { return 2.0; };
    FillDocument(doc, 1, {{100, 300, Ramp}, {200, 600, two}});
    doc.m_fDisplayTime = 5;
    Paint();
    std::vector<float> row = Row(0);
    ASSERT_EQ(row.size(), 1000u);
    // Sample j lands on place 2 * j, and the place after it holds the mean with its neighbour. The
    // loop stops before sample 299, which has no neighbour in its block to average with.
    for (int j = 0; j < 299; ++j) {
        EXPECT_NEAR(row[static_cast<size_t>(2 * j)], Stored(Ramp(0, j)), 1e-5) << j;
        EXPECT_NEAR(
            row[static_cast<size_t>(2 * j + 1)], (Stored(Ramp(0, j)) + Stored(Ramp(0, j + 1))) / 2, 1e-5);
    }
    for (int i = 600; i < 1000; ++i)
        EXPECT_NEAR(row[static_cast<size_t>(i)], Stored(2.0), 1e-5) << i;
    EXPECT_EQ(view->SeparatorPositions()[0], 600);

    FillDocument(doc, 1, {{200, 400, Ramp}, {500, 2000, two}});
    doc.m_blocks.erase(doc.m_blocks.begin(), doc.m_blocks.begin() + 2);
    doc.m_nCurrentBlock = 0;
    doc.m_fDisplayTime = 4;
    Paint();
    row = Row(0);
    ASSERT_EQ(row.size(), 2000u);
    const double a = Stored(Ramp(0, 0)), b = Stored(Ramp(0, 1));
    // Two samples of the slower block fill five places: the first, three steps of a quarter
    // towards the second, and the second itself. The next pair starts at place 5, so 400 samples
    // make 200 pairs and 1000 places, the last one being sample 399.
    const double pattern[] = {a, (3 * a + b) / 4, (a + b) / 2, (3 * b + a) / 4, b};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(row[static_cast<size_t>(i)], pattern[i], 1e-5) << i;
    EXPECT_NEAR(row[5], Stored(Ramp(0, 2)), 1e-5);
    EXPECT_NEAR(row[999], Stored(Ramp(0, 399)), 1e-5);
    EXPECT_NEAR(row[1000], Stored(2.0), 1e-5);
    EXPECT_EQ(view->SeparatorPositions()[0], 1000);
}

TEST_F(ChartViewTest, GridCommandTogglesEveryGraphAndShowsItsCheck)
{
    CCmdUI ui(CKymaView::ID_VIEW_GRID);
    // With a CCmdUI the command only reports its state; with a null pointer it is carried out.
    // Hence the first call leaves the grid on and the second turns it off.
    ASSERT_TRUE(view->OnCmdMsg(CKymaView::ID_VIEW_GRID, &ui));
    EXPECT_EQ(ui.m_nCheck, 1);
    EXPECT_TRUE(view->OnCmdMsg(CKymaView::ID_VIEW_GRID, nullptr));
    for (int k = 0; k < 16; ++k) {
        EXPECT_FALSE(view->Graph(k)->Axes(1).GetMajorGrid());
        EXPECT_FALSE(view->Graph(k)->Axes(2).GetMajorGrid());
    }
    CCmdUI off(CKymaView::ID_VIEW_GRID);
    view->OnCmdMsg(CKymaView::ID_VIEW_GRID, &off);
    EXPECT_EQ(off.m_nCheck, 0);
    view->OnViewGrid();
    EXPECT_TRUE(view->Graph(15)->Axes(2).GetMajorGrid());
    EXPECT_EQ(view->Graph(15)->Axes(2).GetMajorGridColor(), 0xEFEFEFu);
}

namespace {
// Drags a slide pointer from one percentage to another. The press has to meet the pointer at its
// present value, so from must be where it stands. x = 7 is the middle of the 15 pixel wide slide.
// The move event is built by hand so that it carries the left button as held.
void DragSlide(CSlide* slide, double from, double to)
{
    int y0 = slide->RowOf(from);
    int y1 = slide->RowOf(to);
    QTest::mousePress(slide, Qt::LeftButton, {}, QPoint(7, y0));
    QMouseEvent move(QEvent::MouseMove, QPointF(7, y1), slide->mapToGlobal(QPointF(7, y1)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slide, &move);
    QTest::mouseRelease(slide, Qt::LeftButton, {}, QPoint(7, y1));
}
} // namespace

TEST_F(ChartViewTest, SlideDragsKeepStripsApartAndCommitToTheDocument)
{
    FillDocument(doc, 4, {{100, 3000, Ramp}});
    Paint();
    CSlide* slide = view->Slide();
    ASSERT_EQ(slide->GetPointerValue(1), 25);
    DragSlide(slide, 25, 3); // pointer 1 to 3 %: kept at 4 %
    EXPECT_EQ(slide->GetPointerValue(1), 4);
    EXPECT_EQ(doc.m_display.m_anStripBottom[0], 4);
    EXPECT_EQ(doc.m_display.m_anStripBottom[3], 100);
    EXPECT_NE(dir.Read("ostrand.log").find("Entering CKymaView OnPointerValueCommittedCwslideGraph\n"),
        std::string::npos);
    Paint();
    EXPECT_EQ(view->Layout().strip[0].Height(), 4 * 620 / 100);

    DragSlide(slide, 75, 100); // the last pointer keeps 4 % for the last strip
    EXPECT_EQ(doc.m_display.m_anStripBottom[2], 96);
    DragSlide(slide, 50, 98); // pushes pointer 3 to its limit and is pulled back
    // Pointer 2 of four strips has two strips below it and may reach 100 - 2 * 4 = 92; pointer 3
    // is at 96 already.
    EXPECT_EQ(slide->GetPointerValue(2), 92);
    EXPECT_EQ(slide->GetPointerValue(3), 96);

    // A double click puts the pointers back on the stored boundaries.
    slide->SetPointerValue(2, 70);
    // Setting the pointer from code does not touch the document, so its boundary is still 92. The
    // double click itself raises the layout flag, and the pointer goes back at the paint that
    // follows.
    QTest::mouseDClick(slide, Qt::LeftButton, {}, QPoint(7, 5));
    EXPECT_EQ(doc.m_bLayoutChanged, 1);
    Paint();
    EXPECT_EQ(slide->GetPointerValue(2), doc.m_display.m_anStripBottom[1]);
}

TEST_F(ChartViewTest, OneChannelHasNoBoundaryPointer)
{
    FillDocument(doc, 1, {{100, 3000, Ramp}});
    Paint();
    for (int j = 1; j < 16; ++j)
        EXPECT_FALSE(view->Slide()->GetPointerVisible(j)) << j;
    EXPECT_EQ(view->Layout().strip[0], (KxRect {0, 30, 975, 650}));
}

TEST_F(ChartViewTest, HideAndShowDisplayControlsAroundASession)
{
    FillDocument(doc, 2, {{100, 3000, Ramp}});
    Paint();
    view->SetCursorPosition(1, 300);
    view->SetCursorPosition(20, 40);
    // Hiding has to reset the cursors as well as hide the controls: both positions set above go to
    // 0 and cursor 1 is disabled. Showing brings the controls back.
    view->HideDisplayControls();
    EXPECT_FALSE(view->ScrollBar()->isVisible());
    EXPECT_FALSE(view->Slide()->isVisible());
    EXPECT_FALSE(view->TimeLabel(3)->isVisible());
    EXPECT_FALSE(view->Graph(1)->isVisible());
    EXPECT_EQ(view->Graph(1)->Cursors().Item(1).GetXPosition(), 0);
    EXPECT_FALSE(view->Graph(1)->Cursors().Item(1).GetEnabled());
    EXPECT_EQ(view->Graph(1)->Cursors().Item(20).GetXPosition(), 0);
    view->ShowDisplayControls();
    EXPECT_TRUE(view->ScrollBar()->isVisible());
    EXPECT_TRUE(view->Slide()->isVisible());
    EXPECT_TRUE(view->TimeLabel(3)->isVisible());
    EXPECT_TRUE(view->Graph(1)->isVisible());
}

TEST_F(ChartViewTest, CommandsOfOtherPartsAreLeftAloneUnlessAcquiring)
{
    FillDocument(doc, 1, {{100, 3000, Ramp}});
    Paint();
    const int others[] = {CKymaView::ID_ANALYSIS, CKymaView::ID_FIND_HARDWARE, CKymaView::ID_PREVIEW};
    for (int id : others) {
        CCmdUI ui(id);
        // False says that the view does not handle the command, which leaves it and its state to
        // another part.
        EXPECT_FALSE(view->OnCmdMsg(id, &ui)) << id;
    }
    // Copy and Print are the view's own.
    for (int id : {static_cast<int>(CKymaView::ID_DSPL_HALF), static_cast<int>(CKymaView::ID_DSPL_X2),
             static_cast<int>(CKymaView::ID_CURSORS_TWO), static_cast<int>(CKymaView::ID_CURSORS_ONE),
             static_cast<int>(CKymaView::ID_MARKS), static_cast<int>(CKymaView::ID_EDIT_COPY),
             ID_FILE_PRINT}) {
        CCmdUI ui(id);
        ASSERT_TRUE(view->OnCmdMsg(id, &ui));
        EXPECT_TRUE(ui.m_bEnabled) << id;
    }

    CBlock& block = doc.m_blocks[0];
    block.AllocLive();
    view->StartLiveDisplay(&block, 100, 1000);
    for (int id : others) {
        CCmdUI ui(id);
        // During acquisition the view claims the same commands and disables them; true says that
        // they are dealt with here.
        ASSERT_TRUE(view->OnCmdMsg(id, &ui)) << id;
        EXPECT_FALSE(ui.m_bEnabled) << id;
    }
    for (int id : {static_cast<int>(CKymaView::ID_DSPL_HALF), static_cast<int>(CKymaView::ID_DSPL_X2),
             static_cast<int>(CKymaView::ID_CURSORS_TWO), static_cast<int>(CKymaView::ID_CURSORS_ONE),
             static_cast<int>(CKymaView::ID_MARKS), static_cast<int>(CKymaView::ID_EDIT_COPY),
             ID_FILE_PRINT}) {
        CCmdUI ui(id);
        view->OnCmdMsg(id, &ui);
        EXPECT_FALSE(ui.m_bEnabled) << id;
    }
    float before = doc.m_fDisplayTime;
    // A null pointer runs the command directly, past the disabled menu state, so the handler has
    // to refuse it by itself.
    view->OnCmdMsg(CKymaView::ID_DSPL_HALF, nullptr);
    EXPECT_EQ(doc.m_fDisplayTime, before);
    view->StopLiveDisplay();
    EXPECT_FALSE(view->IsAcquiring());
}

namespace {
// The fixture's view shown as the central widget of a frame. The fixture owns
// the view: the frame gives it back, also after a failure.
struct CViewInFrame {
    CViewInFrame(QMainWindow& f, QWidget* view)
        : frame(f)
    {
        frame.setCentralWidget(view);
    }
    ~CViewInFrame() { frame.takeCentralWidget()->setParent(nullptr); }
    QMainWindow& frame;
};
} // namespace

// File > New after a recording with cursors, a mark and a status: the paint
// New asks for shows the empty chart of a new document, as at start-up.
TEST_F(ChartViewTest, NewDocumentLeavesNothingOfTheRecordingOnScreen)
{
    QMainWindow frame;
    CViewInFrame inFrame(frame, view.get());
    frame.resize(1000, 760);
    frame.show();
    FillDocument(doc, 4, {{200, 1200, Ramp}});
    doc.m_fDisplayTime = 5;
    doc.m_comments.emplace_back("pulse", 0, 100, 0.5);
    Paint();
    view->OnCursorsCenter();
    view->ShowRecordingStatus("Recorded: 1200 samples stored per channel, 0 samples lost");
    auto* status = frame.findChild<QLabel*>("recording-status");
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(view->TimeCaption()->text(), "T2-T1=");
    ASSERT_TRUE(view->MarkLabel(0)->isVisible());

    const int updates = host.updates;
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_GT(host.updates, updates) << "New must ask the views to paint";
    Paint();

    for (int k = 0; k < 16; ++k) {
        std::vector<float> row = Row(k);
        EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](float v) { return v == 0.0f; })) << k;
        for (int c : {1, 2})
            EXPECT_FALSE(view->Graph(k)->Cursors().Item(c).GetVisible()) << k << " cursor " << c;
    }
    EXPECT_EQ(view->TimeCaption()->text(), "Time = ");
    EXPECT_EQ(view->TimeReadout()->text(), "0:0:0.000");
    for (int k = 0; k < view->ChannelCount(); ++k) {
        EXPECT_EQ(view->CaptionLabel(k)->text(), "Value=") << k;
        EXPECT_EQ(view->ValueLabel(k)->text(), "") << k;
    }
    for (int s = 0; s < 50; ++s)
        EXPECT_FALSE(view->MarkLabel(s)->isVisible()) << s;
    // The time labels span the new document's display time from 0.
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(view->TimeLabel(j)->text().toStdString(), KxTimeText(j * 0.25 * doc.m_fDisplayTime, 0));
    EXPECT_EQ(view->ScrollBar()->sliderPosition(), 0);
    EXPECT_FALSE(status->isVisibleTo(&frame));
    EXPECT_EQ(view->TotalLength(), 0);
}

// The status pane counts what the last session recorded: a recording opened
// over it is another recording, and the count would be taken for its own.
TEST_F(ChartViewTest, OpeningARecordingClearsTheLastSessionsCount)
{
    QMainWindow frame;
    CViewInFrame inFrame(frame, view.get());
    frame.statusBar(); // as the program's frame has it from the start
    frame.resize(1000, 760);
    frame.show();
    FillDocument(doc, 2, {{200, 1200, Ramp}});
    const std::string path = dir.File("other.kxd");
    ASSERT_TRUE(doc.OnSaveDocument(path));
    Paint();
    view->ShowRecordingStatus("Recorded: 200 samples stored per channel, 0 samples lost");
    auto* status = frame.findChild<QLabel*>("recording-status");
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(status->isVisibleTo(&frame));

    ASSERT_TRUE(doc.OnOpenDocument(path));
    Paint();
    EXPECT_FALSE(status->isVisibleTo(&frame));
    EXPECT_EQ(doc.GetBlockCount(), 1);
}

// A 2 s recording in a 10 s window: drawn from its first sample, not blank.
TEST_F(ChartViewTest, RecordingShorterThanTheWindowIsDrawnFromItsStart)
{
    FillDocument(doc, 1, {{200, 400, Ramp}});
    doc.m_fDisplayTime = 10;
    Paint();
    // An edge held against the end of the data would be 2 - 10 = -8 s; it has to stop at 0.
    EXPECT_EQ(view->LeftEdge(), 0);
    EXPECT_EQ(doc.m_nLeftSample, 0);
    std::vector<float> row = Row(0);
    ASSERT_EQ(row.size(), 2000u);
    for (int i : {0, 1, 200, 399})
        EXPECT_NEAR(row[static_cast<size_t>(i)], Stored(Ramp(0, i)), 1e-5) << i;
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(view->TimeLabel(j)->text().toStdString(), KxTimeText(j * 2.5, 0));
    // Scrolling has nowhere to go.
    view->ScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(view->LeftEdge(), 0);
    EXPECT_NEAR(Row(0)[399], Stored(Ramp(0, 399)), 1e-5);
}

// An empty document labels its time axis over its display time, and every
// time label lies inside the window, the last one against its right edge.
TEST_F(ChartViewTest, TimeLabelsSpanTheDisplayTimeInsideTheWindow)
{
    doc.m_fDisplayTime = 10;
    view->ResetDisplay();
    Paint();
    for (int j = 0; j < 5; ++j) {
        QLabel* label = view->TimeLabel(j);
        EXPECT_EQ(label->text().toStdString(), KxTimeText(j * 2.5, 0)) << j;
        // KxComputeChartLayout places the last label past the edge (right side 819 in a client 800
        // wide), so the view must pull it in. QRect::right is x + width - 1, hence the comparison
        // with width() - 1.
        EXPECT_LE(label->geometry().right(), view->width() - 1) << j;
        // The first label may reach over the left edge; only its centre has to be inside.
        EXPECT_GE(label->x() + label->width() / 2, 0) << j;
    }
    EXPECT_TRUE(view->TimeLabel(4)->alignment() & Qt::AlignRight);
    // The whole text of the last label is shown.
    QLabel* last = view->TimeLabel(4);
    // Keeping the label inside must not cut its text off, so the advance of the text has to fit
    // the label's width.
    EXPECT_LE(last->fontMetrics().horizontalAdvance(last->text()), last->width());
}

// Down Sample in the main view resamples every block that can go down to the
// chosen speed (offered from the current block's), keeps the marks at their
// times and shows the recording again from its start.
TEST_F(ChartViewTest, DownSampleResamplesEveryBlockThatCan)
{
    FillDocument(doc, 1, {{1000, 3000, Ramp}, {100, 300, Ramp}, {10, 30, Ramp}});
    doc.m_comments.emplace_back("drug", 1, 250, 0.0);
    Paint();
    CCmdUI ui(ID_DOWN_SAMPLE);
    ASSERT_TRUE(view->OnCmdMsg(ID_DOWN_SAMPLE, &ui));
    EXPECT_TRUE(ui.m_bEnabled);
    std::vector<int> offered;
    view->m_fnDownSampleDialog = [&offered](int rate, const std::vector<int>& rates) {
        EXPECT_EQ(rate, 1000);
        offered = rates;
        return 20;
    };
    view->OnCmdMsg(ID_DOWN_SAMPLE, nullptr);
    EXPECT_EQ(offered, (std::vector<int> {1, 2, 5, 10, 20, 50, 100, 200}));
    EXPECT_EQ(doc.m_blocks[0].GetRate(), 20);
    EXPECT_EQ(doc.m_blocks[0].GetChannel(0).GetSampleCount(), 60);
    EXPECT_EQ(doc.m_blocks[1].GetRate(), 20);
    EXPECT_EQ(doc.m_comments[0].m_nSample, 50);
    EXPECT_EQ(doc.m_blocks[2].GetRate(), 10); // within a factor of 3: left as it was
    EXPECT_TRUE(doc.IsModified());
    Paint();

    // From a block at 2 per second there is nothing lower to offer.
    doc.m_blocks.clear();
    FillDocument(doc, 1, {{2, 30, Ramp}});
    Paint();
    bool shown = false;
    view->m_fnDownSampleDialog = [&shown](int, const std::vector<int>&) {
        shown = true;
        return 1;
    };
    EXPECT_FALSE(view->OnDownSample());
    EXPECT_FALSE(shown);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0].rfind("There is no lower sampling speed", 0), 0u);
}

// A session that asked for more channels than the unit delivers keeps the
// extra strips, which hold no samples: their read-outs show no number, in
// either cursor mode, while a function on such a strip of a delivered
// channel still reads.
TEST_F(ChartViewTest, StripsTheUnitDidNotDeliverShowNoNumbers)
{
    FillDocument(doc, 4, {{200, 1200, Ramp}});
    CBlock& block = doc.m_blocks[0];
    block.GetChannel(2).SetSize(0, 1);
    block.GetChannel(3).SetSize(0, 1);
    doc.m_display.m_anFunction[2] = 12; // the derivative of channel 1
    doc.m_display.m_anSourceChannel[2] = 0;
    Paint();

    struct Case {
        const char* mode;
        std::function<void()> choose;
    };
    const Case cases[] = {
        {"two cursors", [&] { view->OnCursorsCenter(); }},
        {"one cursor", [&] { view->OnOneCursor(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        c.choose();
        Paint();
        for (int k : {0, 1, 2})
            EXPECT_FALSE(view->ValueLabel(k)->text().trimmed().isEmpty()) << k;
        EXPECT_EQ(view->ValueLabel(3)->text(), "");
    }
}
