#include "chart/KxTraceRender.h"

#include "model/signals/KxSignalPatterns.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

CAxisMap KxColumnMap(double xMin, double xMax, const KxPixelRect& area)
{
    // The right edge is exclusive, hence the - 1: with an area from 50 to 250, xMax lands on
    // column 249.
    return CAxisMap(xMin, xMax, area.left, area.right - 1);
}

CAxisMap KxRowMap(double yMin, double yMax, const KxPixelRect& area)
{
    // The pixel ends are swapped because rows grow downwards: with top 10 and bottom 110, yMin
    // maps to row 109 and yMax to row 10.
    return CAxisMap(yMin, yMax, area.bottom - 1, area.top);
}

bool KxUseEnvelope(double xMin, double xMax, int columns)
{
    if (columns <= 0)
        return false;
    // Strictly above the threshold: 1000 samples over 400 columns give 2.5 and use spans, 800 give
    // exactly 2 and do not. A reversed range gives a negative quotient and therefore false.
    return (xMax - xMin) / columns > kKxEnvelopeThreshold;
}

namespace {
// Min and max of v[0 .. n). For min and max, overlapping loads are harmless,
// so the last group is loaded ending at the last sample and no scalar tail
// is needed. minps(v, m) yields m when v is NaN, as the scalar test does.
inline void MinMaxOf(const float* v, int n, float& lo, float& hi)
{
#if defined(__SSE2__)
    if (n >= 4) {
        __m128 mn, mx;
        if (n >= 8) {
            __m128 mn1 = _mm_set1_ps(INFINITY), mx1 = _mm_set1_ps(-INFINITY);
            mn = mn1;
            mx = mx1;
            int i = 0;
            for (; i + 8 <= n; i += 8) {
                __m128 a = _mm_loadu_ps(v + i);
                __m128 b = _mm_loadu_ps(v + i + 4);
                mn = _mm_min_ps(a, mn);
                mx = _mm_max_ps(a, mx);
                mn1 = _mm_min_ps(b, mn1);
                mx1 = _mm_max_ps(b, mx1);
            }
            // With n = 13 the loop has taken samples 0 to 7; these two loads cover 5 to 12, so 5
            // to 7 are seen twice. n >= 8 keeps v + n - 8 inside the array.
            if (i < n) {
                __m128 a = _mm_loadu_ps(v + n - 8);
                __m128 b = _mm_loadu_ps(v + n - 4);
                mn = _mm_min_ps(a, mn);
                mx = _mm_max_ps(a, mx);
                mn1 = _mm_min_ps(b, mn1);
                mx1 = _mm_max_ps(b, mx1);
            }
            // NaN-free by now: the accumulators started from infinities.
            mn = _mm_min_ps(mn, mn1);
            mx = _mm_max_ps(mx, mx1);
        } else {
            __m128 a = _mm_loadu_ps(v);
            __m128 b = _mm_loadu_ps(v + n - 4);
            // Folding with infinity first replaces NaN lanes of a. Used directly as the
            // accumulator, such a lane would survive the next minimum, which returns its second
            // operand when a NaN is involved.
            mn = _mm_min_ps(a, _mm_set1_ps(INFINITY));
            mn = _mm_min_ps(b, mn);
            mx = _mm_max_ps(a, _mm_set1_ps(-INFINITY));
            mx = _mm_max_ps(b, mx);
        }
        // Reduces four lanes to one: the upper pair is folded onto the lower pair, then lane 1
        // onto lane 0.
        mn = _mm_min_ps(mn, _mm_movehl_ps(mn, mn));
        mn = _mm_min_ss(mn, _mm_shuffle_ps(mn, mn, 1));
        mx = _mm_max_ps(mx, _mm_movehl_ps(mx, mx));
        mx = _mm_max_ss(mx, _mm_shuffle_ps(mx, mx, 1));
        lo = _mm_cvtss_f32(mn);
        hi = _mm_cvtss_f32(mx);
        return;
    }
#endif
    // Also the path for fewer than four samples. With n = 0 the infinities come back unchanged, so
    // the caller sees lo > hi.
    float mn = INFINITY;
    float mx = -INFINITY;
    for (int i = 0; i < n; ++i) {
        float f = v[i];
        mn = f < mn ? f : mn;
        mx = f > mx ? f : mx;
    }
    lo = mn;
    hi = mx;
}
} // namespace

