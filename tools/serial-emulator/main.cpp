// kymodex-serial-emulator: an emulated serial unit on a pseudo-terminal, for
// trying the program without hardware and for tests that drive the program
// as a separate process.
//
//   kymodex-serial-emulator [--link PATH] [--port N] [--model 0-4]
//       [--firmware N] [--no-firmware-byte] [--identity YEAR,BATCH,SERIAL]
//       [--pace F] [--no-line-pace] [--loader-rev 1|2] [--drop-rate P] [--insert-rate P]
//       [--late N] [--silent] [--no-ok] [--ignore-stop] [--seed N]
//
// --port N enters the terminal as the device of serial port N in the user's
// profile (Hardware/PortDeviceN) while the emulator runs. Commands on
// standard input: "trigger", "restart [FIRMWARE]", "log", "quit".

#include "CSerialEmulator.h"

#include <QSettings>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {
// Set by the signal handler and read by the main loop. volatile sig_atomic_t is the type the
// standard lets a handler write while the program is running.
volatile std::sig_atomic_t g_bQuit = 0;

// Only sets the flag, since little else may be done inside a handler. The signal also cuts short
// the poll or usleep in the main loop, which then tests the flag; one that lands just before the
// wait is noticed within 200 ms.
void OnSignal(int)
{
    g_bQuit = 1;
}

const char kUsage[] = "usage: kymodex-serial-emulator [--link PATH] [--port N] [--model 0-4] [--firmware N]\n"
                      "  [--no-firmware-byte] [--identity YEAR,BATCH,SERIAL] [--pace F] [--no-line-pace]\n"
                      "  [--loader-rev 1|2] [--drop-rate P] [--insert-rate P] [--late N] [--silent] [--no-ok]\n"
                      "  [--ignore-stop] [--seed N]\n"
                      "       kymodex-serial-emulator --help\n";

int Usage(const char* why)
{
    std::fprintf(stderr, "kymodex-serial-emulator: %s\n%s", why, kUsage);
    std::fprintf(stderr, "kymodex-serial-emulator --help explains the options.\n");
    return 2;
}

int Help()
{
    std::printf("kymodex-serial-emulator stands in for an Ostrand serial unit on a pseudo-terminal,\n"
                "whose path it prints first; Kymodex in the edition for Ostrand units finds it there.\n\n"
                "%s\n"
                "  --link PATH             also make PATH a symbolic link to the terminal (removed at exit)\n"
                "  --port N                enter the terminal as the device of serial port N (1-64) in\n"
                "                          the user's profile while running\n"
                "  --model 0-4             KDQ210, KDQ220, KDQ620, KDQ630, model 4\n"
                "  --firmware N            the firmware version the unit reports (0-255)\n"
                "  --no-firmware-byte      report no firmware version, as the oldest units\n"
                "  --identity Y,B,S        the stored identity: year 2000-2255, batch 0-255, serial 100-355\n"
                "  --pace F                stream F times faster than a real unit (0.01-100)\n"
                "  --no-line-pace          let the line carry any rate, not only what its baud rate allows\n"
                "  --loader-rev 1|2        the firmware loader's revision\n"
                "  --drop-rate P           lose stream bytes with probability P (0-1)\n"
                "  --insert-rate P         add stray stream bytes with probability P (0-1)\n"
                "  --late N                start the stream N bytes late\n"
                "  --seed N                seed of the byte faults\n"
                "  --silent                answer nothing\n"
                "  --no-ok                 start without the \"OK\" answer\n"
                "  --ignore-stop           keep streaming after a stop\n\n"
                "Commands on standard input: trigger (the external trigger input), restart [FIRMWARE]\n"
                "(leave the firmware loader, as after switching the unit off and on), log (the\n"
                "stimulator commands received), quit.\n",
        kUsage);
    return 0;
}

// Accepts a decimal number only if strtol stops at the end of the text, so "12x" fails. value is
// written only on success, which keeps the caller's default after a rejected argument.
bool ParseInt(const char* text, int lo, int hi, int& value)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end || v < lo || v > hi)
        return false;
    value = static_cast<int>(v);
    return true;
}

