/*
 * Runs the whole program on the simulated card: the command line chooses the card, discovery
 * reports its model, and the view's start button begins and ends a recording that is compared with
 * the card's own codes. Between the steps the test has to keep the event loop turning, which
 * WaitFor() does. A second test covers the parser's answer to card options alone.
 */
#include "KxTestSupport.h"
#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CSimulatedCard.h"
#include "app/CKymaApp.h"
#include "app/CMainFrame.h"
#include "base/KxGlobals.h"
#include "chart/ui/CKymaView.h"
#include "model/CKymaDoc.h"

#include <QCoreApplication>
#include <QPushButton>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {
// Handles Qt events between two looks at the condition; with a plain sleep, work waiting on this
// thread's event loop would never run. Gives false once ms have passed.
template<class F> bool WaitFor(F done, int ms = 30000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
} // namespace

// The program in the card edition with --card-sim: discovery finds the
// simulated card, START and STOP record its codes averaged in its channel
// order.
TEST(AppCard, TheProgramFindsAndRecordsTheSimulatedCard)
{
    CTempProgramDir dir;
    CRecordingMessenger messages;
    KxCommandLine cmdLine = KxParseCommandLine({"kymodex", "--no-splash", "--edition", "0", "--program-dir",
        QString::fromStdString(dir.Path()), "--card-sim", "channels=8,name=PCI-6036E"});
    ASSERT_EQ(cmdLine.m_strError, "");
    CKymaApp app(cmdLine);
    ASSERT_TRUE(app.InitInstance());
    CKymaDoc& doc = app.GetDocument();
    ASSERT_TRUE(WaitFor([&] { return g_hardware.m_strModel == "PCI-6036E"; }));
    EXPECT_EQ(doc.m_nDataSource, 0);

    auto* view = qobject_cast<CKymaView*>(app.View(0));
    ASSERT_NE(view, nullptr);
    doc.m_nChannels = 3;
    // At 100 samples/s four scans are averaged into a sample, the source of the 4 in the check
    // below.
    doc.m_templateBlock.m_nRate = 100;
    for (CChannel& c : doc.m_templateBlock.m_channels)
        c.m_bHasData = 1;
    // Drops what startup reported, so the later check for no messages speaks of the recording
    // only.
    messages.Clear();
    view->StartButton()->click();
    ASSERT_TRUE(view->IsRecordingBusy());
    ASSERT_TRUE(WaitFor([&] {
        const CBlock* recording = view->Session().m_pBlock;
        return recording && recording->m_nSamples.load() > 50;
    }));
    // The same button stops. The click does not finish the job, so the block is read only after
    // the session is no longer busy.
    view->StartButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !view->IsRecordingBusy(); }));
    // The streamed front() is evaluated only when the check fails, that is when there is a text to
    // show.
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const CBlock& block = doc.m_blocks.back();
    ASSERT_GT(block.GetChannel(0).GetSampleCount(), 50);
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < block.GetChannel(c).GetSampleCount(); ++j) {
            // Sample j is the whole-number mean of scans 4j to 4j + 3; sample 2 takes scans 8 to
            // 11.
            int sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += CSimulatedCard::SimulatedCode(c, j * 4 + k);
            ASSERT_EQ(block.GetChannel(c).GetSample(j), sum / 4) << "channel " << c << " sample " << j;
        }
    app.ExitInstance();
}

TEST(AppCard, ABadCardOptionIsACommandLineError)
{
    EXPECT_EQ(KxParseCommandLine({"kymodex", "--card-sim", "channels=40"}).m_strError,
        "--card-sim: unknown or bad card option \"channels=40\"");
    EXPECT_EQ(KxParseCommandLine({"kymodex", "--card-sim", "default"}).m_strError, "");
}
