/*
 * Builds the document, graphs and cursors that the marks tests share, with sample values that can
 * be worked out by hand. The constructor sets up the template block first, because AddBlock in the
 * document copies it; AddMark then needs a block that already exists. Two global flags are cleared
 * on both ends so that no test inherits them.
 */
#include "MarksFixture.h"

#include "base/KxGlobals.h"

CMarksFixture::CMarksFixture(int rate, int channels)
{
    m_doc.m_templateBlock.Init(channels, rate);
    m_doc.m_nChannels = channels;
    std::array<CGraphModel*, kKxChartGraphs> graphs {};
    for (size_t k = 0; k < graphs.size(); ++k) {
        CChartCursors::CreateCursors(m_graphs[k]);
        m_graphs[k].Plots().Add();
        graphs[k] = &m_graphs[k];
    }
    // The cursors get pointers into m_graphs, a fixed array whose elements do not move while the
    // fixture lives.
    m_cursors.SetGraphs(graphs);
    // Readouts are collected in order, so a test can inspect them afterwards.
    m_cursors.SetReadoutSink([this](const KxCursorReadout& r) { m_readouts.push_back(r); });
    m_window.rate = rate;
    m_window.displayStart = 0.0;
    m_window.channels = channels;
    g_bRegionSelected = false;
    g_bScopeMode = 0;
}

CMarksFixture::~CMarksFixture()
{
    g_bRegionSelected = false;
    g_bScopeMode = 0;
}

int CMarksFixture::AddBlock(double start, double seconds)
{
    int index = m_doc.AddBlock();
    CBlock& b = m_doc.m_blocks[static_cast<size_t>(index)];
    b.m_fStartTime = static_cast<float>(start);
    int n = static_cast<int>(seconds * b.m_nRate);
    for (int k = 0; k < b.m_nChannels; ++k) {
        CChannel& ch = b.GetChannel(k);
        ch.SetSize(n);
        // The cast wraps large products: channel index 1 at sample 40000 stores 80000 - 65536 =
        // 14464.
        for (int i = 0; i < n; ++i)
            ch.SetSample(static_cast<uint16_t>((k + 1) * i), i);
    }
    // Called for its effect and not its result: the block's m_nSamples holds the sample count
    // afterwards.
    b.GetDuration(0);
    // Adds recorded length only; gaps between blocks do not count.
    m_doc.m_fTotalTime += static_cast<float>(seconds);
    return index;
}

void CMarksFixture::PlotWindow(int points)
{
    for (size_t k = 0; k < m_graphs.size(); ++k) {
        std::vector<float> y(static_cast<size_t>(points));
        for (int i = 0; i < points; ++i)
            y[static_cast<size_t>(i)] = static_cast<float>((k + 1) * i);
        m_graphs[k].XAxis().SetMinMax(0, points - 1);
        m_graphs[k].PlotY(y.data(), points);
    }
}

void CMarksFixture::AddMark(int block, int sample, const std::string& text)
{
    const CBlock& b = m_doc.m_blocks[static_cast<size_t>(block)];
    // The cast comes before the division, so sample 150 at 100 per second gives 1.5 s and not 1.
    m_doc.m_comments.emplace_back(
        text, block, sample, b.m_fStartTime + static_cast<double>(sample) / b.m_nRate);
}