void KxMinMax(const float* v, int n, float& lo, float& hi)
{
    MinMaxOf(v, n, lo, hi);
}

namespace {
// Min and max of counts v[0 .. n), eight at a time. SSE2 compares signed
// 16-bit lanes only, so the counts are read with their top bit flipped
// (0 .. 65535 onto -32768 .. 32767, order kept) and flipped back at the end.
// As for the floats, the last group is loaded ending at the last count.
// With `copy`, the counts are also written there as they are read.
template<bool Copy>
inline void MinMaxOfCounts(const uint16_t* v, int n, uint16_t& lo, uint16_t& hi, uint16_t* copy)
{
#if defined(__SSE2__)
    if (n >= 8) {
        // Columns hold nearly the same number of counts, so this loop runs
        // the same number of times column after column and its exit is
        // predicted; the last group always ends at the last count.
        const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
        auto load = [&](int at) {
            __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + at));
            if (Copy)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + at), raw);
            return _mm_xor_si128(raw, flip);
        };
        __m128i mn = load(0);
        __m128i mx = mn;
        __m128i mn1 = mn, mx1 = mn;
        int i = 8;
        for (; i + 16 < n; i += 16) {
            __m128i a = load(i);
            __m128i b = load(i + 8);
            mn = _mm_min_epi16(mn, a);
            mx = _mm_max_epi16(mx, a);
            mn1 = _mm_min_epi16(mn1, b);
            mx1 = _mm_max_epi16(mx1, b);
        }
        if (i + 8 < n) {
            __m128i a = load(i);
            mn = _mm_min_epi16(mn, a);
            mx = _mm_max_epi16(mx, a);
        }
        __m128i a = load(n - 8);
        mn1 = _mm_min_epi16(mn1, a);
        mx1 = _mm_max_epi16(mx1, a);
        mn = _mm_min_epi16(mn, mn1);
        mx = _mm_max_epi16(mx, mx1);
        mn = _mm_min_epi16(mn, _mm_shuffle_epi32(mn, _MM_SHUFFLE(1, 0, 3, 2)));
        mx = _mm_max_epi16(mx, _mm_shuffle_epi32(mx, _MM_SHUFFLE(1, 0, 3, 2)));
        mn = _mm_min_epi16(mn, _mm_shuffle_epi32(mn, _MM_SHUFFLE(2, 3, 0, 1)));
        mx = _mm_max_epi16(mx, _mm_shuffle_epi32(mx, _MM_SHUFFLE(2, 3, 0, 1)));
        mn = _mm_min_epi16(mn, _mm_shufflelo_epi16(mn, _MM_SHUFFLE(2, 3, 0, 1)));
        mx = _mm_max_epi16(mx, _mm_shufflelo_epi16(mx, _MM_SHUFFLE(2, 3, 0, 1)));
        lo = static_cast<uint16_t>(_mm_cvtsi128_si32(mn) ^ 0x8000);
        hi = static_cast<uint16_t>(_mm_cvtsi128_si32(mx) ^ 0x8000);
        return;
    }
#endif
    unsigned mn = 65535;
    unsigned mx = 0;
    for (int i = 0; i < n; ++i) {
        unsigned c = v[i];
        if (Copy)
            copy[i] = v[i];
        mn = c < mn ? c : mn;
        mx = c > mx ? c : mx;
    }
    if (n <= 0)
        mn = 1, mx = 0;
    lo = static_cast<uint16_t>(mn);
    hi = static_cast<uint16_t>(mx);
}
} // namespace

