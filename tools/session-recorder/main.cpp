// kymodex-record: records a session without a window, exactly as the main
// view's START and STOP do, or recovers a live buffer left by a run that was
// killed while recording.
//
//   kymodex-record --program-dir DIR [--source demo|usb] [--channels N] [--speed S] [--seconds T]
//       Starts a session (N channels at S samples/s, default 4 at 200), stops
//       it after T seconds (default: runs until killed; SIGINT and SIGTERM
//       stop it in order) and leaves the block in DIR/backup.kxd.
//       The Demo source (the default) needs nothing more (N x S at most
//       1 000 000). The USB unit (--source usb) is found by discovery, as
//       the program finds it, on the emulated unit of --usb-emulator [LIST]
//       (LIST: the emulator's options, comma-separated, see
//       tools/usb-emulator/README.md), and takes these options too:
//         --modes M1,M2,...    input mode of channels 1, 2, ... (0 off, 1 record,
//                              2-4 the filtered inputs); default 1 for every channel
//         --start-mode N       0 at once, 1 external trigger, 2 trigger channel
//         --trigger-channel C  (1-4) and --trigger-window ABOVE,UPTO (raw counts)
//         --pretrigger P       scans kept before the trigger
//         --points P           stop after P samples per channel
//         --stimulator         the stimulator is on (every scan carries the marker word)
//         --scope P[/Q]        scope mode: sweeps of P points per channel, Q of
//                              them before the trigger (with a start mode); each
//                              sweep is reported on standard output as it comes
//                              ("sweep N: P points"), and STOP keeps the last one
//                              as the block "Sweep 1"
//         --single-sweep       one sweep, then the session ends by itself
//   kymodex-record ... --source serial --serial-device PATH
//       Records from the serial unit on the device PATH (a port, or the
//       terminal of kymodex-serial-emulator), found by discovery; takes
//       --start-mode 0|1 (1: the unit's external trigger), --points and
//       --scope P (sweeps of P points; the serial unit takes no pretrigger).
//   kymodex-record ... --source card [--card-sim [LIST]]
//       Records from a National Instruments card through comedilib, or from
//       the simulated card (LIST: channels=N, unipolar, missing,
//       fail-after=SCANS, unpaced, no-output, name=TEXT).
//         --card-stim pulses:W,I,N,V   the stimulator plays N pulses of W ms at
//                              V volts, I ms apart, on the card's output
//         --card-stim level:V  the stimulator holds V volts on the card's output
//   kymodex-record ... --source player
//       Records as the network player (source 3): waits for a transmitting
//       copy with the same channel count and speed and records what it sends.
//   kymodex-record ... --transmit [--group ADDR] [--group-port P] [--ttl T]
//       Sends the session's live samples to the multicast host group
//       (default 224.0.0.0, port 1024, TTL 1).
//   kymodex-record ... --review-every T
//       Every T seconds, looks back at the running recording as the chart
//       view's review does (a snapshot of everything recorded so far,
//       decoded from the live buffer on a thread of its own, the previous
//       one reused) and reports it on standard output ("review N: S samples
//       per channel in D ms"); the recording goes on undisturbed.
//   kymodex-record --program-dir DIR --preview C [--source usb|card|serial] [--seconds T] ...
//       Watches input channel C (1-based) as Tools > Preview does, without
//       recording: each read-out ("%6.3f" volts, "%6.4f" for a card) on its
//       own line, then the number of values taken. The USB unit needs
//       --usb-emulator, a card --card-sim or a comedi board, a serial unit
//       --serial-device PATH.
//       --channels N bounds the channels C may name (default 4).
//   kymodex-record --program-dir DIR [--channels N] --recover
//       Finds the live buffer DIR/kdq_d_bin.buf, accepts the recovery offer,
//       finishes the recovered block and writes DIR/backup.kxd.
//
// Messages go to standard error. Exit codes: 0 done, 1 the session did not
// start, the preview took no value, nothing was recovered, or the backup
// was not written (the live buffer is then kept for the next recovery), 2 bad arguments.

