/*
 * Drives the complete application object against an emulated USB unit, from the parsed command
 * line to the samples in the document. Discovery, recording and stopping go on while the Qt event
 * loop runs, so the test clicks the button and then pumps events through WaitFor until the state
 * it needs is reached.
 */
#include "CUsbEmulator.h"
#include "KxTestSupport.h"
#include "acquisition/CAcquisitionSession.h"
#include "app/CKymaApp.h"
#include "app/CMainFrame.h"
#include "base/KxCommandIds.h"
#include "base/KxGlobals.h"
#include "chart/ui/CKymaView.h"
#include "model/CKymaDoc.h"

#include <QCoreApplication>
#include <QPushButton>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {
// Polls done about every 5 ms and handles pending Qt events in between, so it must be called on
// the thread that owns the widgets. It returns false once ms have passed without success.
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

// The program with --usb-emulator in the edition for the maker's units: the
// main view's discovery finds the emulated unit, the title names it, Find
// Hardware says so, and START and STOP record what it sends.
TEST(AppUsbUnit, TheProgramFindsAndRecordsTheEmulatedUnit)
{
    CTempProgramDir dir;
    CRecordingMessenger messages;
    KxCommandLine cmdLine = KxParseCommandLine({"kymodex", "--no-splash", "--edition", "1", "--program-dir",
        QString::fromStdString(dir.Path()), "--usb-emulator", "model=310,pace=10"});
    ASSERT_EQ(cmdLine.m_strError, "");
    CKymaApp app(cmdLine);
    ASSERT_TRUE(app.InitInstance());
    // The unit's model appears only after events have been handled, so the document's hardware
    // settings are not read before this wait succeeds.
    ASSERT_TRUE(WaitFor([&] { return g_hardware.m_strModel == "KDQ310"; }));
    CKymaDoc& doc = app.GetDocument();
    EXPECT_EQ(doc.m_nDataSource, 4);
    EXPECT_EQ(doc.m_nDetectedSource, 4);
    // A span of 10 V over 65535 steps, about 0.00015 V per count.
    EXPECT_FLOAT_EQ(doc.m_templateBlock.GetChannel(0).m_fVoltsPerCount, 10.0f / 65535.0f);
    ASSERT_TRUE(app.GetMainFrame()->RunCommand(ID_FIND_HARDWARE));
    EXPECT_TRUE(messages.Saw("Hardware found =KDQ310"));
    EXPECT_EQ(app.GetMainFrame()->windowTitle().toStdString(), "untitled - KDQ310 - Kymodex");

    auto* view = qobject_cast<CKymaView*>(app.View(0));
    ASSERT_NE(view, nullptr);
    doc.m_nChannels = 2;
    doc.m_templateBlock.m_nRate = 2000;
    for (CChannel& c : doc.m_templateBlock.m_channels)
        c.m_bHasData = 1;
    // Drops the message from Find Hardware, so that the check for no messages after the recording
    // covers the recording alone.
    messages.Clear();
    view->StartButton()->click();
    ASSERT_TRUE(view->IsRecordingBusy());
    ASSERT_TRUE(WaitFor([&] {
        const CBlock* recording = view->Session().m_pBlock;
        return recording && recording->m_nSamples.load() > 3000;
    }));
    view->StartButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !view->IsRecordingBusy(); }));
    // The text after << is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const CBlock& block = doc.m_blocks.back();
    ASSERT_GT(block.GetChannel(0).GetSampleCount(), 3000);
    // Inputs are numbered from 1 and channels from 0, hence c + 1. The count asserted above keeps
    // these loops from passing with nothing compared.
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < block.GetChannel(c).GetSampleCount(); ++j)
            ASSERT_EQ(block.GetChannel(c).GetSample(j),
                CUsbEmulator::SignalValue(KxUsbEmulatorConfig::Signal::Ramp, c + 1, j))
                << "channel " << c << " sample " << j;
    EXPECT_EQ(view->StartButton()->text().toStdString(), "START");
    app.ExitInstance();
}

TEST(AppUsbUnit, ABadEmulatorOptionIsACommandLineError)
{
    KxCommandLine cmdLine = KxParseCommandLine({"kymodex", "--usb-emulator", "model=999"});
    EXPECT_EQ(cmdLine.m_strError, "--usb-emulator: model takes 650 or 310");
    EXPECT_EQ(KxParseCommandLine({"kymodex", "--usb-emulator", "default"}).m_strError, "");
}
