#include "chart/ui/CGraphPainter.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
constexpr int kN = 20000;

// A background that differs from pixel to pixel, so a pixel put back from
// the wrong place shows.
QImage Background(int variant)
{
    QImage image(360, 120, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + variant * 40) & 255, (y * 13) & 255, (x ^ y) & 255));
    return image;
}

std::vector<float> Curve(double phase, bool gap)
{
    std::vector<float> y(kN);
    uint32_t seed = 3;
    for (int i = 0; i < kN; ++i) {
        seed = seed * 1664525u + 1013904223u;
        y[static_cast<size_t>(i)] = static_cast<float>(
            0.7 * std::sin(i * 0.0007 + phase) + ((seed >> 9) % 1000) / 2500.0 - 0.2);
        if (gap && i > kN / 3 && i < kN / 2)
            y[static_cast<size_t>(i)] = NAN;
    }
    return y;
}
} // namespace

// A painter that draws a frame over its own last picture writes only what
// the two frames' curves cover; each frame must still equal the same frame
// drawn by a new painter on a new image, after frames of another curve,
// colour, Y range, plot area or background, after lines (an X-Y curve),
// after two dense curves, and after none.
TEST(GraphPainter, EachFrameOverTheLastEqualsAFreshDrawing)
{
    const std::vector<float> a = Curve(0, false), b = Curve(2.5, false), gapped = Curve(1, true);
    std::vector<float> xs(200), ys(200);
    for (int i = 0; i < 200; ++i) {
        xs[static_cast<size_t>(i)] = static_cast<float>(i * 100);
        ys[static_cast<size_t>(i)] = static_cast<float>(std::cos(i * 0.1));
    }
    auto dense = [](const std::vector<float>& y, unsigned long long serial, KxColorRef color) {
        KxCurve c;
        c.y = y.data();
        c.n = kN;
        c.serial = serial;
        c.color = color;
        return c;
    };
    KxCurve xy;
    xy.x = xs.data();
    xy.y = ys.data();
    xy.n = 200;
    xy.color = 0x008000;
    const KxCurve red = dense(a, 1, 0x0000C0), redB = dense(b, 2, 0x0000C0), blue = dense(a, 1, 0xC00000),
                  blueB = dense(b, 2, 0xC00000), blueGap = dense(gapped, 3, 0xC00000);
    const KxPixelRect wide {30, 8, 350, 110}, narrow {60, 20, 300, 90};
    struct Frame {
        const char* what;
        std::vector<KxCurve> curves;
        double yMin, yMax;
        KxPixelRect area;
        int background;
    };
    const std::vector<Frame> frames {
        {"first", {red}, -1, 1, wide, 0},
        {"other data", {redB}, -1, 1, wide, 0},
        {"other Y range", {redB}, -0.5, 1.5, wide, 0},
        {"other colour", {blueB}, -0.5, 1.5, wide, 0},
        {"other data and colour", {red}, -0.5, 1.5, wide, 0},
        {"other colour and Y range", {blue}, -0.6, 1.3, wide, 0},
        {"clipped at both ends", {blue}, -0.2, 0.2, wide, 0},
        {"a gap", {blueGap}, -1, 1, wide, 0},
        {"with lines", {red, xy}, -1, 1, wide, 0},
        {"after lines", {red}, -1, 1, wide, 0},
        {"two curves", {red, redB}, -1, 1, wide, 0},
        {"after two curves", {redB}, -1, 1, wide, 0},
        {"none", {}, -1, 1, wide, 0},
        {"after none", {red}, -1, 1, wide, 0},
        {"other area", {red}, -1, 1, narrow, 0},
        {"other background", {red}, -1, 1, wide, 1},
        {"after the background", {redB}, -0.8, 1, wide, 1},
    };
    const QImage backgrounds[] = {Background(0), Background(1)};
    CGraphPainter painter;
    QImage image;
    int background = 0;
    for (const Frame& f : frames) {
        if (f.background != background)
            painter.Invalidate();
        background = f.background;
        const QImage& back = backgrounds[background];
        painter.Paint(image, back, f.curves, 0, kN - 1, f.yMin, f.yMax, f.area);
        CGraphPainter fresh;
        QImage expected;
        fresh.Paint(expected, back, f.curves, 0, kN - 1, f.yMin, f.yMax, f.area);
        EXPECT_TRUE(image == expected) << f.what;
        if (!f.curves.empty()) {
            EXPECT_FALSE(expected == back) << f.what << ": nothing drawn";
        }
    }
}