void KxMinMaxCounts(const uint16_t* v, int n, uint16_t& lo, uint16_t& hi)
{
    MinMaxOfCounts<false>(v, n, lo, hi, nullptr);
}

namespace {
// Pixel row of a value, kept within one row beyond the area so that off-scale
// values clip instead of overflowing an int.
inline int RowOf(const CAxisMap& my, double v, const KxPixelRect& area)
{
    // The added 0.5 turns the floor below into rounding to the nearest row.
    double p = my.ToPixel(v) + 0.5;
    if (!(p >= area.top - 1))
        return area.top - 1; // above the area (NaN falls here too)
    if (p >= area.bottom)
        return area.bottom;
    // floor() of a value known to lie in a small range, without a libm call.
    int r = static_cast<int>(p);
    // The cast truncates toward zero, which is one too high for negative fractions: p = -0.3 gives
    // 0, which is greater than p, so the result is -1.
    return r > p ? r - 1 : r;
}

// ceil(t) of sample positions within 0 .. n, as an index.
inline int CeilIndex(double t, int n)
{
    // Written as a negation so that NaN takes this branch too and never reaches the cast.
    if (!(t > 0))
        return 0;
    if (t >= n)
        return n;
    int i = static_cast<int>(t);
    // t = 2.3 truncates to 2 and is raised to 3, while t = 3.0 stays 3.
    return i < t ? i + 1 : i;
}
} // namespace

namespace {
// The columns of a curve of n samples in the area: column c takes the
// samples whose X pixel lies in [c - 0.5, c + 0.5), for the columns c0 .. c1
// that have any. Sizes out for them, every column still without a range.
struct CColumnWalk {
    CColumnWalk(int count, const CAxisMap& mx, const KxPixelRect& area, KxColumnValues& out)
        : n(count)
    {
        out.first = area.left;
        out.lo.clear();
        out.hi.clear();
        if (n <= 0 || area.Width() <= 0 || area.Height() <= 0)
            return;
        // ToValue without its division: FirstSample runs once per pixel column.
        perPixel = 1.0 / mx.PixelsPerUnit();
        origin = mx.ToValue(0);
        double firstPixel = std::floor(mx.ToPixel(0) + 0.5);
        double lastPixel = std::floor(mx.ToPixel(n - 1) + 0.5);
        c0 = static_cast<int>(std::max<double>(area.left, firstPixel));
        c1 = static_cast<int>(std::min<double>(area.right - 1, lastPixel));
        if (c0 > c1)
            return;
        out.first = c0;
        out.lo.assign(static_cast<size_t>(c1 - c0 + 1), INFINITY);
        out.hi.assign(static_cast<size_t>(c1 - c0 + 1), -INFINITY);
    }
    bool Empty() const { return c0 > c1; }
    int FirstSample(int column) const { return CeilIndex(origin + (column - 0.5) * perPixel, n); }

    int n;
    double perPixel = 1.0;
    double origin = 0.0;
    int c0 = 0;
    int c1 = -1;
};
} // namespace

void KxColumnEnvelope(const float* y, int n, const CAxisMap& mx, const CAxisMap& my, const KxPixelRect& area,
    std::vector<KxSpan>& spans)
{
    KxColumnValues columns;
    KxColumnRanges(y, n, mx, area, columns);
    KxSpansOfColumns(columns, my, area, spans);
}

void KxColumnRanges(const float* y, int n, const CAxisMap& mx, const KxPixelRect& area, KxColumnValues& out)
{
    CColumnWalk walk(n, mx, area, out);
    if (walk.Empty())
        return;
    const int c0 = walk.c0, c1 = walk.c1;
    auto firstSample = [&](int column) { return walk.FirstSample(column); };
    float* lo = out.lo.data() - c0;
    float* hi = out.hi.data() - c0;
    int a = firstSample(c0);
    // The curve enters the area from the sample just left of it.
    bool havePrevious = a > 0 && !std::isnan(y[a - 1]);
    float previous = havePrevious ? y[a - 1] : 0.0f;
    for (int c = c0; c <= c1; ++c) {
        int b = firstSample(c + 1);
        if (a >= b)
            continue;
        float mn = 0;
        float mxv = 0;
        MinMaxOf(y + a, b - a, mn, mxv);
        float last = y[b - 1];
        a = b;
        if (!(mn <= mxv)) { // all NaN: a gap
            havePrevious = false;
            continue;
        }
        if (havePrevious) {
            mn = std::min(mn, previous);
            mxv = std::max(mxv, previous);
        }
        havePrevious = !std::isnan(last);
        previous = last;
        lo[c] = mn;
        hi[c] = mxv;
    }
}

