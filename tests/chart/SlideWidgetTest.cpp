/*
 * Drives a slide widget with synthetic mouse events and records what its two signals report,
 * checking that a handler can rewrite the dragged value through the reference it receives.
 */
#include "chart/ui/CSlide.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {
void MoveTo(QWidget& w, int y)
{
    // A move has no button of its own, so the held left button goes in the buttons argument;
    // sendEvent delivers synchronously, so handlers have run on return.
    QMouseEvent move(QEvent::MouseMove, QPointF(7, y), w.mapToGlobal(QPointF(7, y)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
}
} // namespace

// Dragging raises value-changed for each move (the handler may correct the
// value and move other pointers) and value-committed at the end.
TEST(SlideWidget, DragReportsChangesThenCommits)
{
    CSlide slide;
    slide.resize(15, 200);
    slide.SetAxisMinMax(0, 100);
    slide.SetPointerValue(1, 25);
    slide.SetPointerValue(2, 50);
    slide.SetPointerVisible(3, false);
    EXPECT_EQ(slide.PointerCount(), 3);
    EXPECT_EQ(slide.RowOf(50), 100);

    std::vector<std::pair<int, double>> changed;
    std::vector<std::pair<int, double>> committed;
    QObject::connect(&slide, &CSlide::PointerValueChanged, [&](int& index, double& value) {
        // Recorded before the correction below, hence 90 here but 70 in the commit.
        changed.push_back({index, value});
        if (value > 45) { // keep pointer 2 four above
            // Uses the uncorrected value, so pointer 2 ends at 90 + 4 = 94, not 74; the two
            // recorded changes show that this call raises no change signal.
            slide.SetPointerValue(2, value + 4);
        }
        if (value > 70)
            value = 70;
    });
    QObject::connect(&slide, &CSlide::PointerValueCommitted, [&](int index, double value) {
        committed.push_back({index, value});
    });
    int doubleClicks = 0;
    QObject::connect(&slide, &CSlide::DoubleClicked, [&] { ++doubleClicks; });

    // Row 50 of 200 is value 25, where pointer 1 stands.
    QTest::mousePress(&slide, Qt::LeftButton, {}, QPoint(7, 50));
    MoveTo(slide, 100); // 50 %
    MoveTo(slide, 180); // 90 %, corrected to 70
    QTest::mouseRelease(&slide, Qt::LeftButton, {}, QPoint(7, 180));
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0], std::make_pair(1, 50.0));
    EXPECT_EQ(changed[1], std::make_pair(1, 90.0));
    EXPECT_EQ(slide.GetPointerValue(1), 70);
    EXPECT_EQ(slide.GetPointerValue(2), 94);
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0], std::make_pair(1, 70.0));

    // A hidden pointer cannot be grabbed; pressing elsewhere drags nothing.
    changed.clear();
    // Pointers 1 and 2 now stand at rows 140 and 188, far from this press.
    QTest::mousePress(&slide, Qt::LeftButton, {}, QPoint(7, 0));
    MoveTo(slide, 30);
    QTest::mouseRelease(&slide, Qt::LeftButton, {}, QPoint(7, 30));
    EXPECT_TRUE(changed.empty());
    QTest::mouseDClick(&slide, Qt::LeftButton, {}, QPoint(7, 10));
    EXPECT_EQ(doubleClicks, 1);
}