#include "CUsbEmulator.h"
#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CCardSource.h"
#include "acquisition/CComediCard.h"
#include "acquisition/CDemoSource.h"
#include "acquisition/CHardwareDiscovery.h"
#include "acquisition/CSerialPort.h"
#include "acquisition/CSerialUnit.h"
#include "acquisition/CSimulatedCard.h"
#include "acquisition/CSweepMailbox.h"
#include "acquisition/CUsbLink.h"
#include "acquisition/CUsbUnit.h"
#include "acquisition/KxStimulatorLink.h"
#include "acquisition/IAcquisitionSource.h"
#include "acquisition/ui/CQtSessionTimers.h"
#include "analysis/CPreviewCard.h"
#include "analysis/CPreviewMonitor.h"
#include "analysis/CPreviewSerial.h"
#include "analysis/CPreviewUsb.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxMessenger.h"
#include "base/KxProfile.h"
#include "model/CKymaDoc.h"
#include "model/livebuffer/CLiveReview.h"
#include "network/CNetworkLink.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
int g_anSignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    char c = 1;
    ssize_t written = write(g_anSignalPipe[1], &c, 1);
    (void)written;
}

void PrintUsage(FILE* out)
{
    std::fprintf(out,
        "usage: kymodex-record --program-dir DIR [--source demo|usb] [--channels N] [--speed S]\n"
        "           [--seconds T]"
        " [--usb-emulator [LIST]] [--modes M1,M2,...] [--start-mode N] [--trigger-channel C]\n"
        "           [--trigger-window ABOVE,UPTO] [--pretrigger P] [--points P] [--stimulator]\n"
        "           [--scope POINTS[/PRETRIGGER]] [--single-sweep]\n"
        "           [--source card [--card-sim [LIST]] [--card-stim pulses:W,I,N,V|level:V]]\n"
        "           [--source serial --serial-device PATH]\n"
        "           [--source player] [--transmit [--group ADDR] [--group-port P] [--ttl T]]\n"
        "           [--review-every T]\n"
        "       kymodex-record --program-dir DIR --preview C [--source usb|card|serial]\n"
        "           [--serial-device PATH] [--seconds T]\n"
        "       kymodex-record --program-dir DIR [--channels N] --recover\n"
        "       kymodex-record --help\n"
        "emulator options: %s\n",
        KxUsbEmulatorOptionsHelp());
}

int Usage(const char* why)
{
    std::fprintf(stderr, "kymodex-record: %s\n", why);
    PrintUsage(stderr);
    std::fprintf(stderr, "kymodex-record --help explains the options.\n");
    return 2;
}

// Asked for, the help goes to standard output and is no error.
int Help()
{
    std::fputs(
        "kymodex-record records a session without a window, as the chart view's START and STOP do,\n"
        "and leaves the block in DIR/backup.kxd; or it recovers the live buffer of a killed run.\n"
        "\n",
        stdout);
    PrintUsage(stdout);
    std::fputs(
        "\n"
        "  --program-dir DIR     the program folder: live buffer, settings, backup.kxd (required)\n"
        "  --source NAME         demo (default), usb, serial, card or player\n"
        "  --channels N          1..16 channels (default 4)\n"
        "  --speed S             samples per second per channel (default 200)\n"
        "  --seconds T           stop after T seconds (default: run until SIGINT or SIGTERM)\n"
        "  --points P            stop after P samples per channel\n"
        "  --usb-emulator [LIST] record from the emulated USB unit (LIST: emulator options)\n"
        "  --modes M1,M2,...     USB input mode per channel (0 off, 1 record, 2-4 filtered)\n"
        "  --start-mode N        0 at once, 1 external trigger, 2 trigger channel\n"
        "  --trigger-channel C   trigger channel 1..4, with --trigger-window ABOVE,UPTO (raw counts)\n"
        "  --pretrigger P        scans kept before the trigger\n"
        "  --stimulator          the USB unit's stimulator is on\n"
        "  --scope P[/Q]         scope mode: sweeps of P points, Q before the trigger; each sweep\n"
        "                        is reported on standard output, STOP keeps the last\n"
        "  --single-sweep        one sweep, then the session ends by itself\n"
        "  --serial-device PATH  the serial unit's port (or kymodex-serial-emulator's terminal)\n"
        "  --card-sim [LIST]     the simulated National Instruments card (channels=N, unipolar,\n"
        "                        missing, fail-after=SCANS, unpaced, no-output, name=TEXT)\n"
        "  --card-stim ...       the card's stimulator: pulses:WIDTH_MS,INTERVAL_MS,COUNT,VOLTS\n"
        "                        or level:VOLTS\n"
        "  --transmit            send the live samples to the multicast group (--group ADDR,\n"
        "                        --group-port P, --ttl T; default 224.0.0.0, 1024, 1)\n"
        "  --review-every T      look back at the recording every T seconds and report it\n"
        "  --preview C           watch input channel C without recording, one read-out a line\n"
        "  --recover             recover DIR/kdq_d_bin.buf into DIR/backup.kxd\n"
        "\n"
        "Messages go to standard error. Exit codes: 0 done; 1 the session did not start, the\n"
        "preview took no value, nothing was recovered, or the backup was not written; 2 bad\n"
        "arguments.\n",
        stdout);
    return 0;
}

