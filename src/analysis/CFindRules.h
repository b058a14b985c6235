#pragma once
// Find in the analysis window: one rule per cursor (another cursor, the
// block's start or end, a mark's text, the next or previous peak or trough
// of a channel, where a channel first crosses a level), each plus an offset
// in seconds. Find Next applies both rules from the cursors' places and
// re-centres the stretch on them; Auto Find repeats that until a step moves
// nothing. Plain arithmetic over the shown samples; the window reads them
// and draws.
//
// Threads: UI thread only.

#include <functional>
#include <string>
#include <vector>

class CAnalysisStretch;

enum KxFindKind {
    kFindCur1,
    kFindCur2,
    kFindBlockStart,
    kFindBlockEnd,
    kFindComment,
    kFindNextMax,
    kFindPrevMax,
    kFindNextMin,
    kFindPrevMin,
    kFindDataAbove,
    kFindDataBelow,
    kFindKinds
};

enum KxRepeatUntil { kRepeatNumber, kRepeatBlockEnd, kRepeatBlockStart };

// What a step reads: the block's size and rate, its marks, the band
// settings (percent) and the displayed samples of a channel.
struct KxFindContext {
    int nSamples = 0;
    int nRate = 1;
    struct Mark {
        int nSample;
        std::string strText;
    };
    std::vector<Mark> marks; // the searched block's marks, in stored order
    bool bXY = false;
    int nThreshold = 50;
    int nTolerance = 1;
    // count displayed values of channel from block sample first.
    std::function<void(int channel, int first, int count, std::vector<float>& out)> read;
};

class CFindRules {
public:
    static const char* const kKindNames[kFindKinds];
    static const char* const kRepeatNames[3];
    enum { kMaxRepeats = 10000 };

    // Which controls of a cursor's row a kind uses.
    static bool UsesChannel(int kind) { return kind >= kFindNextMax && kind < kFindKinds; }
    static bool UsesValue(int kind) { return kind >= kFindComment && kind < kFindKinds; }
    static bool UsesLevel(int kind) { return kind == kFindDataAbove || kind == kFindDataBelow; }
    // A level text: a whole decimal number in the "C" locale; false for
    // anything else, which the dialog refuses.
    static bool ParseLevel(const std::string& text, double& level);

    // Searches over n shown samples from index start; the index found, or
    // start when there is none beyond it.
    static int PeakSearch(
        const float* d, int n, int start, bool forward, bool maximum, int threshold, int tolerance);
    static int LevelSearch(const float* d, int n, int start, bool above, double level);

    // One Find Next on stretch; true when a cursor or the stretch moved.
    bool FindNext(CAnalysisStretch& stretch, const KxFindContext& ctx) const;
    // Auto Find: Find Next until a step moves nothing, at most the repeat
    // count ("Number") or kMaxRepeats; after each step that moved, onStep
    // (the window plots, measures and adds the journal line). The steps done.
    int AutoFind(
        CAnalysisStretch& stretch, const KxFindContext& ctx, const std::function<void()>& onStep) const;

    int m_nFindKind1 = 0;
    int m_nFindKind2 = 0;
    int m_nFindChannel1 = 0;
    int m_nFindChannel2 = 0;
    float m_fFindOffset1 = 0.0f;
    float m_fFindOffset2 = 0.0f;
    std::string m_strFindValue1 = "0";
    std::string m_strFindValue2 = "0";
    int m_nRepeatUntil = kRepeatNumber;
    int m_nRepeatCount = 1;

private:
    int Position(int kind, int channel, const std::string& value, int from, int cur1, int cur2,
        const CAnalysisStretch& stretch, const KxFindContext& ctx) const;
};
