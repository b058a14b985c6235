#pragma once
// A chart view on a document filled with synthetic blocks, with a host that
// repaints the view whenever the document asks for it.

#include "chart/ui/CGraph.h"
#include "chart/ui/CKymaView.h"
#include "model/CKymaDoc.h"
#include "model/KxDocHost.h"

#include "KxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace kxchart {

// Counts and forwards the document's requests to the view.
class CViewHost : public IDocHost {
public:
    CKymaView* view = nullptr;
    int updates = 0;
    void UpdateAllViews() override
    {
        ++updates;
        if (view)
            view->update();
    }
};

// Counts of a signal in volts with the serial units' scale (10/8192 V, -5 V).
inline uint16_t Counts(double volts)
{
    double c = std::round((volts + 5.0) * 819.2);
    return static_cast<uint16_t>(std::clamp(c, 0.0, 65535.0));
}

struct BlockSpec {
    int rate;
    int samples;
    std::function<double(int channel, int sample)> volts;
};

// Appends blocks of `channels` channels to the document; totals and the
// new-data flag as after Open.
inline void FillDocument(CKymaDoc& doc, int channels, const std::vector<BlockSpec>& blocks)
{
    doc.m_nChannels = channels;
    doc.m_templateBlock.Init(channels, blocks.empty() ? 200 : blocks[0].rate);
    doc.m_templateBlock.m_nShownChannels = channels;
    double total = 0;
    double start = 0;
    for (const BlockSpec& wanted : blocks) {
        int index = doc.AddBlock();
        CBlock& b = doc.m_blocks[static_cast<size_t>(index)];
        b.Init(channels, wanted.rate);
        b.m_nShownChannels = channels;
        b.m_fStartTime = static_cast<float>(start);
        for (int k = 0; k < channels; ++k) {
            CChannel& c = b.GetChannel(k);
            c.SetTitle(k == 0 ? "Pressure" : k == 1 ? "Flow" : "Channel " + std::to_string(k + 1));
            c.SetUnitsLine(1.0f, 0.0f, "V");
            c.SetHardwareCalibration(10.0f / 8192.0f, -5.0f);
            c.SetSize(wanted.samples);
            for (int i = 0; i < wanted.samples; ++i)
                c.m_samples[static_cast<size_t>(i)] = Counts(wanted.volts(k, i));
        }
        b.GetDuration();
        double duration = static_cast<double>(wanted.samples) / wanted.rate;
        total += duration;
        start += duration + 5; // blocks apart in wall-clock time
    }
    doc.m_fTotalTime = static_cast<float>(total);
    doc.m_nCurrentBlock = blocks.empty() ? -1 : 0;
    doc.m_display.SetDefaultStripBottoms(channels);
    for (int k = 0; k < 16; ++k) {
        doc.m_display.m_afDisplayMax[k] = 5;
        doc.m_display.m_afDisplayMin[k] = -5;
    }
    doc.m_bNewData = 1;
    doc.m_bLayoutChanged = 1;
}

// A view of 1000 x 700 pixels, shown offscreen, in a temporary program folder.
class ChartViewTest : public ::testing::Test {
protected:
    CTempProgramDir dir;
    CRecordingMessenger messages;
    CKymaDoc doc;
    CViewHost host;
    std::unique_ptr<CKymaView> view;

    void SetUp() override
    {
        doc.SetHost(&host);
        view = std::make_unique<CKymaView>(doc);
        host.view = view.get();
        view->resize(1000, 700);
        view->show();
        Paint();
    }
    void TearDown() override
    {
        host.view = nullptr;
        view.reset();
        doc.SetHost(nullptr);
    }
    // A paint, as the window system would send after an update.
    void Paint() { view->grab(); }
    // Row of the first graph's plot as the view handed it over.
    std::vector<float> Row(int k) { return view->Graph(k)->Model().Plots().Item(1).YData(); }
};

} // namespace kxchart