// pulses:W,I,N,V or level:V, numbers in the "C" locale.
bool ParseCardStim(const std::string& text, StimSettings& stim)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string kind = text.substr(0, colon);
    std::vector<double> v;
    const char* p = text.c_str() + colon + 1;
    for (;;) {
        double x = 0.0;
        int used = 0;
        if (KxSscanf(p, "%lf%n", &x, &used) != 1 || !std::isfinite(x))
            return false;
        const char* end = p + used;
        v.push_back(x);
        if (*end == 0)
            break;
        if (*end != ',')
            return false;
        p = end + 1;
    }
    if (kind == "level" && v.size() == 1) {
        stim.m_nMode = StimSettings::Constant;
        stim.m_fAmplitude = static_cast<float>(v[0]);
        return true;
    }
    if (kind == "pulses" && v.size() == 4 && v[2] >= 0 && v[2] <= 100000 && v[2] == std::floor(v[2])) {
        stim.m_nMode = StimSettings::Pulses;
        stim.m_fPulseWidth = static_cast<float>(v[0]);
        stim.m_fInterval = static_cast<float>(v[1]);
        stim.m_nPulseCount = static_cast<int>(v[2]);
        stim.m_fAmplitude = static_cast<float>(v[3]);
        return true;
    }
    return false;
}

bool ParseInt(const char* text, int lo, int hi, int& value)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end || v < lo || v > hi)
        return false;
    value = static_cast<int>(v);
    return true;
}

// Shows every message on standard error; the one question asked, the
// recovery offer, is answered Yes when recovering.
class CStderrMessenger : public IMessenger {
public:
    explicit CStderrMessenger(bool yes)
        : m_bYes(yes)
    {
    }
    KxAnswer ShowMessage(const std::string& text, KxButtons buttons, KxIcon) override
    {
        std::fprintf(stderr, "kymodex-record: %s\n", text.c_str());
        if (buttons == KxButtons::Ok)
            return KxAnswer::Ok;
        if (buttons == KxButtons::OkCancel)
            return m_bYes ? KxAnswer::Ok : KxAnswer::Cancel;
        return m_bYes ? KxAnswer::Yes : KxAnswer::No;
    }

private:
    bool m_bYes;
};

// No window: the scroll position is the only state the session reads back;
// scope sweeps are reported as they come.
class CHeadlessView : public ISessionView {
public:
    void SetStartButtonText(const std::string& text) override { m_strButton = text; }
    void ShowSweep(const KxScopeSweep& sweep, const CBlock&) override
    {
        std::printf("sweep %d: %d points\n", sweep.m_nNumber, sweep.m_nScans);
        std::fflush(stdout);
    }
    int GetScrollPos() override { return m_nScrollPos; }
    void SetScrollPos(int pos) override { m_nScrollPos = pos; }
    std::string m_strButton = "START";
    int m_nScrollPos = 0;
};

