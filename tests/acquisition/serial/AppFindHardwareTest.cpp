#include "KxSerialTestSupport.h"
#include "app/CKymaApp.h"
#include "app/CMainFrame.h"
#include "model/CKymaDoc.h"
#include "model/KxCommandIds.h"
#include "model/KxGlobals.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// The program as a user runs it: Tools > Find Hardware names the emulated
// unit in the message and the window title, Ctrl+Alt+R calibrates it.
TEST(AppSerialUnit, FindHardwareAndCalibrateFromTheMenus)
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
        5000));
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
    app.ExitInstance();
}
