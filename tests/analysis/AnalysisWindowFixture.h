/*
 * Builds synthetic recordings in memory and opens the analysis window on them, so tests can drive
 * it without a main frame. A test calls Fill, then Open; the window works on the fixture's
 * document, and the cursor and key helpers emit the graph's own signals. Fill stores Counts of
 * each voltage, so expected readings are written as Volts(Counts(v)).
 */
#pragma once
// The analysis window on synthetic blocks, offscreen, as the frame opens it.
#include "analysis/ui/CAnalysis.h"
#include "chart/ui/CGraph.h"
#include "model/CKymaDoc.h"
#include "model/KxDocHost.h"

#include "KxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace kxwin {

class CNullHost : public IDocHost {
public:
    void UpdateAllViews() override { }
};

// Counts of the serial units' scale (10/8192 V per count, -5 V).
inline uint16_t Counts(double volts)
{
    // Clamped before the cast, since converting an out-of-range double is undefined. 0 V gives
    // 4096; -1 V gives 3276.8, stored as 3277.
    return static_cast<uint16_t>(std::clamp(std::round((volts + 5.0) * 819.2), 0.0, 65535.0));
}
inline double Volts(uint16_t counts)
{
    return static_cast<float>(counts) * (10.0f / 8192.0f) + -5.0f;
}

struct CBlockShape {
    int rate;
    int samples;
    std::function<double(int channel, int sample)> volts;
};

class AnalysisWindowTest : public ::testing::Test {
protected:
    CTempProgramDir dir;
    CRecordingMessenger messages;
    CKymaDoc doc;
    CNullHost host;
    std::unique_ptr<CAnalysis> view;

    void SetUp() override { doc.SetHost(&host); }
    void TearDown() override
    {
        // The window refers to doc, so it goes first. The host is destroyed before doc, which must
        // let go of it here.
        view.reset();
        doc.SetHost(nullptr);
    }

    void Fill(int channels, const std::vector<CBlockShape>& blocks)
    {
        doc.m_nChannels = channels;
        double start = 0;
        for (const CBlockShape& shape : blocks) {
            CBlock& b = doc.m_blocks[static_cast<size_t>(doc.AddBlock())];
            b.Init(channels, shape.rate);
            b.m_nShownChannels = channels;
            b.m_fStartTime = static_cast<float>(start);
            for (int k = 0; k < channels; ++k) {
                CChannel& c = b.GetChannel(k);
                c.SetTitle(k == 0 ? "Pressure" : "Channel " + std::to_string(k + 1));
                c.SetUnitsLine(1.0f, 0.0f, "V");
                c.SetHardwareCalibration(10.0f / 8192.0f, -5.0f);
                c.SetSize(shape.samples);
                for (int i = 0; i < shape.samples; ++i)
                    c.m_samples[static_cast<size_t>(i)] = Counts(shape.volts(k, i));
            }
            b.GetDuration();
            // Leaves 5 s between blocks: 1000 samples at 100 per second put the next start at 15
            // s.
            start += static_cast<double>(shape.samples) / shape.rate + 5;
        }
        doc.m_nCurrentBlock = blocks.empty() ? -1 : 0;
    }

    // The window opened as the frame does, on the region of the cursor times.
    void Open(double t1, double t2, int width = 1000, int height = 700)
    {
        // Set before the window opens, which takes its stretch from them: 2.0 and 5.0 at 100 per
        // second show 300 samples from sample 200.
        doc.m_fCursor1Time = static_cast<float>(t1);
        doc.m_fCursor2Time = static_cast<float>(t2);
        view = std::make_unique<CAnalysis>(doc);
        view->resize(width, height);
        view->OnInitialUpdate();
        view->show();
        view->OnActivateView(true);
    }

    // x counts samples from the start of the stretch, not of the block.
    void MoveCursor(int index, double x)
    {
        double y = 0;
        bool tracking = false;
        emit view->Graph()->CursorChange(index, x, y, tracking);
    }
    void Key(int key, int shift = 0) { emit view->Graph()->KeyDown(key, shift); }
    bool Enabled(int id)
    {
        // Passing a CCmdUI asks for the command's state; a null pointer runs it.
        CCmdUI ui(id);
        return view->OnCmdMsg(id, &ui) && ui.m_bEnabled;
    }
};

inline double Sine(int, int i)
{
    return 2.0 * std::sin(i * 0.05);
}

} // namespace kxwin

using namespace kxwin;
