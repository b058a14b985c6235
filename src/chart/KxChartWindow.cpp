#include "chart/KxChartWindow.h"

#include <algorithm>
#include <cmath>

namespace {
int TruncToInt(double v)
{
    if (!(v > 0))
        return 0;
    return v >= 2147483647.0 ? 2147483647 : static_cast<int>(v);
}
} // namespace

int KxSampleCount(int rate, double seconds)
{
    return TruncToInt(rate * seconds * (1.0 + 1e-6));
}

KxWindowPlan KxPlanWindow(const std::vector<KxBlockExtent>& blocks, double left, float displayTimeF)
{
    KxWindowPlan plan;
    if (blocks.empty())
        return plan;
    const double displayTime = displayTimeF;
    // A negative left edge (recording shorter than the window) starts at 0,
    // never before the first sample.
    double remaining = left > 0 ? left : 0.0;
    int b = 0;
    const int last = static_cast<int>(blocks.size()) - 1;
    while (remaining > blocks[static_cast<size_t>(b)].Duration() && b < last) {
        remaining -= blocks[static_cast<size_t>(b)].Duration();
        ++b;
    }
    const KxBlockExtent& first = blocks[static_cast<size_t>(b)];
    plan.firstBlock = b;
    // A left edge meant to lie on a sample often lies a hair before it (0.29 s
    // in binary, edges moved by float display times, at most a few
    // thousandths of a sample): it starts at that sample, as the times read
    // for the window say.
    plan.startSample = TruncToInt(first.rate * remaining + 0.01);
    plan.displayStart = first.startTime + remaining;
    const double leftInFirst = first.Duration() - remaining;

    if (displayTime <= leftInFirst || b == last) {
        plan.displayRate = first.rate;
        plan.values = KxSampleCount(first.rate, displayTime);
        plan.coveredBlocks = 1;
        plan.pieces.push_back({b, plan.startSample, plan.values, plan.values, 0, plan.values});
        for (int j = 0; j < kKxTimeLabels; ++j) {
            plan.labelShown[j] = true;
            plan.labelTime[j] = plan.displayStart + j * 0.25 * displayTime;
        }
        return plan;
    }

    plan.multiBlock = true;
    plan.labelShown[0] = true;
    plan.labelTime[0] = plan.displayStart;
    for (int j = 1; j < kKxTimeLabels - 1; ++j) {
        plan.labelTime[j] = plan.displayStart + j * 0.25 * displayTime;
        plan.labelShown[j] = j * 0.25 * displayTime < leftInFirst;
    }
    plan.labelTime[kKxTimeLabels - 1] = plan.displayStart + displayTime;

    std::vector<int> covered {b};
    double unused = displayTime - leftInFirst;
    for (int j = b + 1; unused > 0 && j <= last; ++j) {
        covered.push_back(j);
        unused -= blocks[static_cast<size_t>(j)].Duration();
    }
    plan.coveredBlocks = static_cast<int>(covered.size());
    plan.tooManyBlocks = plan.coveredBlocks > kKxMaxSeparators;
    int rate = 0;
    for (int j : covered)
        rate = std::max(rate, blocks[static_cast<size_t>(j)].rate);
    plan.displayRate = rate;
    plan.values = KxSampleCount(rate, displayTime);

    int pos = 0;
    for (size_t c = 0; c < covered.size(); ++c) {
        const KxBlockExtent& blk = blocks[static_cast<size_t>(covered[c])];
        KxWindowPiece piece;
        piece.block = covered[c];
        piece.firstSample = c == 0 ? plan.startSample : 0;
        piece.rowOffset = pos;
        int available = std::max(0, blk.samples - piece.firstSample);
        int blockRate = std::max(1, blk.rate);
        // Stretched by the true rate ratio (2.5 for 200 into 500 samples/s),
        // so every block keeps its own length on the time axis.
        piece.factor = static_cast<double>(rate) / blockRate;
        int room = std::max(0, plan.values - pos);
        piece.shareCount = std::min(room, TruncToInt(available * piece.factor));
        // Enough samples for the share, with a pair to spare for the stretching.
        int fetch = std::min(available, static_cast<int>(std::ceil(piece.shareCount / piece.factor)) + 2);
        if (rate % blockRate == 0) {
            piece.stretch = KxStretch::Whole;
            piece.fetchCount = fetch;
            piece.fetchOut = fetch * (rate / blockRate);
        } else if (2 * rate == 5 * blockRate) {
            piece.stretch = KxStretch::Half;
            piece.fetchCount = fetch & ~1; // whole pairs
            piece.fetchOut = piece.fetchCount / 2 * 5;
        } else {
            piece.stretch = KxStretch::Linear;
            piece.fetchCount = fetch;
            piece.fetchOut = fetch;
        }
        pos += piece.shareCount;
        plan.pieces.push_back(piece);
        if (c + 1 < covered.size() && !plan.tooManyBlocks
            && static_cast<int>(plan.separators.size()) < kKxMaxSeparators)
            plan.separators.push_back(pos);
    }
    return plan;
}

void KxPlaceShare(const KxWindowPiece& piece, const float* fetched, float* row)
{
    float* out = row + piece.rowOffset;
    const int share = piece.shareCount;
    if (share <= 0)
        return;
    if (piece.fetchOut <= 0) {
        std::fill(out, out + share, 0.0f);
        return;
    }
    if (piece.stretch != KxStretch::Linear) {
        int copied = std::min(share, piece.fetchOut);
        std::copy(fetched, fetched + copied, out);
        std::fill(out + copied, out + share, fetched[piece.fetchOut - 1]);
        return;
    }
    const int last = piece.fetchOut - 1;
    for (int i = 0; i < share; ++i) {
        double t = i / piece.factor;
        int a = static_cast<int>(t);
        if (a >= last) {
            out[i] = fetched[last];
            continue;
        }
        float f = static_cast<float>(t - a);
        out[i] = fetched[a] + (fetched[a + 1] - fetched[a]) * f;
    }
}
