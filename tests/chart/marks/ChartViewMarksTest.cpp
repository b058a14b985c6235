// Cursors and marks on the real chart view, driven offscreen as a user
// would: commands, mouse drags on graphs and labels, keys, the Mark button
// and the Marks dialog.
#include "../ChartViewFixture.h"

#include "chart/KxChartFormat.h"
#include "chart/ui/CClickLabel.h"
#include "chart/ui/CGraph.h"
#include "base/KxCLocale.h"
#include "base/KxClock.h"
#include "base/KxGlobals.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace kxchart;

namespace {
double Ramp(int channel, int i)
{
    return -4.0 + 0.001 * (channel + 1) * i;
}

class ChartViewMarks : public ChartViewTest {
protected:
    // Two channels of 3000 samples at 100/s; the window shows 10 s (1000 samples).
    void Fill(int channels = 2)
    {
        FillDocument(doc, channels, {{100, 3000, Ramp}});
        Paint();
    }
    void Command(int id) { ASSERT_TRUE(view->OnCmdMsg(id, nullptr)) << id; }
    double CursorX(int index, int graph = 0)
    {
        return view->Graph(graph)->Cursors().Item(index).GetXPosition();
    }
    double Plotted(int k, int x) { return view->Graph(k)->Model().Plots().Item(1).GetY(x); }
    std::string Text(QLabel* l) { return l->text().toStdString(); }
    // Drags with the left button from one point of a widget to another.
    static void Drag(QWidget* w, QPoint from, QPoint to)
    {
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        QTest::mouseMove(w, (from + to) / 2);
        QTest::mouseMove(w, to);
        QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    }
    int VisibleMarkLabels()
    {
        int n = 0;
        for (int s = 0; s < 50; ++s)
            n += view->MarkLabel(s)->isVisible() ? 1 : 0;
        return n;
    }
};

// Counts the events of one type an object receives.
class CEventCounter : public QObject {
public:
    CEventCounter(QEvent::Type type, int& count)
        : m_type(type)
        , m_count(count)
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            ++m_count;
        return false;
    }

private:
    QEvent::Type m_type;
    int& m_count;
};

double g_dFixedNow = 0;
KxClock FixedClock()
{
    KxClock c;
    c.m_nTime = static_cast<int64_t>(g_dFixedNow);
    c.m_nMilliseconds = static_cast<int>((g_dFixedNow - c.m_nTime) * 1000 + 0.5);
    return c;
}
} // namespace

TEST_F(ChartViewMarks, TwoCursorsReadTimeAndValueDifferencesOnEveryStrip)
{
    Fill();
    Command(CKymaView::ID_CURSORS_TWO);
    for (int g = 0; g < 16; ++g) {
        EXPECT_EQ(CursorX(1, g), 330);
        EXPECT_EQ(CursorX(2, g), 660);
    }
    EXPECT_EQ(Text(view->TimeCaption()), "T2-T1=");
    EXPECT_EQ(Text(view->TimeReadout()), "0:0:3.300");
    EXPECT_EQ(Text(view->CaptionLabel(1)), "V2-V1=");
    EXPECT_EQ(Text(view->ValueLabel(1)), KxFormat("%6.3f", Plotted(1, 660) - Plotted(1, 330)));
    EXPECT_TRUE(g_bRegionSelected);

    // Cursor 1 dragged with the mouse to the right of cursor 2.
    CGraph* g = view->Graph(0);
    int y = g->PlotArea().center().y();
    Drag(g, QPoint(g->XPixelOf(330), y), QPoint(g->XPixelOf(850), y));
    int moved = static_cast<int>(CursorX(1, 7));
    EXPECT_NEAR(moved, 850, 3);
    EXPECT_EQ(CursorX(1, 0), moved);
    EXPECT_EQ(doc.m_nCursor1Sample, 660);
    EXPECT_EQ(doc.m_nCursor2Sample, moved);
    EXPECT_EQ(Text(view->TimeReadout()), KxTimeText((moved - 660) / 100.0, 0));
    EXPECT_EQ(Text(view->ValueLabel(0)), KxFormat("%6.3f", Plotted(0, moved) - Plotted(0, 660)));

    // A click on the time read-out shows seconds, in the time labels too.
    QTest::mouseClick(view->TimeReadout(), Qt::LeftButton);
    EXPECT_EQ(Text(view->TimeReadout()), KxFormat("%10.5f", (moved - 660) / 100.0));
    EXPECT_EQ(Text(view->TimeLabel(4)), "  10.00000");
}

