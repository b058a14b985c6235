/*
 * Runs the emulator as a separate process and checks what can be seen from outside: the first line
 * it prints, its exit status, its link and settings entry, and its reply to an identity request
 * over a real port. A helper class forks the program with pipes on its standard input and output,
 * and the tests use it to send text, read output and collect the exit code. A temporary folder
 * becomes the program's configuration home, so its settings file lands where the test can read it.
 */
#include "KxTestSupport.h"
#include "acquisition/CSerialPort.h"
#include "acquisition/KxSerialUnit.h"
#include "base/KxProfile.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// The emulator program as a user starts it, with its standard input and
// output on pipes and its own configuration folder.
class CEmulatorProcess {
public:
    CEmulatorProcess(const std::vector<std::string>& args, const std::string& configHome)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            // The child drops the parent's ends of both pipes; while it held a write end of its
            // own input, it could never see end of file there.
            close(in[1]);
            close(out[0]);
            setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
            std::vector<char*> argv;
            std::string program = KX_SERIAL_EMULATOR;
            argv.push_back(program.data());
            // execv takes writable char pointers, so the arguments are copied into strings that
            // stay alive until the call.
            std::vector<std::string> copy = args;
            for (std::string& a : copy)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached only when execv fails; _exit skips the exit handlers and stdio buffers
            // inherited from the test process.
            _exit(127);
        }
        // Once the parent has let go of the write end of the output, read() can return 0 when the
        // program exits, which ends AllOutput() before its time limit.
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~CEmulatorProcess()
    {
        // Wait() sets m_pid to -1 after reaping the child, so a finished process is not signalled
        // here; kill() with -1 would address every process the user may signal.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_in);
        close(m_out);
    }
    // The first line the program prints: the path of its terminal.
    std::string FirstLine(int ms)
    {
        std::string line;
        pollfd p {m_out, POLLIN, 0};
        // The limit covers each wait for more data, not the whole line, so output arriving in
        // pieces can take longer than ms.
        while (line.find('\n') == std::string::npos && poll(&p, 1, ms) > 0) {
            char buf[256];
            ssize_t n = read(m_out, buf, sizeof buf);
            if (n <= 0)
                break;
            line.append(buf, static_cast<size_t>(n));
        }
        return line.substr(0, line.find('\n'));
    }
    // Everything the program prints until it closes its output.
    std::string AllOutput(int ms)
    {
        std::string text;
        pollfd p {m_out, POLLIN, 0};
        while (poll(&p, 1, ms) > 0) {
            char buf[256];
            ssize_t n = read(m_out, buf, sizeof buf);
            if (n <= 0)
                break;
            text.append(buf, static_cast<size_t>(n));
        }
        return text;
    }
    void Send(const std::string& text) { [[maybe_unused]] ssize_t n = write(m_in, text.data(), text.size()); }
    // Tries 1000 times, 10 ms apart, so for about ten seconds. Gives the exit code, -1 if a signal
    // ended the program, or -2 if it was not reaped in that time.
    int Wait()
    {
        int status = 0;
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10000);
        }
        return -2;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
};
} // namespace

TEST(SerialEmulatorProgram, RegistersItsPortAnswersAndCleansUp)
{
    CTempProgramDir dir;
    std::string link = dir.File("kdq");
    CEmulatorProcess unit({"--link", link, "--port", "3", "--model", "1", "--firmware", "7"}, dir.Path());
    // Also a synchronisation point: the settings are read next without any wait, so the entry must
    // be written before this line is printed.
    ASSERT_EQ(unit.FirstLine(5000), link);
    // The user's profile now names the terminal as port 3's device.
    const QString conf = QString::fromStdString(dir.File("Ostrand/Kymodex.conf"));
    EXPECT_EQ(
        QSettings(conf, QSettings::IniFormat).value("Hardware/PortDevice3").toString().toStdString(), link);
    CMemoryProfile profile;
    SetProfile(&profile);
    WriteProfileString("Hardware", "PortDevice3", link);
    CSerialPort port;
    ASSERT_TRUE(port.Open(3, 115200));
    KxSerialIdentity id;
    ASSERT_TRUE(SerialIdentify(port, KxIdentifyStyle::Check, id));
    EXPECT_EQ(id.m_strModel, "KDQ220");
    EXPECT_EQ(id.m_nFirmware, 7);
    port.Close();
    unit.Send("quit\n");
    EXPECT_EQ(unit.Wait(), 0);
    // lstat examines the link itself; stat would fail as well for a link left behind whose
    // terminal is gone.
    struct stat st { };
    EXPECT_NE(lstat(link.c_str(), &st), 0) << "the link is removed";
    SetProfile(nullptr);
    EXPECT_FALSE(QSettings(conf, QSettings::IniFormat).contains("Hardware/PortDevice3"))
        << "the entry is removed";
}

TEST(SerialEmulatorProgram, RefusesBadOptions)
{
    CTempProgramDir dir;
    for (std::vector<std::string> args : {std::vector<std::string> {"--model", "7"},
             std::vector<std::string> {"--drop-rate", "x"}, std::vector<std::string> {"--frobnicate"}}) {
        CEmulatorProcess unit(args, dir.Path());
        EXPECT_EQ(unit.Wait(), 2) << args[0];
    }
}

TEST(SerialEmulatorProgram, HelpIsNoErrorAndExplainsEveryOption)
{
    CTempProgramDir dir;
    for (const char* flag : {"--help", "-h"}) {
        CEmulatorProcess unit({flag}, dir.Path());
        // Read before Wait(), because a program blocked on a full pipe would not get as far as
        // exiting.
        const std::string text = unit.AllOutput(5000);
        EXPECT_EQ(unit.Wait(), 0) << flag;
        for (const char* option : {"--link", "--port", "--model", "--identity", "--pace", "--loader-rev",
                 "--drop-rate", "--ignore-stop", "restart"})
            EXPECT_NE(text.find(option), std::string::npos) << flag << " " << option;
    }
}
