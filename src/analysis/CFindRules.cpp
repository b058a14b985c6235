/*
 * Moves the two cursors of a stretch by one rule each and centres the stretch between them.
 * FindNext turns the cursor offsets into block sample numbers, lets Position find each rule's
 * target, adds the rule's offset in seconds and converts back to offsets. Peak and level rules
 * look only at the samples the stretch shows, read through the context's callback, and give back
 * their starting place when they find nothing. That is what lets AutoFind stop, as it repeats
 * FindNext until a step moves nothing.
 */
#include "analysis/CFindRules.h"

#include "analysis/CAnalysisStretch.h"

#include <algorithm>
#include <charconv>
#include <cmath>

const char* const CFindRules::kKindNames[kFindKinds] = {"Cur1", "Cur2", "Block Start", "Block End", "Comment",
    "Next Max", "Prev Max", "Next Min", "Prev Min", "Data Above", "Data Below"};
const char* const CFindRules::kRepeatNames[3] = {"Number", "Block End", "Block Start"};

bool CFindRules::ParseLevel(const std::string& text, double& level)
{
    size_t a = text.find_first_not_of(" \t");
    size_t b = text.find_last_not_of(" \t");
    if (a == std::string::npos)
        return false;
    const char* first = text.data() + a;
    const char* last = text.data() + b + 1;
    if (*first == '+')
        ++first;
    double v = 0.0;
    // from_chars takes no leading plus, hence the skip above. The text must be used up to its last
    // character, so "1.5 mV" is refused, and isfinite refuses "inf" and "nan". On refusal level
    // keeps its old value.
    auto [p, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || p != last || !std::isfinite(v))
        return false;
    level = v;
    return true;
}

int CFindRules::PeakSearch(
    const float* d, int n, int start, bool forward, bool maximum, int threshold, int tolerance)
{
    if (n <= 0 || start < 0 || start >= n)
        return start;
    const auto [lo, hi] = std::minmax_element(d, d + n);
    const double range = static_cast<double>(*hi) - *lo;
    // Two levels give hysteresis, so noise around one level does not split a peak. Data from 0 to
    // 100 with threshold 50 and tolerance 1 give L = 49 and U = 51.
    const double L = *lo + range * (threshold - tolerance) * 0.01;
    const double U = *lo + range * (threshold + tolerance) * 0.01;
    const int step = forward ? 1 : -1;
    auto inside = [n](int i) { return i >= 0 && i < n; };
    // Peaks are samples above U, left below L; troughs the mirror, as a run
    // below U whose extreme lies below L.
    auto more = [maximum](float a, float b) { return maximum ? a > b : a < b; };
    int i = start;
    int fallback = -1;
    float extreme = d[start];
    if (maximum ? d[i] > U : d[i] < L) {
        // The start already lies in a peak or trough, which has to be left before the next one can
        // count. A more extreme sample met on the way out is kept as the fallback, used when no
        // further peak follows.
        while (inside(i) && (maximum ? d[i] > L : d[i] < U)) {
            if (more(d[i], extreme)) {
                extreme = d[i];
                fallback = i;
            }
            i += step;
        }
    }
    while (inside(i) && (maximum ? d[i] < U : d[i] > L))
        i += step;
    int found = -1;
    while (inside(i) && (maximum ? d[i] > U : d[i] < U)) {
        // The strict comparison keeps the first of equal extremes. For the data 0, 100, 0, 80, 0
        // with start 1, the walk leaves the 100, skips the 0 and finds the 80 at index 3.
        if ((maximum || d[i] < L) && (found < 0 || more(d[i], d[found])))
            found = i;
        i += step;
    }
    if (found < 0)
        found = fallback;
    if (found < 0 || (forward ? found <= start : found >= start))
        return start;
    return found;
}

int CFindRules::LevelSearch(const float* d, int n, int start, bool above, double level)
{
    // The start itself is tested too, so a start already beyond the level is its own result.
    for (int i = std::max(0, start); i < n; ++i)
        if (above ? d[i] > level : d[i] < level)
            return i;
    return start;
}

