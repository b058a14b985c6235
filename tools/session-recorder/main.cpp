// kymodex-record: records the Demo source without a window, exactly as the
// main view's START and STOP do, or recovers a live buffer left by a run that
// was killed while recording.
//
//   kymodex-record --program-dir DIR [--channels N] [--speed S] [--seconds T]
//       Starts a session on the Demo source (N channels at S samples/s,
//       default 4 at 200; N x S at most 1 000 000), stops it after T seconds (default: runs until
//       killed; SIGINT and SIGTERM stop it in order) and leaves the block in
//       DIR/backup.kxd.
//   kymodex-record --program-dir DIR [--channels N] --recover
//       Finds the live buffer DIR/kdq_d_bin.buf, accepts the recovery offer,
//       finishes the recovered block and writes DIR/backup.kxd.
//
// Messages go to standard error. Exit codes: 0 done, 1 the session did not
// start or nothing was recovered, 2 bad arguments.

#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CDemoSource.h"
#include "acquisition/ui/CQtSessionTimers.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxMessenger.h"
#include "model/CKymaDoc.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int g_anSignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    char c = 1;
    ssize_t written = write(g_anSignalPipe[1], &c, 1);
    (void)written;
}

int Usage(const char* why)
{
    std::fprintf(stderr, "kymodex-record: %s\n", why);
    std::fprintf(stderr,
        "usage: kymodex-record --program-dir DIR [--channels N] [--speed S] [--seconds T]\n"
        "       kymodex-record --program-dir DIR [--channels N] --recover\n");
    return 2;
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

// No window: the scroll position is the only state the session reads back.
class CHeadlessView : public ISessionView {
public:
    void SetStartButtonText(const std::string& text) override { m_strButton = text; }
    int GetScrollPos() override { return m_nScrollPos; }
    void SetScrollPos(int pos) override { m_nScrollPos = pos; }
    std::string m_strButton = "START";
    int m_nScrollPos = 0;
};

// The channels a recording of n channels uses, switched on as a settings
// file does, at the sampling speed given.
void Configure(CKymaDoc& doc, int channels, int speed)
{
    doc.m_nDataSource = CAcquisitionSession::kDemoSource;
    doc.m_nChannels = channels;
    doc.m_templateBlock.m_nRate = speed;
    for (CChannel& c : doc.m_templateBlock.m_channels)
        c.m_bHasData = 1;
}
} // namespace

int main(int argc, char** argv)
{
    std::string dir;
    int channels = 4, speed = 200, seconds = 0;
    bool recover = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--program-dir" && more)
            dir = argv[++i];
        else if (a == "--channels" && more) {
            if (!ParseInt(argv[++i], 1, 16, channels))
                return Usage("--channels takes 1..16");
        } else if (a == "--speed" && more) {
            if (!ParseInt(argv[++i], 1, 100000, speed))
                return Usage("--speed takes 1..100000");
        } else if (a == "--seconds" && more) {
            if (!ParseInt(argv[++i], 1, 86400, seconds))
                return Usage("--seconds takes 1..86400");
        } else if (a == "--recover")
            recover = true;
        else
            return Usage(("unknown argument " + a).c_str());
    }
    // The Demo makes a bounded number of samples per second; asked for more
    // it would fall behind the clock and lose them.
    if (static_cast<long long>(speed) * channels > CDemoSource::kMaxRate)
        return Usage(KxFormat("--speed %d on %d channels is more than the Demo makes: at most %d samples/s "
                              "over all channels, %d per channel",
            speed, channels, static_cast<int>(CDemoSource::kMaxRate),
            static_cast<int>(CDemoSource::kMaxRate) / channels)
                         .c_str());
    struct stat st;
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

    CKymaDoc doc;
    doc.OnNewDocument();
    Configure(doc, channels, speed);
    CHeadlessView view;
    CQtSessionTimers timers;
    CAcquisitionSession session(doc, view, timers);
    timers.SetReceiver([&session](int id) { session.OnTimer(id); });

    if (recover) {
        if (!doc.OfferLiveBufferRecovery()) {
            std::fprintf(stderr, "kymodex-record: no live buffer to recover in %s\n", dir.c_str());
            return 1;
        }
        session.FinishRecoveredBlock();
        std::printf("recovered %d samples per channel into %s/backup.kxd\n",
            doc.GetCurrentBlock().GetChannel(0).GetSampleCount(), dir.c_str());
        SetMessenger(nullptr);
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
    std::printf("recording %d channels at %d samples/s into %s\n", channels, speed, dir.c_str());
    std::fflush(stdout);
    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, [&] {
            if (session.GetState() == CAcquisitionSession::State::Running)
                session.OnStop();
        });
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
    std::printf("%s\n", session.StatusText().c_str());
    SetMessenger(nullptr);
    return 0;
}
