/*
 * Computes all control rectangles of the chart view from the client size, without keeping state
 * between calls. The metrics come first, because margin, strip area, unit width and row height
 * feed the rest. Strips are then cut from the area by their percentages, and each header row is
 * placed relative to its strip.
 */
#include "chart/KxChartLayout.h"

#include <algorithm>
#include <cmath>

KxChartMetrics KxChartMetricsFor(int height, bool multibyte)
{
    KxChartMetrics m;
    if (multibyte) {
        m.top = 40;
        m.area = height - 100;
        m.unit = 65;
        m.row = 18;
        m.commentX = 440;
        m.commentLess = 430;
    } else {
        m.area = height - 80;
    }
    // A window too small for any strip shows empty strips, not inverted ones.
    m.area = std::max(0, m.area);
    return m;
}

KxChartLayout KxComputeChartLayout(int W, int H, bool multibyte, const int* b, int n)
{
    KxChartLayout lay;
    lay.metrics = KxChartMetricsFor(H, multibyte);
    const KxChartMetrics& m = lay.metrics;
    // The clamp keeps the loop inside the fixed arrays. b must hold at least n entries; with n = 0
    // it is not read.
    n = std::clamp(n, 0, static_cast<int>(KxChartLayout::kChannels));
    lay.channels = n;
    const int top = m.top;
    const int A = m.area;
    const int L = m.unit;
    const int R = m.row;
    const int right = W - 25;
    const int titleWidth = static_cast<int>(1.5 * L);

    for (int k = 0; k < n; ++k) {
        KxRect s;
        s.left = 0;
        s.right = right;
        if (k == 0) {
            s.top = top;
            s.bottom = top + b[0] * A / 100;
        } else {
            // A strip's top uses the same expression as the bottom of the strip above, so strips
            // meet without a gap from strip 1 on. With top 30, area 400 and boundaries 50 and 100
            // the strips run 30 to 230 and 230 to 430.
            s.top = static_cast<int>(top + b[k - 1] * A * 0.01);
            s.bottom = static_cast<int>(top + b[k] * A * 0.01);
        }
        lay.strip[k] = s;
        // The header is aligned to the right edge and starts 5 pixels above the strip's top; the
        // strip's other controls share that row.
        KxRect h {right - 3 * L, s.top - 5, right, s.top - 5 + R};
        lay.header[k] = h;
        lay.title[k] = KxRect::Sized(s.left + L, s.top - 5, titleWidth, R);
        lay.autoScale[k] = KxRect::Sized(s.left + 60 + titleWidth, s.top - 5, 60, R);
        lay.fullScale[k] = KxRect::Sized(s.left + 130 + titleWidth, s.top - 5, 60, R);
        lay.value[k] = {h.left - L, h.top, h.right - L, h.bottom};
        lay.caption[k] = KxRect::Sized(h.left, h.top, 50, R);
        lay.units[k] = {h.right - 50, h.top, h.right, h.bottom};
    }

    for (int j = 0; j < KxChartLayout::kTimeLabels; ++j)
        lay.timeLabel[j] = KxRect::Sized(j * ((W - 75) / 4) - L + 45, H - 30, 2 * L, 15);
    lay.scrollBar = KxRect::Sized(30, H - 15, W - 55, 14);
    lay.slide = KxRect::Sized(right, top, 15, A);
    lay.startButton = KxRect::Sized(right - L + 15, 0, L, 25);
    lay.commentEdit = KxRect::Sized(m.commentX, 3, (W - 75) - m.commentLess, 18);

    // The top row reads: Time = <t>  Speed = <rate>  Display Time = <t>  [Mark].
    const int y = 6;
    const int h = m.row + 2;
    lay.timeCaption = KxRect::Sized(4, y, 44, h);
    lay.timeValue = KxRect::Sized(48, y, 70, h);
    lay.speedCaption = KxRect::Sized(124, y, 54, h);
    lay.speedValue = KxRect::Sized(178, y, 38, h);
    lay.displayCaption = KxRect::Sized(220, y, 86, h);
    lay.displayValue = KxRect::Sized(306, y, 46, h);
    lay.markButton = KxRect::Sized(353, 3, 36, 20);

    lay.liveMargin = KxRect::Sized(0, 30, 50, H - 60);
    return lay;
}

// The 50 on the left equals the width of liveMargin, so the two must change together. A strip of
// 0, 30, 850, 230 gives 50, 41, 845, 219.
KxRect KxLivePlotRect(const KxRect& s)
{
    return {s.left + 50, s.top + 11, s.right - 5, s.bottom - 11};
}