int CFindRules::Position(int kind, int channel, const std::string& value, int from, int cur1, int cur2,
    const CAnalysisStretch& stretch, const KxFindContext& ctx) const
{
    switch (kind) {
    case kFindCur1:
        return cur1;
    case kFindCur2:
        return cur2;
    case kFindBlockStart:
        return 0;
    case kFindBlockEnd:
        return ctx.nSamples;
    case kFindComment:
        if (ctx.bXY)
            return 0;
        // Marks are searched from the first stored one, not from the cursor.
        for (const KxFindContext::Mark& m : ctx.marks)
            if (m.strText.find(value) != std::string::npos)
                return m.nSample;
        return 0;
    default:
        break;
    }
    if (!ctx.read || kind < kFindNextMax || kind >= kFindKinds)
        return from;
    std::vector<float> d;
    ctx.read(channel, stretch.First(), stretch.Count(), d);
    const int n = static_cast<int>(d.size());
    // from is a block sample number, while the values read are indexed from the first shown
    // sample; the last line of the method converts back.
    const int s = from - stretch.First();
    if (s < 0 || s >= n)
        return from;
    int found = s;
    if (kind == kFindDataAbove || kind == kFindDataBelow) {
        double level = 0.0;
        if (!ParseLevel(value, level))
            return from; // the dialog refuses such a text; a stored one finds nothing
        found = LevelSearch(d.data(), n, s, kind == kFindDataAbove, level);
    } else {
        const bool forward = kind == kFindNextMax || kind == kFindNextMin;
        const bool maximum = kind == kFindNextMax || kind == kFindPrevMax;
        found = PeakSearch(d.data(), n, s, forward, maximum, ctx.nThreshold, ctx.nTolerance);
    }
    return stretch.First() + found;
}

bool CFindRules::FindNext(CAnalysisStretch& stretch, const KxFindContext& ctx) const
{
    stretch.OrderCursors();
    const int oldFirst = stretch.First();
    const int old1 = stretch.Cursor1(), old2 = stretch.Cursor2();
    long long a1 = oldFirst + old1, a2 = oldFirst + old2;
    const int start2 = static_cast<int>(a2);

    // Sees a1 by reference, so the second rule gets cursor 1's new place while the first gets
    // cursor 2's old one. With rate 1000, the rule "Cur1" and offset 0.5 put cursor 2 at 500
    // samples after the new cursor 1. A block end takes no offset.
    auto apply = [&](int kind, int channel, const std::string& value, float offset, long long from) {
        long long p = Position(
            kind, channel, value, static_cast<int>(from), static_cast<int>(a1), start2, stretch, ctx);
        if (kind == kFindBlockEnd)
            return p;
        return static_cast<long long>(std::trunc(p + static_cast<double>(ctx.nRate) * offset));
    };
    a1 = apply(m_nFindKind1, m_nFindChannel1, m_strFindValue1, m_fFindOffset1, a1);
    a2 = apply(m_nFindKind2, m_nFindChannel2, m_strFindValue2, m_fFindOffset2, a2);

    const int count = stretch.Count();
    // Targets 5200 and 5400 with 1000 samples shown give first 4800. The cursor offsets are taken
    // after this move, since they count from the new first sample.
    const long long first = (a1 + a2) / 2 - count / 2;
    if (first > 0 && first < ctx.nSamples - count)
        stretch.SetFirst(static_cast<int>(first));
    auto offset = [&](long long a) {
        return static_cast<int>(std::clamp<long long>(a - stretch.First(), -1000000000LL, 1000000000LL));
    };
    stretch.SetCursor(1, offset(a1));
    stretch.SetCursor(2, offset(a2));
    stretch.OrderCursors();
    // A re-centring onto the same stretch with the cursors where they were
    // moved nothing, and must not count as an event found.
    return stretch.First() != oldFirst || stretch.Cursor1() != old1 || stretch.Cursor2() != old2;
}

int CFindRules::AutoFind(
    CAnalysisStretch& stretch, const KxFindContext& ctx, const std::function<void()>& onStep) const
{
    // The other two modes run until a step moves nothing; the cap ends a run whose steps keep
    // moving the cursors.
    const int repeats
        = m_nRepeatUntil == kRepeatNumber ? std::min<int>(m_nRepeatCount, kMaxRepeats) : kMaxRepeats;
    int steps = 0;
    while (steps < repeats && FindNext(stretch, ctx)) {
        ++steps;
        if (onStep)
            onStep();
    }
    return steps;
}