// Comma-separated integers in lo..hi.
bool ParseList(const char* text, int lo, int hi, std::vector<int>& values)
{
    values.clear();
    std::string s = text;
    size_t start = 0;
    for (size_t p = 0; p <= s.size(); ++p) {
        if (p < s.size() && s[p] != ',')
            continue;
        int v = 0;
        if (!ParseInt(s.substr(start, p - start).c_str(), lo, hi, v))
            return false;
        values.push_back(v);
        start = p + 1;
    }
    return !values.empty();
}

// The channels a recording of n channels uses, switched on as a settings
// file does (with the input modes given), at the sampling speed given.
void Configure(CKymaDoc& doc, int source, int channels, int speed, const std::vector<int>& modes)
{
    doc.m_nDataSource = source;
    doc.m_nChannels = channels;
    doc.m_templateBlock.m_nRate = speed;
    for (size_t c = 0; c < doc.m_templateBlock.m_channels.size(); ++c)
        doc.m_templateBlock.m_channels[c].m_bHasData = c < modes.size() ? modes[c] : 1;
}

struct KxUsbRun {
    bool m_bEmulator = false;
    KxUsbEmulatorConfig m_emulator;
    std::vector<int> m_modes;
    int m_nStartMode = 0;
    int m_nTriggerChannel = 0; // 1..4, 0 none
    int m_nTriggerAbove = 0;
    int m_nTriggerUpTo = 65535;
    int m_nPretrigger = 0;
    int m_nPoints = 0;
    bool m_bStimulator = false;
    int m_nScopePoints = 0; // > 0: scope mode
    int m_nScopePretrigger = 0;
    bool m_bSingleSweep = false;
};

// "P" or "P/Q": sweep points and pretrigger points.
bool ParseScope(const char* text, KxUsbRun& run)
{
    std::string s = text;
    const size_t slash = s.find('/');
    int q = 0;
    if (slash != std::string::npos && !ParseInt(s.substr(slash + 1).c_str(), 0, 100000, q))
        return false;
    int p = 0;
    if (!ParseInt(s.substr(0, slash).c_str(), 1, 100000, p) || q >= p)
        return false;
    run.m_nScopePoints = p;
    run.m_nScopePretrigger = q;
    return true;
}

