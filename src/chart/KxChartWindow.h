#pragma once
// Which samples of which blocks fill the visible window of the chart. The
// recording is laid out block after block; the window starts at the left
// edge (seconds of recorded time) and lasts the display time. A window
// inside one block takes rate x display time samples from it; a window over
// several blocks is drawn at the highest rate among them, lower-rate blocks
// stretched to it, with a separator where each next block begins.
// Plain arithmetic on the block sizes; the view fetches the values.

#include <vector>

enum { kKxMaxSeparators = 10, kKxTimeLabels = 5 };

struct KxBlockExtent {
    int rate = 0; // samples per second
    int samples = 0; // samples per channel
    double startTime = 0.0;
    double Duration() const { return rate > 0 ? static_cast<double>(samples) / rate : 0.0; }
};

// How a block's samples are brought to the display rate.
enum class KxStretch {
    Whole, // by an integer factor (1 = as they are), which the signal read does
    Half, // by 2.5 on sample pairs, which the signal read does
    Linear // any other ratio: read as they are, stretched by linear interpolation
};

// One block's share of a row: the signal read asks for `fetchCount` samples
// from `firstSample` as `fetchOut` values; they fill `shareCount` values of
// the row from `rowOffset` (KxPlaceShare).
struct KxWindowPiece {
    int block = 0;
    int firstSample = 0;
    int fetchCount = 0;
    int fetchOut = 0;
    int rowOffset = 0;
    int shareCount = 0;
    KxStretch stretch = KxStretch::Whole;
    double factor = 1.0; // display rate / block rate
};

struct KxWindowPlan {
    int firstBlock = 0; // the block holding the left edge
    int startSample = 0; // its first sample in the window
    double displayStart = 0.0; // block start time + offset into it
    bool multiBlock = false;
    int displayRate = 0;
    int values = 0; // N, values per row
    std::vector<KxWindowPiece> pieces;
    int coveredBlocks = 0;
    bool tooManyBlocks = false; // more than 10: no separators
    std::vector<int> separators; // row positions where the next block begins
    bool labelShown[kKxTimeLabels] = {};
    double labelTime[kKxTimeLabels] = {};
};

// Samples in `seconds` at `rate`, truncated. Display times are floats, and
// one set to ten samples (0.01 s at 1000 /s) is stored a hair below; a
// tolerance of a millionth keeps the ten samples it was set to.
int KxSampleCount(int rate, double seconds);

// Blocks in recording order; left is clamped to 0 and above. Without blocks
// the plan is empty (0 values).
KxWindowPlan KxPlanWindow(const std::vector<KxBlockExtent>& blocks, double left, float displayTime);

// Puts the fetched values (piece.fetchOut of them) into row[rowOffset ..
// rowOffset + shareCount): copied, the last one repeated where the read gave
// fewer, or linearly stretched.
void KxPlaceShare(const KxWindowPiece& piece, const float* fetched, float* row);