namespace {
template<bool Copy>
void ColumnRangesOfCounts(const uint16_t* counts, int n, uint16_t* copy, float scale, float offset,
    const CAxisMap& mx, const KxPixelRect& area, KxColumnValues& out)
{
    auto copyOver = [&](int from, int to) {
        if (Copy && to > from)
            std::copy(counts + from, counts + to, copy + from);
    };
    // The walk of KxColumnRanges; counts have no gaps.
    CColumnWalk walk(n, mx, area, out);
    if (walk.Empty()) {
        copyOver(0, n);
        return;
    }
    const int c0 = walk.c0, c1 = walk.c1;
    auto firstSample = [&](int column) { return walk.FirstSample(column); };
    float* lo = out.lo.data() - c0;
    float* hi = out.hi.data() - c0;
    // The calibrated signal's own expression, so each end is the very float
    // the calibrated sample would be.
    auto units = [=](unsigned c) { return kx::Units(c, scale, offset); };
    const bool falling = scale < 0;
    int a = firstSample(c0);
    copyOver(0, a);
    bool havePrevious = a > 0;
    unsigned previous = havePrevious ? counts[a - 1] : 0;
    for (int c = c0; c <= c1; ++c) {
        int b = firstSample(c + 1);
        if (a >= b)
            continue;
        uint16_t mn = 0;
        uint16_t mxc = 0;
        MinMaxOfCounts<Copy>(counts + a, b - a, mn, mxc, Copy ? copy + a : nullptr);
        unsigned least = mn;
        unsigned most = mxc;
        if (havePrevious) {
            least = std::min(least, previous);
            most = std::max(most, previous);
        }
        havePrevious = true;
        previous = counts[b - 1];
        a = b;
        lo[c] = units(falling ? most : least);
        hi[c] = units(falling ? least : most);
    }
    copyOver(a, n);
}
} // namespace

void KxColumnRangesOfCounts(const uint16_t* counts, int n, float scale, float offset, const CAxisMap& mx,
    const KxPixelRect& area, KxColumnValues& out)
{
    ColumnRangesOfCounts<false>(counts, n, nullptr, scale, offset, mx, area, out);
}

void KxCopyColumnRangesOfCounts(const uint16_t* counts, int n, uint16_t* copy, float scale, float offset,
    const CAxisMap& mx, const KxPixelRect& area, KxColumnValues& out)
{
    ColumnRangesOfCounts<true>(counts, n, copy, scale, offset, mx, area, out);
}

void KxSpansOfColumns(
    const KxColumnValues& columns, const CAxisMap& my, const KxPixelRect& area, std::vector<KxSpan>& spans)
{
    spans.clear();
    const size_t n = columns.lo.size();
    if (n == 0 || area.Height() <= 0)
        return;
    spans.resize(n);
    KxSpan* out = spans.data();
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        float mn = columns.lo[i];
        float mxv = columns.hi[i];
        if (!(mn <= mxv))
            continue;
        // The largest value gives the upper row; the swap below covers a mapping whose Y axis runs
        // the other way.
        int r0 = RowOf(my, mxv, area);
        int r1 = RowOf(my, mn, area);
        if (r0 > r1)
            std::swap(r0, r1);
        // RowOf reports values off the area as top - 1 or bottom. A column wholly above gets r0 =
        // r1 = top - 1, which clipping turns into top and top - 1, an empty run that is dropped.
        r0 = std::max(r0, area.top);
        r1 = std::min(r1, area.bottom - 1);
        if (r0 > r1)
            continue;
        out[count++] = {columns.first + static_cast<int>(i), r0, r1};
    }
    spans.resize(count);
}

