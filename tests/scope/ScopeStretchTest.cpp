// The scope view's stretch: zooming between the cursors and out to the
// whole sweep with the states that enable Half and Double Display Time,
// scrolling within the sweep, and the cursors, keys and measured region.
#include "scope/CScopeStretch.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ScopeStretch, ZoomInToTheMinimumAndOutAgain)
{
    CScopeStretch s;
    s.Reset(1000);
    EXPECT_EQ(s.Count(), 1000);
    EXPECT_EQ(s.Cursor(1), 333);
    EXPECT_EQ(s.Cursor(2), 666);
    EXPECT_EQ(s.MaxFirst(), 0);
    // Cursors 5 samples apart, in either order.
    s.SetCursor(1, 505);
    s.SetCursor(2, 500);
    s.ZoomIn();
    EXPECT_EQ(s.First(), 500);
    EXPECT_EQ(s.Count(), 10);
    EXPECT_FALSE(s.CanHalve());
    EXPECT_TRUE(s.CanDouble());
    EXPECT_EQ(s.MaxFirst(), 990);
    EXPECT_EQ(s.Cursor(1), 3);
    EXPECT_EQ(s.Cursor(2), 6);
    s.ZoomOut();
    EXPECT_EQ(s.Count(), 20);
    EXPECT_EQ(s.First(), 500);
    EXPECT_TRUE(s.CanHalve());
    // Doubling stops at the whole sweep, which also brings the start back.
    for (int i = 0; i < 8; ++i)
        s.ZoomOut();
    EXPECT_EQ(s.Count(), 1000);
    EXPECT_EQ(s.First(), 0);
    EXPECT_FALSE(s.CanDouble());
}

TEST(ScopeStretch, ZoomInKeepsTheStretchInsideTheSweep)
{
    CScopeStretch s;
    s.Reset(100);
    s.SetCursor(1, 98);
    s.SetCursor(2, 99);
    s.ZoomIn();
    // Ten samples from 98 would end past the sweep.
    EXPECT_EQ(s.Count(), 10);
    EXPECT_EQ(s.First(), 90);
    // A sweep shorter than the minimum shows the minimum from its start.
    s.Reset(4);
    EXPECT_EQ(s.Count(), 10);
    EXPECT_EQ(s.MaxFirst(), 0);
    s.ZoomOut();
    EXPECT_EQ(s.Count(), 10);
    EXPECT_FALSE(s.CanDouble());
}

TEST(ScopeStretch, ScrollsWithinTheSweep)
{
    struct {
        CScopeStretch::Scroll action;
        int thumb;
        int first;
    } cases[] = {
        {CScopeStretch::Scroll::LineRight, 0, 110},
        {CScopeStretch::Scroll::LineLeft, 0, 90},
        {CScopeStretch::Scroll::PageRight, 0, 200},
        {CScopeStretch::Scroll::PageLeft, 0, 0},
        {CScopeStretch::Scroll::Thumb, 333, 333},
        {CScopeStretch::Scroll::Thumb, 5000, 900},
        {CScopeStretch::Scroll::Thumb, -4, 0},
        {CScopeStretch::Scroll::ToStart, 0, 0},
        {CScopeStretch::Scroll::ToEnd, 0, 900},
    };
    for (const auto& c : cases) {
        CScopeStretch s;
        s.Reset(1000);
        s.SetCursor(1, 100);
        s.SetCursor(2, 200);
        s.ZoomIn(); // 100 samples from 100
        ASSERT_EQ(s.First(), 100);
        ASSERT_EQ(s.MaxFirst(), 900);
        EXPECT_EQ(s.ScrollBy(c.action, c.thumb), c.first != 100);
        EXPECT_EQ(s.First(), c.first) << static_cast<int>(c.action) << " " << c.thumb;
    }
    CScopeStretch whole;
    whole.Reset(1000);
    EXPECT_FALSE(whole.ScrollBy(CScopeStretch::Scroll::PageRight));
}

TEST(ScopeStretch, CursorsStayOnShownSamplesAndOneSampleIsMeasuredWhenTheyMeet)
{
    CScopeStretch s;
    s.Reset(300);
    EXPECT_EQ(s.SetCursor(1, -20.0), 0);
    EXPECT_EQ(s.SetCursor(2, 1e9), 299);
    EXPECT_EQ(s.SetCursor(2, NAN), 0);
    EXPECT_EQ(s.SetCursor(2, 41.6), 42);
    s.SetCursor(1, 42);
    int first = -1, n = -1;
    s.MeasureRegion(first, n);
    EXPECT_EQ(first, 42);
    EXPECT_EQ(n, 1);
    s.SetCursor(1, 50);
    s.MeasureRegion(first, n);
    EXPECT_EQ(first, 42);
    EXPECT_EQ(n, 9);
}

TEST(ScopeStretch, ArrowKeysMoveTheActiveCursor)
{
    CScopeStretch s;
    s.Reset(30); // cursors at 10 and 20
    s.MoveActiveCursor(1, 1);
    EXPECT_EQ(s.Cursor(1), 16);
    s.MoveActiveCursor(-1, 0);
    EXPECT_EQ(s.Cursor(1), 15);
    s.SwitchActiveCursor();
    EXPECT_EQ(s.ActiveCursor(), 2);
    for (int i = 0; i < 5; ++i)
        s.MoveActiveCursor(1, 1);
    EXPECT_EQ(s.Cursor(2), 29);
    for (int i = 0; i < 10; ++i)
        s.MoveActiveCursor(-1, 1);
    EXPECT_EQ(s.Cursor(2), 0);
    EXPECT_EQ(s.Cursor(1), 15);
}
