/*
 * Operates the firmware windows and the update command as a user would, against a serial unit
 * emulated behind a port. The first test types into the serial number dialog directly; the second
 * clicks through the wizard window while an events loop here keeps it alive. The last runs the
 * whole command, whose modal windows hold the thread, so a timer answers them from inside.
 * Messages go to a recording messenger and settings to the hardware profile, both of which the
 * command under test finds for itself, so they have to be prepared before it runs.
 */
#include "KxSerialTestSupport.h"
#include "acquisition/CFirmwareWizard.h"
#include "acquisition/CHardwareDiscovery.h"
#include "acquisition/CSerialPort.h"
#include "acquisition/KxHardwareProfile.h"
#include "acquisition/ui/CFirmwareCommands.h"
#include "acquisition/ui/CFirmwareWizardDlg.h"
#include "acquisition/ui/CHardwareCommands.h"
#include "acquisition/ui/CSerialNumberDlg.h"
#include "base/KxGlobals.h"
#include "model/CKymaDoc.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

namespace {
using Bytes = std::vector<uint8_t>;

// Two data records and the end line. The wizard test counts packets from this, so another record
// would change its expected three.
const char* kImage = ":0300300002337A1E\n"
                     ":0400400001020304B2\n"
                     ":00000001FF\n";

// EXPECT is used because an ASSERT cannot stand in a function that returns a value. A refused
// image shows the reader's reason.
KxFirmwareImage Image()
{
    KxFirmwareImage image;
    std::string why;
    EXPECT_TRUE(ReadFirmwareHex(kImage, image, why)) << why;
    return image;
}

// Finds a widget by its object name. A missing one is reported by name here, before the caller
// goes on to use the pointer.
template<class T> T* Child(QWidget& parent, const char* name)
{
    T* child = parent.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

QString Text(QWidget& dialog, const char* name)
{
    return Child<QLabel>(dialog, name)->text();
}

// Lets the window run (its timers, its paints) until cond holds.
template<class F> bool RunUntil(F cond, int ms = 30000)
{
    // The test has no event loop of its own, so events are processed before each check. Without
    // that the window's timer would not fire and its labels and buttons would stay as they were.
    return WaitUntil(
        [&] {
            QApplication::processEvents();
            return cond();
        },
        ms);
}
} // namespace

TEST(FirmwareDialogs, SerialNumberDialogRefusesWhatTheUnitCannotKeep)
{
    CRecordingMessenger messages;
    // The identity is given as model, year, batch and serial number. The year field shows the
    // years since 2000, so 2021 appears as 21.
    CSerialNumberDlg dialog({2, 2021, 3, 142}, false);
    EXPECT_EQ(dialog.windowTitle(), "Serial Number");
    auto* hardware = Child<QComboBox>(dialog, "Hardware");
    ASSERT_EQ(hardware->count(), 3);
    EXPECT_EQ(hardware->itemText(0), "kdq210");
    EXPECT_EQ(hardware->itemText(2), "kdq620");
    EXPECT_EQ(hardware->currentIndex(), 2);
    EXPECT_EQ(Child<QLineEdit>(dialog, "Year")->text(), "21");
    EXPECT_EQ(Child<QLineEdit>(dialog, "SerialNumber")->text(), "142");

    // The limits come from storing each value in one byte: years 2000 to 2255 as 0 to 255, serial
    // numbers 100 to 355 less 100. Text such as "3a" or nothing at all gets a different message
    // from a number out of range.
    const struct {
        const char* field;
        const char* text;
        const char* message;
    } refused[] = {
        {"Batch", "300", "The batch must be from 0 to 255"},
        {"Batch", "3a", "The batch must be a whole number"},
        {"Year", "256", "The year must be from 2000 to 2255"},
        {"SerialNumber", "99", "The serial number must be from 100 to 355"},
        {"SerialNumber", "", "The serial number must be a whole number"},
    };
    for (const auto& c : refused) {
        auto* edit = Child<QLineEdit>(dialog, c.field);
        // The good text goes back after each case, so the next refusal can only be about its own
        // field, and exactly one message is expected.
        const QString kept = edit->text();
        edit->setText(c.text);
        messages.Clear();
        dialog.accept();
        EXPECT_EQ(messages.Texts(), (std::vector<std::string> {c.message})) << c.field << " " << c.text;
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        edit->setText(kept);
    }
    hardware->setCurrentIndex(0);
    // Blanks around a number are accepted.
    Child<QLineEdit>(dialog, "Batch")->setText(" 9 ");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Identity().m_nModel, 0);
    EXPECT_EQ(dialog.Identity().m_nBatch, 9);
    EXPECT_EQ(dialog.Identity().m_nYear, 2021);