TEST_F(ChartViewMarks, OneCursorModeAndTheArrowKeys)
{
    Fill();
    Command(CKymaView::ID_CURSORS_TWO);
    Command(CKymaView::ID_CURSORS_ONE);
    EXPECT_EQ(view->CursorMode(), 1);
    EXPECT_EQ(CursorX(1), 500);
    EXPECT_EQ(CursorX(2), 0);
    EXPECT_FALSE(view->Graph(3)->Cursors().Item(2).GetVisible());
    EXPECT_FALSE(g_bRegionSelected);
    EXPECT_EQ(Text(view->TimeCaption()), "Time =");
    EXPECT_EQ(Text(view->CaptionLabel(0)), "Value=");
    EXPECT_EQ(Text(view->TimeReadout()), "0:0:5.000");
    EXPECT_EQ(Text(view->ValueLabel(0)), KxFormat("%6.3f", Plotted(0, 500)));

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int step;
    } cases[] = {
        {Qt::Key_Right, Qt::NoModifier, 1},
        {Qt::Key_Right, Qt::ShiftModifier, 6},
        {Qt::Key_Right, Qt::ControlModifier, 11},
        {Qt::Key_Left, Qt::ControlModifier, -11},
        {Qt::Key_Left, Qt::ShiftModifier, -6},
        {Qt::Key_Left, Qt::NoModifier, -1},
    };
    double x = CursorX(1);
    for (const Case& c : cases) {
        QTest::keyClick(view->Graph(1), c.key, c.modifiers);
        x += c.step;
        EXPECT_EQ(CursorX(1, 9), x) << c.step;
        EXPECT_EQ(doc.m_nCursor1Sample, x);
    }
    // Keys typed into the view itself move by one sample.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
    QApplication::sendEvent(view.get(), &right);
    EXPECT_EQ(CursorX(1), x + 1);
}

TEST_F(ChartViewMarks, CursorsKeepTheirPlaceOnTheScreenWhenTheWindowMoves)
{
    Fill();
    Command(CKymaView::ID_CURSORS_TWO);
    view->ScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_DOUBLE_EQ(view->LeftEdge(), 10.0);
    EXPECT_EQ(CursorX(1), 330);
    EXPECT_EQ(CursorX(2), 660);
    EXPECT_FLOAT_EQ(doc.m_fCursor1Time, 13.3f);
    EXPECT_FLOAT_EQ(doc.m_fCursor2Time, 16.6f);

    // Halving the display time, also in one-cursor mode, centres two cursors.
    Command(CKymaView::ID_CURSORS_ONE);
    Command(CKymaView::ID_DSPL_HALF);
    Paint();
    EXPECT_EQ(view->CursorMode(), 2);
    EXPECT_EQ(CursorX(1), 165);
    EXPECT_EQ(CursorX(2), 330);
    EXPECT_TRUE(g_bRegionSelected);
}

TEST_F(ChartViewMarks, ReviewMarkAtCursorOneGetsALabelAndACursor)
{
    Fill();
    Command(CKymaView::ID_CURSORS_TWO);
    QTest::keyClicks(view->CommentEdit(), "Drug");
    QTest::mouseClick(view->MarkButton(), Qt::LeftButton);
    Paint();
    ASSERT_EQ(doc.m_comments.size(), 1u);
    const CComment& c = doc.m_comments[0];
    EXPECT_EQ(c.GetText(), "Drug");
    EXPECT_EQ(c.m_nSample, 330);
    EXPECT_DOUBLE_EQ(c.m_dTime, 3.3);
    EXPECT_TRUE(view->CommentEdit()->text().isEmpty());
    QLabel* label = view->MarkLabel(0);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(Text(label), "Drug");
    EXPECT_EQ(label->y(), view->Layout().metrics.area + view->Layout().metrics.top);
    EXPECT_EQ(CursorX(3, 5), 330);
    EXPECT_TRUE(view->Graph(5)->Cursors().Item(3).GetVisible());
}

TEST_F(ChartViewMarks, SixtyMarksInAWindowShowFiftyLabels)
{
    Fill();
    for (int i = 0; i < 60; ++i)
        doc.m_comments.emplace_back("m" + std::to_string(i), 0, 10 + 15 * i, 0.1 + 0.15 * i);
    view->RefreshDisplay(1);
    Paint();
    EXPECT_EQ(VisibleMarkLabels(), 50);
    int cursors = 0;
    for (int i = 3; i <= 52; ++i)
        cursors += view->Graph(0)->Cursors().Item(i).GetVisible() ? 1 : 0;
    EXPECT_EQ(cursors, 50);
    EXPECT_EQ(CursorX(52), 10 + 15 * 49);
}

