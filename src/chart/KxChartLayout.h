#pragma once
// Where every control of the main chart view goes for a given client size:
// the strips stacked by their boundaries, each strip's header row with
// title, buttons and read-outs, the time labels, scroll bar, boundary slide,
// START button, comment edit and the fixed fields of the top row.
// Plain arithmetic, recomputed at every paint.

#include <array>

// A rectangle as the layout rules state it: right and bottom exclusive.
struct KxRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    static KxRect Sized(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }
    bool operator==(const KxRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

struct KxChartMetrics {
    int top = 30; // top margin above the first strip
    int area = 0; // height of the strip area
    int unit = 50; // unit width L
    int row = 15; // row height R
    int commentX = 390;
    int commentLess = 380; // the comment edit is (W - 75) - this wide
};

// Normal metrics, or the larger ones of a multibyte code page.
KxChartMetrics KxChartMetricsFor(int height, bool multibyte);

struct KxChartLayout {
    enum { kChannels = 16, kTimeLabels = 5 };

    KxChartMetrics metrics;
    int channels = 0;
    std::array<KxRect, kChannels> strip {};
    std::array<KxRect, kChannels> header {};
    std::array<KxRect, kChannels> title {};
    std::array<KxRect, kChannels> autoScale {};
    std::array<KxRect, kChannels> fullScale {};
    std::array<KxRect, kChannels> value {}; // value read-out
    std::array<KxRect, kChannels> caption {}; // "Value=" / "V2-V1="
    std::array<KxRect, kChannels> units {};
    std::array<KxRect, kTimeLabels> timeLabel {};
    KxRect scrollBar;
    KxRect slide;
    KxRect startButton;
    KxRect commentEdit;
    // The fixed fields of the top row, left of the comment edit.
    KxRect timeCaption; // 1277
    KxRect timeValue; // 1045
    KxRect speedCaption; // "Speed  ="
    KxRect speedValue; // 1043
    KxRect displayCaption; // "Display Time ="
    KxRect displayValue; // 1120
    KxRect markButton; // 1021
    // Left margin of the live display (scale labels).
    KxRect liveMargin;
};

// boundaries: strip bottoms in percent of the strip area (cumulative), the
// first `channels` used (1..16).
KxChartLayout KxComputeChartLayout(
    int width, int height, bool multibyte, const int* boundaries, int channels);

// The plot rectangle of a strip in the live display: the strip less 50 on
// the left (scale labels), 11 at the top and bottom and 5 on the right.
KxRect KxLivePlotRect(const KxRect& strip);
