#pragma once
// A small recording and the 16 graph models of a chart window over it, with
// the chart's cursor set on every graph.

#include "chart/CChartCursors.h"
#include "chart/CGraphModel.h"
#include "chart/CMarkSlots.h"
#include "model/CKymaDoc.h"

#include "KxTestSupport.h"

#include <array>

class CMarksFixture {
public:
    // channels channels at rate samples per second.
    explicit CMarksFixture(int rate = 1000, int channels = 4);
    ~CMarksFixture();

    // A block of `seconds` from start; channel k's raw sample i is
    // (k + 1) * i (mod 65536). Returns its index.
    int AddBlock(double start, double seconds);
    // The window shows `points` samples: channel k's curve is (k + 1) * x.
    void PlotWindow(int points);
    // A mark of `block` at its sample (time from the block's start and rate).
    void AddMark(int block, int sample, const std::string& text = "m");

    CTempProgramDir m_dir; // the diagnostic log goes here
    CKymaDoc m_doc;
    std::array<CGraphModel, kKxChartGraphs> m_graphs;
    CChartCursors m_cursors {m_doc};
    CMarkSlots m_marks {m_doc, m_cursors};
    KxCursorWindow m_window;
    std::vector<KxCursorReadout> m_readouts;
};
