#include "KxSerialTestSupport.h"
#include "acquisition/CAcquisitionSession.h"
#include "app/CKymaApp.h"
#include "app/CMainFrame.h"
#include "chart/ui/CKymaView.h"
#include "model/CKymaDoc.h"
#include "base/KxCommandIds.h"
#include "base/KxGlobals.h"

#include <QCoreApplication>
#include <QPushButton>
#include <gtest/gtest.h>

// The program as a user runs it: Tools > Find Hardware names the emulated
// unit in the message and the window title, Ctrl+Alt+R calibrates it, and
// START and STOP record what it sends.
TEST(AppSerialUnit, FindCalibrateAndRecordFromTheWindow)
{
    CEmulatedPorts ports;
    SerialEmulatorConfig config;
    config.m_anInputCopies[0][1] = 140; // channel 2 votes 140: offset 17
    config.m_anInputCopies[1][1] = 140;
    CSerialEmulator& unit = ports.StartUnit(4, config);
    CRecordingMessenger messages;
    KxCommandLine cmdLine = KxParseCommandLine(
        {"kymodex", "--no-splash", "--edition", "1", "--program-dir", QString::fromStdString(ports.Dir())});
    CKymaApp app(cmdLine);
    ASSERT_TRUE(app.InitInstance());
    // The main view's first reset finds the unit, without a message.
    ASSERT_TRUE(WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            return g_hardware.m_strModel == "KDQ620";
        },
        30000));
    EXPECT_EQ(app.GetDocument().m_nDataSource, 1);
    EXPECT_FALSE(messages.Saw("Hardware found =KDQ620"));
    messages.Clear();

    ASSERT_TRUE(app.GetMainFrame()->RunCommand(ID_FIND_HARDWARE));
    EXPECT_EQ(messages.Texts(), (std::vector<std::string> {"Hardware found =KDQ620"}));
    EXPECT_EQ(app.GetDocument().m_nComPort, 4);
    EXPECT_EQ(app.GetDocument().m_nDataSource, 1);
    EXPECT_EQ(app.GetMainFrame()->windowTitle().toStdString(), "untitled - KDQ620 - Kymodex");
    EXPECT_EQ(g_hardware.m_anInputZero[1], 17);

    // The unit's copies were restored; a new disagreement is voted again.
    std::vector<uint8_t> copies = unit.InputCopies();
    EXPECT_EQ(copies[1], 140);
    EXPECT_EQ(copies[17], 140);
    messages.Clear();
    ASSERT_TRUE(app.GetMainFrame()->RunCommand(ID_CALIBRATE_OFFSETS));
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(g_hardware.m_anInputZero[0], 7);

    // START and STOP on the main view record the unit's signal.
    auto* view = qobject_cast<CKymaView*>(app.View(0));
    ASSERT_NE(view, nullptr);
    CKymaDoc& doc = app.GetDocument();
    doc.m_nChannels = 2;
    doc.m_templateBlock.m_nRate = 500;
    for (CChannel& c : doc.m_templateBlock.m_channels)
        c.m_bHasData = 1;
    messages.Clear();
    view->StartButton()->click();
    ASSERT_TRUE(view->IsRecordingBusy());
    EXPECT_EQ(view->StartButton()->text().toStdString(), "STOP");
    ASSERT_TRUE(WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            const CBlock* recording = view->Session().m_pBlock;
            return recording && recording->m_nSamples.load() > 100;
        },
        30000));
    view->StartButton()->click();
    ASSERT_TRUE(WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            return !view->IsRecordingBusy();
        },
        30000));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const CBlock& block = doc.m_blocks.back();
    const int zero[2] = {7, 17};
    ASSERT_GT(block.GetChannel(0).GetSampleCount(), 100);
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < block.GetChannel(c).GetSampleCount(); ++j)
            ASSERT_EQ(block.GetChannel(c).GetSample(j),
                static_cast<uint16_t>(2 * (CSerialEmulator::SignalValue(c, j) - zero[c])))
                << "channel " << c << " sample " << j;
    EXPECT_EQ(view->StartButton()->text().toStdString(), "START");
    app.ExitInstance();
}