TEST_F(ChartViewMarks, DraggingALabelIntoAStripAndResetMarks)
{
    Fill(4);
    doc.m_comments.emplace_back("label", 0, 500, 5.0);
    view->RefreshDisplay(1);
    Paint();
    QLabel* label = view->MarkLabel(0);
    ASSERT_TRUE(label->isVisible());
    const KxChartMetrics& m = view->Layout().metrics;
    // Down into the third strip: 50 .. 75 % of the area.
    int target = m.top + m.area * 60 / 100 - 10;
    QPoint grab(5, 5);
    QTest::mousePress(label, Qt::LeftButton, {}, grab);
    QTest::mouseMove(label, grab + QPoint(0, target - label->y()));
    QTest::mouseRelease(label, Qt::LeftButton, {}, grab + QPoint(0, target - label->y()));
    Paint();
    const CComment& c = doc.m_comments[0];
    EXPECT_EQ(c.m_nLabelStrip, 2);
    EXPECT_EQ(c.m_nLabelY, 40);
    EXPECT_NEAR(label->y(), target, m.area / 100 + 1);
    EXPECT_TRUE(doc.IsModified());

    Command(CKymaView::ID_RESET_MARKS);
    Paint();
    EXPECT_EQ(c.m_nLabelStrip, -1);
    EXPECT_EQ(c.m_nLabelPos, 100);
    EXPECT_EQ(label->y(), m.top + m.area);
}

TEST_F(ChartViewMarks, MarksDialogGoesToAMarkAndDeletesMarks)
{
    Fill();
    Command(CKymaView::ID_MARKS);
    EXPECT_TRUE(messages.Saw(" No Marks have been recorded"));

    doc.m_comments.emplace_back("first", 0, 100, 1.0);
    doc.m_comments.emplace_back("second", 0, 2500, 25.0);
    view->RefreshDisplay(1);
    Paint();
    ASSERT_EQ(VisibleMarkLabels(), 1);
    messages.SetDefaultAnswer(KxAnswer::Ok);
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != "160" || !w->isVisible())
                continue;
            auto* list = w->findChild<QTreeWidget*>("1251");
            QTest::mouseClick(
                list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
            QTest::mouseClick(w->findChild<QPushButton*>("1488"), Qt::LeftButton);
            list->setCurrentItem(list->topLevelItem(1));
            QTest::mouseClick(w->findChild<QPushButton*>("1250"), Qt::LeftButton);
        }
    });
    Command(CKymaView::ID_MARKS);
    Paint();
    ASSERT_EQ(doc.m_comments.size(), 1u);
    EXPECT_EQ(doc.m_comments[0].GetText(), "second");
    EXPECT_DOUBLE_EQ(view->LeftEdge(), 20.0); // 25 s less half of 10 s
    EXPECT_EQ(VisibleMarkLabels(), 1);
    EXPECT_EQ(Text(view->MarkLabel(0)), "second");
}

TEST_F(ChartViewMarks, LiveMarkAtTheMeanOfClockAndSamples)
{
    Fill();
    CBlock& block = doc.m_blocks[0];
    block.AllocLive();
    g_dFixedNow = g_dTimeBase + 20.004;
    SetClockSource(FixedClock);
    view->StartLiveDisplay(&block, 100, 1000);
    QTest::keyClicks(view->CommentEdit(), "live");
    QTest::mouseClick(view->MarkButton(), Qt::LeftButton);
    SetClockSource(nullptr);
    view->StopLiveDisplay();
    ASSERT_EQ(doc.m_comments.size(), 1u);
    EXPECT_EQ(doc.m_comments[0].m_nSample, (20 * 100 + 3000) / 2);
    EXPECT_NEAR(doc.m_comments[0].m_dTime, 25.0, 1e-6);
    EXPECT_TRUE(view->CommentEdit()->text().isEmpty());
    EXPECT_GT(view->LiveDisplay().LiveMark(), 0);
    EXPECT_LE(view->LiveDisplay().LiveMark(), 1000);
}

