/*
 * Drives the hardware menu commands through OnCmdMsg and PostDiscovery while the Qt event loop
 * runs. CHardwareCommands uses a CHardwareDiscovery for the exchange and reports back through the
 * title and status callbacks, and Busy tells whether a run is still going. Timers set by the tests
 * act as the rest of the window: they fire during a run and look at the cursor and the busy state.
 * The emulated unit's command record then shows how many exchanges took place.
 */
#include "KxSerialTestSupport.h"
#include "acquisition/CSerialPort.h"
#include "acquisition/ui/CHardwareCommands.h"
#include "model/CKymaDoc.h"
#include "base/KxGlobals.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

TEST(HardwareCommands, FindHardwareRunsWithoutFreezingTheWindow)
{
    CEmulatedPorts ports;
    ports.StartUnit(5);
    CRecordingMessenger messages;
    CKymaDoc doc;
    CSerialPort port;
    CHardwareDiscovery discovery(doc, port);
    CHardwareCommands commands(doc, discovery);
    int titles = 0;
    std::vector<std::string> status;
    commands.m_fnTitleChanged = [&] { ++titles; };
    commands.m_fnStatus = [&](const std::string& s) { status.push_back(s); };

    // The UI thread goes on handling its timers (and painting) meanwhile.
    int ticks = 0;
    bool waitCursor = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        // Once true it stays true. The wait cursor is gone again when the command returns, so it
        // has to be sampled from inside the run.
        waitCursor = waitCursor
            || (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
    });
    timer.start(5);
    // Returns when discovery is finished, which is why the results can be checked at once; the
    // timer ticks come from the event loop that runs inside the call.
    EXPECT_TRUE(commands.OnCmdMsg(CHardwareCommands::ID_FIND_HARDWARE, nullptr));
    timer.stop();

    EXPECT_EQ(messages.Texts(), (std::vector<std::string> {"Hardware found =KDQ620"}));
    EXPECT_EQ(doc.m_nComPort, 5);
    EXPECT_EQ(doc.GetTitle(), "untitled - KDQ620");
    EXPECT_EQ(titles, 1);
    // More than 10 ticks at 5 ms mean that the event loop ran for over 50 ms of the search. A
    // blocked UI thread would give none.
    EXPECT_GT(ticks, 10);
    EXPECT_TRUE(waitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // One text comes with the start and an empty one at the end clears the status line.
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status.back(), "");
    EXPECT_FALSE(commands.Busy());

    // Ctrl+Alt+R on the unit just found.
    messages.Clear();
    EXPECT_TRUE(commands.OnCmdMsg(CHardwareCommands::ID_CALIBRATE_OFFSETS, nullptr));
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(g_hardware.m_anInputZero[0], 7);
}

// The main view asks for discovery at its first reset and again when the new
// document's settings reset it, at its first paint, which comes while the
// first discovery runs: one exchange answers both, so a unit's messages (here
// the firmware upgrade offer) come once.
TEST(HardwareCommands, DiscoveriesAskedForTogetherRunOnce)
{
    CEmulatedPorts ports;
    SerialEmulatorConfig config;
    config.m_nFirmware = 5;
    CSerialEmulator& unit = ports.StartUnit(1, config);
    CRecordingMessenger messages;
    CKymaDoc doc;
    CSerialPort port;
    CHardwareDiscovery discovery(doc, port);
    CHardwareCommands commands(doc, discovery);
    // Both requests are made before the event loop runs, so they are waiting together. The third,
    // from the timer, is meant to arrive during the run.
    commands.PostDiscovery();
    commands.PostDiscovery();
    bool askedWhileBusy = false;
    QTimer::singleShot(50, [&] {
        askedWhileBusy = commands.Busy();
        commands.PostDiscovery();
    });
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return g_hardware.m_strModel == "KDQ620" && !commands.Busy();
        },
        30000));
    // The condition is false on purpose, so the loop handles events for the full 300 ms. A second
    // discovery left waiting would start in that time and show up in the checks below.
    WaitUntil(
        [&] {
            QApplication::processEvents();
            return false;
        },
        300);
    EXPECT_EQ(messages.Texts(),
        (std::vector<std::string> {"Firmware upgrade is available \n Try Help->Update Firmware \n Or Contact "
                                   "Ostrand for more info \n"}));
    EXPECT_TRUE(askedWhileBusy);
    const std::string commandsSeen = unit.Commands();
    // The unit's own record is the firm proof: one 'U' means one exchange, even if a repeated
    // message had been held back.
    EXPECT_EQ(std::count(commandsSeen.begin(), commandsSeen.end(), 'U'), 1) << commandsSeen;
    // A discovery asked for after the first has run is a new one.
    commands.PostDiscovery();
    // The model name is already set from the first run and cannot show that a second took place.
    // The upgrade offer can, since firmware 5 brings it on each discovery.
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents();
            return messages.Texts().size() == 2 && !commands.Busy();
        },
        30000));
}

TEST(HardwareCommands, DisabledWhileRecordingAndBlindToOtherIds)
{
    CEmulatedPorts ports;
    CRecordingMessenger messages;
    CKymaDoc doc;
    CScriptedPort port;
    CHardwareDiscovery discovery(doc, port);
    CHardwareCommands commands(doc, discovery);
    // With a CCmdUI the call asks for the command's state; with a null pointer it carries the
    // command out.
    CCmdUI find(CHardwareCommands::ID_FIND_HARDWARE);
    EXPECT_TRUE(commands.OnCmdMsg(find.m_nID, &find));
    EXPECT_TRUE(find.m_bEnabled);
    doc.m_bRecording = 1;
    EXPECT_TRUE(commands.OnCmdMsg(find.m_nID, &find));
    EXPECT_FALSE(find.m_bEnabled);
    // The command counts as handled although it does nothing while recording: the port is not
    // opened and no message appears.
    EXPECT_TRUE(commands.OnCmdMsg(find.m_nID, nullptr));
    EXPECT_EQ(port.m_nOpens, 0);
    EXPECT_TRUE(messages.Texts().empty());
    CCmdUI other(32933);
    // False tells the caller that this id belongs to someone else, and the result is the same with
    // a CCmdUI passed along.
    EXPECT_FALSE(commands.OnCmdMsg(other.m_nID, &other));
}