    // The USB unit's list holds its one model; its serial number is a byte.
    CSerialNumberDlg usb({3, 2022, 1, 7}, true);
    auto* usbHardware = Child<QComboBox>(usb, "Hardware");
    ASSERT_EQ(usbHardware->count(), 1);
    EXPECT_EQ(usbHardware->itemText(0), "kdq650");
    usb.accept();
    EXPECT_EQ(usb.result(), QDialog::Accepted);
    // The model comes back as 3 although it is entry 0 of this list, so the list position is not
    // the model number here. Serial number 7 would be refused for a serial unit.
    EXPECT_EQ(usb.Identity().m_nModel, 3);
    EXPECT_EQ(usb.Identity().m_nSerial, 7);
}

TEST(FirmwareDialogs, WizardWindowDownloadsWhileItPaintsAndCancelsSafely)
{
    CEmulatedPorts ports;
    CSerialEmulator& unit = ports.StartUnit(1);
    CSerialPort port;
    ASSERT_TRUE(port.Open(1, CSerialLoader::kLoaderBaud));
    const KxFirmwareImage image = Image();
    CFirmwareWizard wizard(port, image);
    CFirmwareWizardDlg dialog(wizard);
    dialog.show();
    auto* next = Child<QPushButton>(dialog, "Next");
    auto* back = Child<QPushButton>(dialog, "Back");
    EXPECT_EQ(dialog.windowTitle(), "Download Firmware");
    EXPECT_EQ(
        Text(dialog, "1592"), "Plug the Firmware Upgrade Adaptor into the GP port \n Restart the Hardware");
    EXPECT_FALSE(back->isEnabled());

    next->click();
    EXPECT_EQ(Text(dialog, "1592"), "Downloading Firmware this can take upto a minute");
    // NEXT stays disabled for the length of the download, so its return is what the test waits
    // for.
    EXPECT_FALSE(next->isEnabled());
    ASSERT_TRUE(RunUntil([&] { return next->isEnabled(); }));
    EXPECT_EQ(Text(dialog, "1592"), " Downloaded OK!\n");
    EXPECT_EQ(Child<QProgressBar>(dialog, "Progress")->value(), 150);
    EXPECT_EQ(unit.LoaderPackets(), 3) << "the erase and two records";

    next->click();
    EXPECT_EQ(Text(dialog, "1592"),
        "Remove the Firmware Upgrade Adaptor from the GP port \n Restart the Hardware before Clicking OK");
    EXPECT_EQ(next->text(), "Done");

    // BACK runs the download step again; Cancel stops it and the window
    // stays to say what that left.
    unit.Restart();
    wizard.m_nByteGapMs = 20; // slow enough to cancel in the middle
    back->click();
    ASSERT_TRUE(wizard.Downloading());
    EXPECT_EQ(Text(dialog, "1592"), "Downloading Firmware this can take upto a minute");
    // Closing during a download only asks for a cancel. The window has to stay until the download
    // has ended, since the unit is then without working firmware and the user must be told.
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
    // Both conditions are needed: the download may end shortly before the window's own timer
    // notices and updates the label and buttons.
    ASSERT_TRUE(RunUntil([&] { return !wizard.Downloading() && next->isEnabled(); }));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Text(dialog, "1592"),
        "Download cancelled\n The unit has no working firmware until it is downloaded again\n");
    // With nothing running any more, the same call closes the window.
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
}

