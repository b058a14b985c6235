// kymodex-record --preview, as a script runs it: the read-outs of the
// emulated USB unit's and serial unit's channel on standard output, a missing card said and
// exit code 1, a source the preview cannot watch refused.
#include "CSerialEmulator.h"
#include "KxTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {
// Runs the recorder with args; its exit code and everything it wrote.
int RunRecorder(const std::string& args, std::string& output)
{
    const std::string command = std::string(KX_RECORD_PROGRAM) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

TEST(PreviewRecordProgram, WatchesAChannelOrSaysWhyNot)
{
    CTempProgramDir dir;
    SerialEmulatorConfig serial;
    serial.m_strLinkPath = dir.File("tty1");
    CSerialEmulator unit;
    ASSERT_TRUE(unit.Start(serial)) << unit.Error();
    struct Case {
        std::string args;
        int code;
        std::string said;
    };
    const Case cases[] = {
        {"--preview 2 --source usb --usb-emulator signal=constant --seconds 1", 0, "\n-4.542 V\n"},
        // Channel 3 of the serial unit holds 3000: (3000 x 10 / 4096 - 5) V.
        {"--preview 3 --source serial --serial-device " + serial.m_strLinkPath + " --seconds 1", 0,
            "\n 2.324 V\n"},
        {"--preview 1 --source card --card-sim missing --seconds 5", 1, "NICARD not found"},
        {"--preview 1 --seconds 1", 2, "--preview needs --source usb, card or serial"},
        {"--preview 17 --source usb --usb-emulator", 2, "--preview takes a channel 1..16"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(RunRecorder("--program-dir " + dir.Path() + " " + c.args, output), c.code) << c.args << "\n"
                                                                                             << output;
        EXPECT_NE(output.find(c.said), std::string::npos) << c.args << "\n" << output;
    }
}