bool ParseDouble(const char* text, double lo, double hi, double& value)
{
    char* end = nullptr;
    double v = std::strtod(text, &end);
    // The range test is negated so that NaN, which strtod accepts as "nan" and which fails both
    // comparisons, is refused.
    if (!end || *end || !(v >= lo && v <= hi))
        return false;
    value = v;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    SerialEmulatorConfig config;
    int registerPort = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        auto need = [&](bool ok) {
            ++i;
            return ok;
        };
        if (a == "--help" || a == "-h") {
            return Help();
        } else if (a == "--link" && v) {
            config.m_strLinkPath = v;
            ++i;
        } else if (a == "--port" && v) {
            if (!need(ParseInt(v, 1, 64, registerPort)))
                return Usage("--port takes 1 to 64");
        } else if (a == "--model" && v) {
            if (!need(ParseInt(v, 0, 4, config.m_nModel)))
                return Usage("--model takes 0 to 4");
        } else if (a == "--firmware" && v) {
            if (!need(ParseInt(v, 0, 255, config.m_nFirmware)))
                return Usage("--firmware takes 0 to 255");
        } else if (a == "--no-firmware-byte") {
            config.m_bFirmwareByte = false;
        } else if (a == "--identity" && v) {
            int year = 0, batch = 0, serial = 0;
            if (std::sscanf(v, "%d,%d,%d", &year, &batch, &serial) != 3 || year < 2000 || year > 2255
                || batch < 0 || batch > 255 || serial < 100 || serial > 355)
                return Usage("--identity takes YEAR,BATCH,SERIAL (2000-2255, 0-255, 100-355)");
            config.m_nYearByte = static_cast<uint8_t>(year - 2000);
            config.m_nBatchByte = static_cast<uint8_t>(batch);
            config.m_nSerialByte = static_cast<uint8_t>(serial - 100);
            ++i;
        } else if (a == "--pace" && v) {
            if (!need(ParseDouble(v, 0.01, 100.0, config.m_fPace)))
                return Usage("--pace takes 0.01 to 100");
        } else if (a == "--loader-rev" && v) {
            if (!need(ParseInt(v, 1, 2, config.m_nLoaderRevision)))
                return Usage("--loader-rev takes 1 or 2");
        } else if (a == "--drop-rate" && v) {
            if (!need(ParseDouble(v, 0.0, 1.0, config.m_faults.m_fDropRate)))
                return Usage("--drop-rate takes 0 to 1");
        } else if (a == "--insert-rate" && v) {
            if (!need(ParseDouble(v, 0.0, 1.0, config.m_faults.m_fInsertRate)))
                return Usage("--insert-rate takes 0 to 1");
        } else if (a == "--late" && v) {
            if (!need(ParseInt(v, 0, 1 << 20, config.m_faults.m_nStartLate)))
                return Usage("--late takes a byte count");
        } else if (a == "--seed" && v) {
            int seed = 1;
            if (!need(ParseInt(v, 1, 1 << 30, seed)))
                return Usage("--seed takes a positive number");
            config.m_faults.m_nSeed = static_cast<unsigned>(seed);
        } else if (a == "--no-line-pace") {
            config.m_bLinePace = false;
        } else if (a == "--silent") {
            config.m_faults.m_bSilent = true;
        } else if (a == "--no-ok") {
            config.m_faults.m_bNoOk = true;
        } else if (a == "--ignore-stop") {
            config.m_faults.m_bIgnoreStop = true;
        } else {
            return Usage(("unknown or incomplete option " + a).c_str());
        }
    }

    CSerialEmulator unit;
    if (!unit.Start(config)) {
        std::fprintf(stderr, "kymodex-serial-emulator: %s\n", unit.Error().c_str());
        return 1;
    }
    // The user's profile, where Kymodex looks up the device of each port.
    const QString key = QString("Hardware/PortDevice%1").arg(registerPort);
    QVariant previous;
    if (registerPort > 0) {
        QSettings profile("Ostrand", "Kymodex");
        previous = profile.value(key);
        profile.setValue(key, QString::fromStdString(unit.PortPath()));
    }
    std::printf("%s\n", unit.PortPath().c_str());
    std::fflush(stdout);

    struct sigaction sa { };
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::string line;
    bool stdinOpen = true;
    while (!g_bQuit) {
        pollfd p {STDIN_FILENO, POLLIN, 0};
        if (!stdinOpen || ::poll(&p, 1, 200) <= 0 || !(p.revents & (POLLIN | POLLHUP))) {
            if (!stdinOpen)
                ::usleep(200000);
            continue;
        }
        if (!std::getline(std::cin, line)) {
            stdinOpen = false; // run on until a signal
            continue;
        }
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "trigger") {
            unit.FireTrigger();
        } else if (cmd == "restart") {
            int fw = -1;
            in >> fw;
            unit.Restart(fw);
        } else if (cmd == "log") {
            for (const std::string& l : unit.Log())
                std::printf("%s\n", l.c_str());
            std::fflush(stdout);
        } else if (cmd == "quit") {
            break;
        } else if (!cmd.empty()) {
            std::printf("commands: trigger, restart [FIRMWARE], log, quit\n");
            std::fflush(stdout);
        }
    }
    unit.Stop();
    if (registerPort > 0) {
        QSettings profile("Ostrand", "Kymodex");
        if (previous.isValid())
            profile.setValue(key, previous);
        else
            profile.remove(key);
    }
    return 0;
}
