#pragma once
// Fast drawing of long curves. Above a couple of samples per pixel a curve is
// drawn as one vertical min-max span per pixel column, found in one pass over
// the samples, so a window of 100 000 samples costs pixels, not samples;
// below that it is drawn as lines (by the caller). Plain arithmetic on a
// 32-bit pixel buffer, callable from any thread.

#include "chart/KxAxisMap.h"

#include <cstdint>
#include <vector>

// A 32-bit image in memory: row y starts at bits + y * stride.
struct KxPixelSurface {
    uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0; // pixels per row
};

// Pixel rectangle, right and bottom exclusive.
struct KxPixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// One column of a curve: rows y0 .. y1 (inclusive, y0 <= y1) in column x.
struct KxSpan {
    int x;
    int y0;
    int y1;
};

// Samples per pixel column above which curves are drawn as spans.
constexpr double kKxEnvelopeThreshold = 2.0;

// The mappings of a plot area: X from the first to the last pixel column,
// Y from the bottom row (minimum) to the top row (maximum).
CAxisMap KxColumnMap(double xMin, double xMax, const KxPixelRect& area);
CAxisMap KxRowMap(double yMin, double yMax, const KxPixelRect& area);

// True when the samples of [xMin, xMax] are dense enough for spans.
bool KxUseEnvelope(double xMin, double xMax, int columns);

// Spans of y[0 .. n) (X = element index) in the area: sample i falls into the
// column nearest to its X pixel; each span covers the column's smallest and
// largest value and reaches to the last value of the column before, so the
// curve stays connected. NaN samples are skipped and break the curve; spans
// are clipped to the area (a column wholly outside gets none).
void KxColumnEnvelope(const float* y, int n, const CAxisMap& mx, const CAxisMap& my, const KxPixelRect& area,
    std::vector<KxSpan>& spans);

// The X part of the spans, which depends on the samples and the X mapping
// only, so a curve redrawn on another Y range or height need not read its
// samples again: per pixel column from `first` on, the smallest and largest
// value the column's curve covers (its samples joined to the last sample of
// the column before); lo > hi for a column with none.
struct KxColumnValues {
    int first = 0;
    std::vector<float> lo;
    std::vector<float> hi;
};
void KxColumnRanges(const float* y, int n, const CAxisMap& mx, const KxPixelRect& area, KxColumnValues& out);
// The same for a curve of converter counts c shown as float(c) * scale +
// offset: the columns' ranges are taken on the counts and only their ends
// calibrated. The calibration is monotonic (rising, or falling when scale is
// negative, which swaps the ends), so the result equals KxColumnRanges on the
// calibrated values bit for bit, for any finite scale and offset.
void KxColumnRangesOfCounts(const uint16_t* counts, int n, float scale, float offset, const CAxisMap& mx,
    const KxPixelRect& area, KxColumnValues& out);
// The same, copying counts[0 .. n) to copy[0 .. n) in the same read, for a
// caller that keeps the counts: one pass over them instead of two.
void KxCopyColumnRangesOfCounts(const uint16_t* counts, int n, uint16_t* copy, float scale, float offset,
    const CAxisMap& mx, const KxPixelRect& area, KxColumnValues& out);
// The Y part: the spans of those columns in the area, clipped to it.
void KxSpansOfColumns(
    const KxColumnValues& columns, const CAxisMap& my, const KxPixelRect& area, std::vector<KxSpan>& spans);

// Smallest and largest of v[0 .. n), NaN values skipped (lo > hi when all
// are NaN or n is 0). The inner loop of the spans, vectorised.
void KxMinMax(const float* v, int n, float& lo, float& hi);
// Smallest and largest count of v[0 .. n) (lo > hi when n is 0).
void KxMinMaxCounts(const uint16_t* v, int n, uint16_t& lo, uint16_t& hi);

// Bounding box of spans (empty rectangle for none).
KxPixelRect KxSpanBounds(const std::vector<KxSpan>& spans);

// Paints the spans in one colour (an opaque 0xAARRGGBB pixel).
void KxFillSpans(KxPixelSurface& surface, const std::vector<KxSpan>& spans, uint32_t pixel);

// Redraws the box row by row: a pixel covered by a span becomes `pixel`,
// every other one is taken from the background (a buffer laid out like the
// surface). Putting the background back under the old curve and drawing the
// new one is then one walk through memory in order.
void KxComposeSpans(KxPixelSurface& surface, const uint32_t* background, const KxPixelRect& box,
    const std::vector<KxSpan>& spans, uint32_t pixel);
// The result of KxComposeSpans over `box`, which holds both frames' spans,
// for a surface known to hold the background with `old` painted in
// `oldPixel` (as the last frame of one curve left it). When the frames differ
// in few pixels (another Y range, a small shift), only those are written: the
// old curve's rows the new one leaves put back from the background and the
// new curve's rows painted (those it shares with the old one in the same
// colour are already right); else the box is composed. Lists of one span
// per column in increasing columns, as KxSpansOfColumns gives, take the
// first way; any others the second.
void KxReplaceSpans(KxPixelSurface& surface, const uint32_t* background, const KxPixelRect& box,
    const std::vector<KxSpan>& old, uint32_t oldPixel, const std::vector<KxSpan>& spans, uint32_t pixel);
// The same over a plain background colour.
void KxComposeSpansOn(KxPixelSurface& surface, uint32_t background, const KxPixelRect& box,
    const std::vector<KxSpan>& spans, uint32_t pixel);