KxPixelRect KxSpanBounds(const std::vector<KxSpan>& spans)
{
    if (spans.empty())
        return {};
    KxPixelRect r {spans.front().x, spans.front().y0, spans.front().x + 1, spans.front().y1 + 1};
    for (const KxSpan& s : spans) {
        r.left = std::min(r.left, s.x);
        r.right = std::max(r.right, s.x + 1);
        r.top = std::min(r.top, s.y0);
        r.bottom = std::max(r.bottom, s.y1 + 1);
    }
    return r;
}

namespace {
// Pixels outside the spans come from the background buffer, else from the
// plain colour when `plain`, else stay.
void Compose(KxPixelSurface& surface, const uint32_t* background, bool plain, uint32_t fill, KxPixelRect box,
    const std::vector<KxSpan>& spans, uint32_t pixel)
{
    box.left = std::max(box.left, 0);
    box.top = std::max(box.top, 0);
    box.right = std::min(box.right, surface.width);
    box.bottom = std::min(box.bottom, surface.height);
    const int width = box.Width();
    if (width <= 0 || box.Height() <= 0)
        return;
    // Per column of the box, the rows its span covers (none: lo > hi).
    thread_local std::vector<int32_t> lo, hi;
    // A table by column spares a search through the spans for each pixel. The starting values put
    // every row outside, so columns without a span show what lies beneath.
    lo.assign(static_cast<size_t>(width) + 4, INT32_MAX);
    hi.assign(static_cast<size_t>(width) + 4, INT32_MIN);
    for (const KxSpan& s : spans) {
        int i = s.x - box.left;
        if (i < 0 || i >= width)
            continue;
        lo[static_cast<size_t>(i)] = s.y0;
        hi[static_cast<size_t>(i)] = s.y1;
    }
    for (int y = box.top; y < box.bottom; ++y) {
        const size_t at
            = static_cast<size_t>(y) * static_cast<size_t>(surface.stride) + static_cast<size_t>(box.left);
        uint32_t* row = surface.bits + at;
        // Without a background buffer this points at the row itself, so an uncovered pixel is read
        // and written back unchanged.
        const uint32_t* back = background ? background + at : row;
        int i = 0;
#if defined(__SSE2__)
        const __m128i yv = _mm_set1_epi32(y);
        const __m128i pv = _mm_set1_epi32(static_cast<int>(pixel));
        const __m128i fv = _mm_set1_epi32(static_cast<int>(fill));
        for (; i + 4 <= width; i += 4) {
            __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo.data() + i));
            __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi.data() + i));
            __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(l, yv), _mm_cmpgt_epi32(yv, h));
            __m128i under = plain ? fv : _mm_loadu_si128(reinterpret_cast<const __m128i*>(back + i));
            // Bitwise select: the mask is all ones where the row lies outside the span and takes
            // `under` there, the curve colour elsewhere. For a span of rows 5 to 8, both y = 5 and
            // y = 8 count as covered.
            __m128i v = _mm_or_si128(_mm_andnot_si128(outside, pv), _mm_and_si128(outside, under));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), v);
        }
#endif
        // Takes the up to three pixels left after the groups of four, or the whole row without
        // SSE2.
        for (; i < width; ++i)
            row[i] = (lo[static_cast<size_t>(i)] <= y && y <= hi[static_cast<size_t>(i)]) ? pixel
                : plain                                                                   ? fill
                                                                                          : back[i];
    }
}
} // namespace

void KxFillSpans(KxPixelSurface& surface, const std::vector<KxSpan>& spans, uint32_t pixel)
{
    Compose(surface, nullptr, false, 0, KxSpanBounds(spans), spans, pixel);
}