// The preview of channel (0-based): read-outs on standard output until the
// time is up or a signal comes; 1 when no value came.
int RunPreview(QCoreApplication& app, IPreviewDevice& device, int channels, int channel, int seconds)
{
    std::vector<std::string> titles;
    for (int k = 0; k < 16; ++k)
        titles.push_back(KxFormat("Channel %d", k + 1));
    CPreviewMonitor monitor(device, channels, titles);
    monitor.Open(channel);
    std::printf("preview of channel %d\n", monitor.Channel() + 1);
    std::fflush(stdout);
    QTimer take;
    QObject::connect(&take, &QTimer::timeout, [&] {
        if (monitor.TakeData()) {
            std::printf("%s V\n", monitor.ValueText().c_str());
            std::fflush(stdout);
        }
        if (monitor.GetState() == CPreviewMonitor::State::Failed)
            app.quit();
    });
    take.start(50);
    // SIGINT and SIGTERM end the preview in order, through the event loop.
    if (pipe(g_anSignalPipe) != 0)
        return 1;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    QSocketNotifier notifier(g_anSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    monitor.StopPreview();
    std::printf("%lld values taken\n", monitor.TakenValues());
    return monitor.TakenValues() > 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    std::string dir;
    int channels = 4, speed = 200, seconds = 0, reviewEvery = 0;
    int source = CAcquisitionSession::kDemoSource;
    bool recover = false;
    bool transmit = false;
    bool cardSim = false;
    KxSimulatedCardConfig cardConfig;
    StimSettings cardStim;
    bool cardStimSet = false;
    std::string group = "224.0.0.0";
    int groupPort = 1024, ttl = 1;
    KxUsbRun usb;
    std::vector<int> window;
    int preview = 0; // channel, 1-based; 0 records instead
    std::string serialDevice;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--help" || a == "-h")
            return Help();
        if (a == "--program-dir" && more)
            dir = argv[++i];
        else if (a == "--source" && more) {
            std::string name = argv[++i];
            if (name == "demo")
                source = CAcquisitionSession::kDemoSource;
            else if (name == "usb")
                source = 4;
            else if (name == "player")
                source = 3;
            else if (name == "card")
                source = 0;
            else if (name == "serial")
                source = 1;
            else
                return Usage("--source takes demo, serial, player, usb or card");
        } else if (a == "--preview" && more) {
            if (!ParseInt(argv[++i], 1, 16, preview))
                return Usage("--preview takes a channel 1..16");
        } else if (a == "--serial-device" && more) {
            serialDevice = argv[++i];
        } else if (a == "--card-sim") {
            cardSim = true;
            if (more && std::strncmp(argv[i + 1], "--", 2) != 0) {
                std::string why;
                if (!KxParseSimulatedCardOptions(argv[++i], cardConfig, why))
                    return Usage(("--card-sim: " + why).c_str());
            }
        } else if (a == "--transmit")
            transmit = true;
        else if (a == "--group" && more)
            group = argv[++i];
        else if (a == "--group-port" && more) {
            if (!ParseInt(argv[++i], 1024, 65535, groupPort))
                return Usage("--group-port takes 1024..65535");
        } else if (a == "--ttl" && more) {
            if (!ParseInt(argv[++i], 0, 255, ttl))
                return Usage("--ttl takes 0..255");
        } else if (a == "--usb-emulator") {
            usb.m_bEmulator = true;
            // The option list is optional; an argument that is not an option is it.
            if (more && std::strncmp(argv[i + 1], "--", 2) != 0) {
                std::string why;
                if (!KxParseUsbEmulatorOptions(argv[++i], usb.m_emulator, why))
                    return Usage(("--usb-emulator: " + why).c_str());
            }
        } else if (a == "--modes" && more) {
            if (!ParseList(argv[++i], 0, 4, usb.m_modes))
                return Usage("--modes takes input modes 0..4, comma-separated");
        } else if (a == "--start-mode" && more) {
            if (!ParseInt(argv[++i], 0, 2, usb.m_nStartMode))
                return Usage("--start-mode takes 0..2");
        } else if (a == "--trigger-channel" && more) {
            if (!ParseInt(argv[++i], 1, 4, usb.m_nTriggerChannel))
                return Usage("--trigger-channel takes 1..4");
        } else if (a == "--trigger-window" && more) {
            if (!ParseList(argv[++i], 0, 65535, window) || window.size() != 2)
                return Usage("--trigger-window takes ABOVE,UPTO in raw counts");
            usb.m_nTriggerAbove = window[0];
            usb.m_nTriggerUpTo = window[1];
        } else if (a == "--pretrigger" && more) {
            if (!ParseInt(argv[++i], 0, 131072, usb.m_nPretrigger))
                return Usage("--pretrigger takes 0..131072");
        } else if (a == "--points" && more) {
            if (!ParseInt(argv[++i], 1, 2000000000, usb.m_nPoints))
                return Usage("--points takes 1..2000000000");
        } else if (a == "--stimulator")
            usb.m_bStimulator = true;
        else if (a == "--scope" && more) {
            if (!ParseScope(argv[++i], usb))
                return Usage(
                    "--scope takes POINTS (1..100000) or POINTS/PRETRIGGER with fewer pretrigger points");
        } else if (a == "--single-sweep")
            usb.m_bSingleSweep = true;
        else if (a == "--card-stim" && more) {
            if (!ParseCardStim(argv[++i], cardStim))
                return Usage("--card-stim takes pulses:WIDTH_MS,INTERVAL_MS,COUNT,VOLTS or level:VOLTS");
            cardStimSet = true;
        } else if (a == "--channels" && more) {
            if (!ParseInt(argv[++i], 1, 16, channels))
                return Usage("--channels takes 1..16");
        } else if (a == "--speed" && more) {
            if (!ParseInt(argv[++i], 1, 100000, speed))
                return Usage("--speed takes 1..100000");
        } else if (a == "--seconds" && more) {
            if (!ParseInt(argv[++i], 1, 86400, seconds))
                return Usage("--seconds takes 1..86400");
        } else if (a == "--review-every" && more) {
            if (!ParseInt(argv[++i], 1, 86400, reviewEvery))
                return Usage("--review-every takes 1..86400 seconds");
        } else if (a == "--recover")
            recover = true;
        else
            return Usage(("unknown argument " + a).c_str());
    }
    // The Demo makes a bounded number of samples per second; asked for more
    // it would fall behind the clock and lose them.
    if (source == CAcquisitionSession::kDemoSource
        && static_cast<long long>(speed) * channels > CDemoSource::kMaxRate)
        return Usage(KxFormat("--speed %d on %d channels is more than the Demo makes: at most %d samples/s "
                              "over all channels, %d per channel",
            speed, channels, static_cast<int>(CDemoSource::kMaxRate),
            static_cast<int>(CDemoSource::kMaxRate) / channels)
                         .c_str());
    if (preview > 0 && source != 0 && source != 1 && source != 4)
        return Usage("--preview needs --source usb, card or serial");
    struct stat st;
    if (source == 4 && !recover && !usb.m_bEmulator)
        return Usage("--source usb needs --usb-emulator (this tool has no libusb link)");
    if (usb.m_nScopePoints > 0 && source != 4 && source != 1 && !recover)
        return Usage("--scope needs --source usb or serial");
    if (source == 1 && !recover && serialDevice.empty())
        return Usage("--source serial needs --serial-device PATH");
    if (dir.empty())
        return Usage("--program-dir is required");
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Usage(("no such folder: " + dir).c_str());
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();

    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    g_strProgramDir = dir;
    CStderrMessenger messenger(recover);
    SetMessenger(&messenger);

    if (preview > 0) {
        // The units as the program holds them, lent to the preview.
        std::unique_ptr<CUsbEmulator> unitEmulator;
        std::unique_ptr<CUsbUnit> unit;
        std::unique_ptr<IDaqCard> previewCard;
        CSerialPort serial;
        std::unique_ptr<IPreviewDevice> device;
        if (source == 4) {
            unitEmulator = std::make_unique<CUsbEmulator>(usb.m_emulator);
            unit = std::make_unique<CUsbUnit>(*unitEmulator);
            KxUsbIds ids;
            ids.m_nVendor = usb.m_emulator.m_nVendorId;
            ids.m_nProduct650 = usb.m_emulator.m_nProductId650;
            ids.m_nProduct310 = usb.m_emulator.m_nProductId310;
            unit->SetIds(ids);
            device = std::make_unique<CPreviewUsb>(*unit);
        } else if (source == 0) {
            if (cardSim)
                previewCard = std::make_unique<CSimulatedCard>(cardConfig);
            else
                previewCard = std::make_unique<CComediCard>();
            device = std::make_unique<CPreviewCard>(*previewCard, 1);
        } else {
            Profile().WriteString("Hardware", "PortDevice1", serialDevice);
            device = std::make_unique<CPreviewSerial>(serial, 1);
        }
        const int result = RunPreview(app, *device, channels, preview - 1, seconds);
        device.reset();
        SetMessenger(nullptr);
        return result;
    }

    CKymaDoc doc;
    doc.OnNewDocument();
    Configure(doc, source, channels, speed, usb.m_modes);
    doc.m_strGroupAddress = group;
    doc.m_nPort = groupPort;
    doc.m_nTtl = ttl;
    g_bMulticastTransmit.store(transmit);
    CHeadlessView view;
    CQtSessionTimers timers;
    // The USB unit outlives the session, whose threads use it.
    std::unique_ptr<CUsbEmulator> emulator;
    std::unique_ptr<CUsbLink> link;
    std::unique_ptr<CSerialUnit> serial;
    CStimulatorStarter starter;
    CSerialPort port;
    CHardwareDiscovery discovery(doc, port);
    if (source == 4 && !recover) {
        emulator = std::make_unique<CUsbEmulator>(usb.m_emulator);
        link = std::make_unique<CUsbLink>(*emulator);
        KxUsbIds ids;
        ids.m_nVendor = usb.m_emulator.m_nVendorId;
        ids.m_nProduct650 = usb.m_emulator.m_nProductId650;
        ids.m_nProduct310 = usb.m_emulator.m_nProductId310;
        link->m_unit.SetIds(ids);
        link->Attach(discovery);
        KxAttachStimulator(*link, doc);
    }
    CAcquisitionSession session(doc, view, timers);
    timers.SetReceiver([&session](int id) { session.OnTimer(id); });
    CNetworkLink network(doc);
    // The National Instruments card: simulated with --card-sim, else the
    // comedi board; discovery as the card edition runs it.
    std::unique_ptr<IDaqCard> card;
    std::unique_ptr<CCardSource> cardSource;
    if (source == 0 && !recover) {
        if (cardSim)
            card = std::make_unique<CSimulatedCard>(cardConfig);
        else
            card = std::make_unique<CComediCard>();
        cardSource = std::make_unique<CCardSource>(*card);
        session.SetSource(0, cardSource.get());
        g_nSoftwareType = 0;
        std::string model = KxFindNIHardware(doc, *card);
        if (doc.m_nDataSource != 0) {
            std::fprintf(stderr, "kymodex-record: NICARD not found\n");
            return 1;
        }
        std::printf("found %s\n", model.c_str());
        Configure(doc, 0, channels, speed, {});
        if (cardStimSet)
            doc.m_stim = cardStim;
    }
    session.SetLiveShare(&network.m_share);
    session.SetSource(3, &network.m_player);
    // The serial unit on the device given, as port 1; discovery as the
    // edition for the maker's units runs it.
    if (source == 1 && !recover) {
        Profile().WriteString("Hardware", "PortDevice1", serialDevice);
        serial = std::make_unique<CSerialUnit>(doc);
        KxAttachStimulator(*serial, doc, starter);
        session.SetSource(1, &serial->m_source);
        g_nSoftwareType = 1;
        doc.m_nComPort = 1;
        std::string model = serial->m_discovery.FindOstrandHardware();
        if (doc.m_nDataSource != 1) {
            std::fprintf(stderr, "kymodex-record: no serial unit found on %s (hardware: %s)\n",
                serialDevice.c_str(), model.c_str());
            return 1;
        }
        std::printf("found %s\n", model.c_str());
        Configure(doc, 1, channels, speed, {});
        doc.m_settings.m_nSpeed = speed;
        doc.m_nStartMode = usb.m_nStartMode == 1 ? 1 : 0;
        doc.m_nStopAfterPoints = usb.m_nPoints;
        if (usb.m_nScopePoints > 0) {
            g_bScopeMode = 1;
            doc.m_nStopAfterPoints = usb.m_nScopePoints;
        }
    }
    if (link) {
        session.SetSource(4, &link->m_source);
        // Discovery as the program runs it in the edition for the maker's units.
        g_nSoftwareType = 1;
        std::string model = discovery.FindHardware();
        if (doc.m_nDataSource != 4) {
            std::fprintf(stderr, "kymodex-record: no USB unit found (hardware: %s)\n", model.c_str());
            return 1;
        }
        std::printf("found %s\n", model.c_str());
        doc.m_nStartMode = usb.m_nStartMode;
        doc.m_display.m_nTriggerSource = usb.m_nTriggerChannel - 1;
        doc.m_display.m_nTriggerAbove = usb.m_nTriggerAbove;
        doc.m_display.m_nTriggerBelow = usb.m_nTriggerUpTo;
        doc.m_display.m_nPretriggerPoints = usb.m_nPretrigger;
        doc.m_nStopAfterPoints = usb.m_nPoints;
        if (usb.m_bStimulator)
            doc.m_stim.m_nMode = StimSettings::Constant;
        if (usb.m_nScopePoints > 0) {
            g_bScopeMode = 1;
            doc.m_nStopAfterPoints = usb.m_nScopePoints;
            doc.m_display.m_nPretriggerPoints = usb.m_nScopePretrigger;
            doc.m_display.m_nSweepMode = usb.m_bSingleSweep ? 1 : 0;
        }
    }

    if (recover) {
        long long length = 0;
        const CKymaDoc::BufferState state = CKymaDoc::InspectLiveBuffer(length);
        if (!doc.OfferLiveBufferRecovery()) {
            if (state == CKymaDoc::BufferState::kTooShort)
                std::fprintf(stderr,
                    "kymodex-record: the live buffer %s/kdq_d_bin.buf is too short to hold a scan (%lld "
                    "bytes); "
                    "nothing to recover\n",
                    dir.c_str(), length);
            else
                std::fprintf(stderr, "kymodex-record: no live buffer to recover in %s\n", dir.c_str());
            return 1;
        }
        const bool written = session.FinishRecoveredBlock();
        SetMessenger(nullptr);
        if (!written) {
            std::fprintf(stderr,
                "kymodex-record: the recovered block was not written; %s/kdq_d_bin.buf is kept\n",
                dir.c_str());
            return 1;
        }
        std::printf("recovered %d samples per channel into %s/backup.kxd\n",
            doc.GetCurrentBlock().GetChannel(0).GetSampleCount(), dir.c_str());
        return 0;
    }

    // SIGINT and SIGTERM stop the session in order, through the event loop.
    if (pipe(g_anSignalPipe) != 0)
        return 1;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    QSocketNotifier notifier(g_anSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char c;
        ssize_t got = read(g_anSignalPipe[0], &c, 1);
        (void)got;
        if (session.GetState() == CAcquisitionSession::State::Running)
            session.OnStop();
    });

    session.OnStop();
    if (session.GetState() != CAcquisitionSession::State::Running)
        return 1;
    std::printf("recording %d channels at %d samples/s from the %s source into %s\n", channels, speed,
        KxDataSourceName(source), dir.c_str());
    std::fflush(stdout);
    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, [&] {
            if (session.GetState() == CAcquisitionSession::State::Running)
                session.OnStop();
        });
    // Looking back while recording, as the view does; the snapshot is
    // reported and kept for the next look to reuse.
    CLiveReview review;
    std::unique_ptr<CBlock> lastReview;
    int reviews = 0;
    QTimer reviewTimer;
    QObject::connect(&reviewTimer, &QTimer::timeout, [&] {
        if (session.GetState() != CAcquisitionSession::State::Running || !session.m_pBlock || review.Loading())
            return;
        if (std::unique_ptr<CBlock> done = review.Take())
            lastReview = std::move(done);
        const bool plain = session.Source() && session.Source()->PlainSerialFormat();
        review.Request(*session.m_pBlock, plain, session.m_pBlock->m_nSamples.load(), std::move(lastReview));
    });
    review.m_fnReady = [&] {
        QMetaObject::invokeMethod(&app, [&] {
            if (review.Loading())
                return;
            std::unique_ptr<CBlock> done = review.Take();
            if (!done)
                return;
            std::printf("review %d: %d samples per channel in %.1f ms\n", ++reviews,
                done->GetChannel(0).GetSampleCount(), review.LastDecodeMs());
            std::fflush(stdout);
            lastReview = std::move(done);
        }, Qt::QueuedConnection);
    };
    if (reviewEvery > 0)
        reviewTimer.start(reviewEvery * 1000);

    // The idle pass of the program: a stop request becomes the normal stop;
    // the loop ends once the stop has finished the block.
    QTimer idle;
    QObject::connect(&idle, &QTimer::timeout, [&] {
        if (session.HasStopRequest())
            session.StopOnWorkerRequest();
        if (session.GetState() == CAcquisitionSession::State::Idle)
            app.quit();
    });
    idle.start(100);
    app.exec();
    reviewTimer.stop();
    review.Finish();
    std::printf("%s\n", session.StatusText().c_str());
    SetMessenger(nullptr);
    if (!session.BackupWritten()) {
        if (::access(KxLiveBufferPath().c_str(), F_OK) == 0)
            std::fprintf(
                stderr, "kymodex-record: the backup was not written; %s/kdq_d_bin.buf is kept\n", dir.c_str());
        else
            std::fprintf(stderr,
                "kymodex-record: the backup was not written, and %s/kdq_d_bin.buf is gone: the samples are lost\n",
                dir.c_str());
        return 1;
    }
    return 0;
}