TEST_F(ChartViewMarks, AnIdleViewStopsPainting)
{
    // A paint that restacks or moves its children schedules the next paint,
    // and an idle chart would keep the processor busy for ever.
    Fill();
    doc.m_comments.emplace_back("idle", 0, 300, 3.0);
    view->RefreshDisplay(1);
    Command(CKymaView::ID_CURSORS_TWO);
    int paints = 0;
    CEventCounter counter(QEvent::Paint, paints);
    view->installEventFilter(&counter);
    QTest::qWait(100);
    paints = 0;
    QTest::qWait(300);
    EXPECT_EQ(paints, 0);
    view->removeEventFilter(&counter);
}

TEST_F(ChartViewMarks, TypingAMarkTextKeepsTheFocusThroughPaints)
{
    Fill();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTest::mouseClick(view->CommentEdit(), Qt::LeftButton);
    Paint();
    QTest::keyClicks(QApplication::focusWidget(), "Wash");
    EXPECT_EQ(view->CommentEdit()->text(), "Wash");
}

// Two blocks 5 s apart in one window: each cursor reads the time of its
// sample in its own block, whichever blocks the cursors are in and in
// whatever order they are read.
TEST_F(ChartViewMarks, CursorTimesOverTwoBlocksAreTheTimesOfTheirSamples)
{
    // 3 s at 100/s each; the second starts at 8 s. The 5 s window shows all
    // of the first and the first 2 s of the second.
    FillDocument(doc, 2, {{100, 300, Ramp}, {100, 300, Ramp}});
    doc.m_fDisplayTime = 5;
    Paint();
    ASSERT_EQ(view->SeparatorPositions()[0], 300);
    struct Case {
        int p1, p2;
        double difference;
    } cases[] = {
        {350, 450, 1.0}, // both in the second block
        {100, 200, 1.0}, // both in the first
        {100, 400, 9.0 - 1.0}, // 1 s into the first, 1 s into the second
        {450, 150, 9.5 - 1.5}, // crossed
        {350, 450, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p1 << " " << c.p2);
        view->SetCursorPosition(1, c.p1);
        view->SetCursorPosition(2, c.p2);
        view->CursorsChange();
        EXPECT_EQ(Text(view->TimeCaption()), "T2-T1=");
        EXPECT_EQ(Text(view->TimeReadout()), KxTimeText(c.difference, 0));
    }
    // A mark at cursor 1 in the second block belongs to that block's sample.
    view->OnOneCursor();
    view->SetCursorPosition(1, 350);
    view->CursorsChange();
    EXPECT_EQ(Text(view->TimeReadout()), KxTimeText(8.5, 0));
    view->CommentEdit()->setText("late");
    view->MarkButton()->click();
    ASSERT_EQ(doc.m_comments.size(), 1u);
    EXPECT_EQ(doc.m_comments[0].m_nBlock, 1);
    EXPECT_EQ(doc.m_comments[0].m_nSample, 50);
    EXPECT_NEAR(doc.m_comments[0].m_dTime, 8.5, 1e-6);
}

// Halving and doubling the display time keep a mark in the window labelled
// where its line is, and the label is painted there: moved while the view
// paints, it was left unpainted until the next scroll.
TEST_F(ChartViewMarks, MarkLabelsFollowHalvingAndDoubling)
{
    Fill();
    view->ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    Command(CKymaView::ID_CURSORS_TWO);
    QTest::keyClicks(view->CommentEdit(), "drug");
    QTest::mouseClick(view->MarkButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->MarkLabel(0)->isVisible(); }, 20000));
    QLabel* label = view->MarkLabel(0);
    for (int id : {CKymaView::ID_DSPL_HALF, CKymaView::ID_DSPL_X2, CKymaView::ID_DSPL_HALF}) {
        SCOPED_TRACE(id);
        QTest::qWait(50); // the last paint's follow-ups are done
        int paints = 0;
        CEventCounter counter(QEvent::Paint, paints);
        label->installEventFilter(&counter);
        const int before = label->x();
        Command(id);
        // Painted by the event loop, as on a screen, not grabbed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return label->x() != before && paints > 0; }, 20000));
        label->removeEventFilter(&counter);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(Text(label), "drug");
        const double line = CursorX(3);
        ASSERT_GT(line, 0);
        EXPECT_TRUE(view->Graph(0)->Cursors().Item(3).GetVisible());
        // The label stands at its line, within a few pixels.
        const double axisMax = view->Graph(0)->Axes(1).GetMaximum();
        EXPECT_NEAR(label->x(), line / axisMax * (view->width() - 25) + 10, 15);
    }
}