void KxComposeSpans(KxPixelSurface& surface, const uint32_t* background, const KxPixelRect& box,
    const std::vector<KxSpan>& spans, uint32_t pixel)
{
    Compose(surface, background, false, 0, box, spans, pixel);
}

void KxComposeSpansOn(KxPixelSurface& surface, uint32_t background, const KxPixelRect& box,
    const std::vector<KxSpan>& spans, uint32_t pixel)
{
    Compose(surface, nullptr, true, background, box, spans, pixel);
}

namespace {
// Column by column, each pixel costs a cache line of its own, which a walk
// through the rows in order shares among sixteen pixels and streams. Above
// one changed pixel in this many of the box walked so far (a new window),
// the rest is left to that walk; this many columns' worth first, so that a
// change at the start alone does not decide it.
constexpr long long kReplaceShare = 4;
constexpr long long kReplaceStartColumns = 32;
} // namespace

void KxReplaceSpans(KxPixelSurface& surface, const uint32_t* background, const KxPixelRect& box,
    const std::vector<KxSpan>& old, uint32_t oldPixel, const std::vector<KxSpan>& spans, uint32_t pixel)
{
    const int top = std::max(box.top, 0);
    const int bottom = std::min(box.bottom, surface.height);
    if (std::min(box.right, surface.width) <= std::max(box.left, 0) || bottom <= top)
        return;
    // Whatever is written here is already the final picture, so handing
    // over to the full compose of the box at any point is exact.
    auto composeBox = [&] { Compose(surface, background, false, 0, box, spans, pixel); };
    const size_t stride = static_cast<size_t>(surface.stride);
    auto restore = [&](int x, int y0, int y1) {
        for (int y = y0; y <= y1; ++y) {
            const size_t at = static_cast<size_t>(y) * stride + static_cast<size_t>(x);
            surface.bits[at] = background[at];
        }
    };
    auto paint = [&](int x, int y0, int y1) {
        for (int y = y0; y <= y1; ++y)
            surface.bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] = pixel;
    };
    const bool samePixel = oldPixel == pixel;
    long long changed = 0;
    long long walked = 0;
    auto o = old.begin();
    auto n = spans.begin();
    int previous = INT_MIN;
    while (o != old.end() || n != spans.end()) {
        const int x = o == old.end() ? n->x : n == spans.end() ? o->x : std::min(o->x, n->x);
        if (x <= previous) { // not one span per column, in order
            composeBox();
            return;
        }
        previous = x;
        // Each frame's rows in this column, clipped to the box (none: lo > hi).
        int o0 = 1, o1 = 0, n0 = 1, n1 = 0;
        if (o != old.end() && o->x == x) {
            o0 = std::max(o->y0, top), o1 = std::min(o->y1, bottom - 1);
            ++o;
        }
        if (n != spans.end() && n->x == x) {
            n0 = std::max(n->y0, top), n1 = std::min(n->y1, bottom - 1);
            ++n;
        }
        if (x < box.left || x >= box.right || x < 0 || x >= surface.width)
            continue;
        if (n0 > n1) {
            restore(x, o0, o1);
            changed += std::max(o1 - o0 + 1, 0);
        } else {
            // The old rows above and below the new span.
            restore(x, o0, std::min(o1, n0 - 1));
            restore(x, std::max(o0, n1 + 1), o1);
            const int shared = std::max(std::min(o1, n1) - std::max(o0, n0) + 1, 0);
            changed += std::max(o1 - o0 + 1, 0) + (n1 - n0 + 1) - (samePixel ? 2 : 1) * shared;
            if (!samePixel || shared == 0) {
                paint(x, n0, n1);
            } else {
                // The new rows above and below the old span.
                paint(x, n0, std::min(n1, o0 - 1));
                paint(x, std::max(n0, o1 + 1), n1);
            }
        }
        ++walked;
        if (changed * kReplaceShare > (walked + kReplaceStartColumns) * (bottom - top)) {
            composeBox();
            return;
        }
    }
}