// Help > Update Firmware on a serial unit, its windows answered as a user
// would: the unit ends with the new image, its identity and its offsets.
TEST(FirmwareDialogs, UpdateCommandReprogramsTheSerialUnit)
{
    CEmulatedPorts ports;
    SerialEmulatorConfig config;
    config.m_nFirmware = 5;
    CSerialEmulator& unit = ports.StartUnit(2, config);
    std::filesystem::create_directories(ports.Dir() + "/update");
    KxWriteFile(ports.Dir() + "/update/version.txt", "7  release\n");
    KxWriteFile(ports.Dir() + "/update/kdq_firm.hex", kImage);
    // Only the model and the output offset are set. The year, batch and input offsets are left to
    // the profile's defaults, which the final checks rely on.
    WriteHardwareProfileInt("Model", 2);
    WriteHardwareProfileInt("daq_output_zero", 2);
    g_hardware.m_nFirmware = 5;
    CRecordingMessenger messages;
    // Prepares the answer to the question whether to update; without an accepting answer the
    // command would not go on.
    messages.Answer(KxAnswer::Ok);
    CKymaDoc doc;
    doc.m_nDataSource = 1;
    doc.m_nComPort = 2;
    CSerialPort port;
    CHardwareDiscovery discovery(doc, port);
    CHardwareCommands hardware(doc, discovery);
    CFirmwareCommands commands(doc, port, nullptr, hardware);

    CCmdUI state(CFirmwareCommands::ID_UPDATE_FIRMWARE);
    // With a state object the command is only asked whether it is available; with nullptr, as
    // below, it is carried out.
    EXPECT_TRUE(commands.OnCmdMsg(CFirmwareCommands::ID_UPDATE_FIRMWARE, &state));
    EXPECT_TRUE(state.m_bEnabled);

    std::vector<std::string> seen;
    QTimer user;
    // The command opens modal windows and does not return until they close, so the test acts from
    // a timer that their event loops keep firing. Each tick looks at the window on top and does
    // one step.
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* identity = qobject_cast<CSerialNumberDlg*>(modal)) {
            seen.push_back("Serial Number");
            identity->findChild<QLineEdit*>("SerialNumber")->setText("201");
            identity->accept();
        } else if (auto* wizard = qobject_cast<CFirmwareWizardDlg*>(modal)) {
            auto* next = wizard->findChild<QPushButton*>("Next");
            // Still downloading: leave it and look again on the next tick.
            if (!next->isEnabled())
                return;
            const QString text = wizard->findChild<QLabel*>("1592")->text();
            // A text is noted once even if several ticks see it, so the list holds one entry per
            // step.
            if (seen.empty() || seen.back() != text.toStdString())
                seen.push_back(text.toStdString());
            // The restart has to come before the last click, because the command then writes the
            // identity and offsets to the unit under its new firmware, 7.
            if (next->text() == "Done")
                unit.Restart(7); // the adaptor is out and the unit restarted
            next->click();
        }
    });
    user.start(20);
    commands.OnCmdMsg(CFirmwareCommands::ID_UPDATE_FIRMWARE, nullptr);
    user.stop();

    EXPECT_EQ(messages.Texts(), (std::vector<std::string> {" You can update your firmware"}));
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0], "Serial Number");
    EXPECT_EQ(seen[2], " Downloaded OK!\n");
    // The model as a digit, the year 2000 as 0, batch 1, and serial number 201 less 100.
    EXPECT_EQ(unit.IdentityBytes(), (Bytes {'2', 0, 1, 101}));
    // Offsets are stored around 123: the profile's 2 gives 125, and inputs without an offset stay
    // at 123 in all 24 bytes, three copies of eight channels.
    EXPECT_EQ(unit.OutputZeroByte(), 125);
    EXPECT_EQ(unit.InputCopies(), Bytes(24, 123));
    EXPECT_EQ(HardwareProfileInt("SerialNumber", 0), 201);
    EXPECT_FALSE(hardware.Busy());

    // Not while recording, and not for the Demo.
    doc.m_bRecording = true;
    EXPECT_TRUE(commands.OnCmdMsg(CFirmwareCommands::ID_UPDATE_FIRMWARE, &state));
    EXPECT_FALSE(state.m_bEnabled);
    doc.m_bRecording = false;
    doc.m_nDataSource = 2;
    messages.Clear();
    commands.OnCmdMsg(CFirmwareCommands::ID_UPDATE_FIRMWARE, nullptr);
    EXPECT_TRUE(messages.Texts().empty());
}
