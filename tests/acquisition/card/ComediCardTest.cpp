/*
 * Runs whole recordings through the comedi card class against a fake board, then compares what the
 * session stored with the codes that board produced. A test scripts the board first, builds the
 * rig, which runs discovery on it, sets up the document's stimulator if it needs one, starts,
 * waits on the board's counters, stops and reads the stored block. While a session runs, its
 * reader shares the board with the test, so counters are taken under the board's mutex; once the
 * session is idle they are read directly. One test opens the card alone, to check its error texts.
 */
#include "CFakeComedi.h"
#include "KxTestSupport.h"
#include "SessionTestSupport.h"
#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CCardSource.h"
#include "acquisition/CComediCard.h"
#include "model/CKymaDoc.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

// The comedilib backend on a scripted board: what it makes of the board's
// ranges, the command it gives the input, the stream it reads, and the
// stimulator program it loads into the output, in whole sessions.
namespace {
using namespace std::chrono_literals;

// Polls once a millisecond for up to 20 seconds. The condition is tried before the clock, so one
// that already holds succeeds without a sleep. A false return means time ran out.
bool WaitFor(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Returns by value, so the caller's copy is made while the lock is still held. T has to be named
// at the call, since a lambda cannot be deduced into a std::function. The mutex is not recursive:
// the callback must not lock it again, nor may a caller already hold it.
template<typename T> T Locked(const std::function<T(KxFakeComediBoard&)>& read)
{
    std::lock_guard<std::mutex> lock(FakeBoard().m_mutex);
    return read(FakeBoard());
}

// Whole scans taken from the input so far. Before a command is given the channel list is empty and
// the answer is 0, which also avoids dividing by zero. A scan is one sample per listed channel, 4
// bytes wide on an lsampl board and 2 otherwise; a scan read in part is not counted.
int64_t ScansRead()
{
    return Locked<int64_t>([](KxFakeComediBoard& b) {
        const int64_t scan = static_cast<int64_t>(b.m_inChanList.size()) * (b.m_bLsampl ? 4 : 2);
        return scan > 0 ? b.m_nBytesRead / scan : 0;
    });
}

// A session on the comedi backend over the scripted board, as it is when
// the rig is made (set the board up first).
struct CComediRig {
    CComediRig(int channels, int speed)
    {
        m_source.reset(new CCardSource(m_card));
        m_session.SetSource(0, m_source.get());
        m_timers.Attach(m_session);
        m_doc.OnNewDocument();
        // Discovery comes after the new document, because it puts the board's scale on the
        // template block that the new document has just set up.
        m_strModel = KxFindNIHardware(m_doc, m_card);
        m_doc.m_nChannels = channels;
        m_doc.m_templateBlock.m_nRate = speed;
        for (CChannel& c : m_doc.m_templateBlock.m_channels)
            c.m_bHasData = 1;
        // Drops whatever discovery said, so a test that expects no messages sees those of its own
        // session alone.
        m_messages.Clear();
    }
    // The source and the card are declared after the session and so are destroyed before it. A
    // test that leaves early on a failed ASSERT must therefore have its session stopped here,
    // while both still exist.
    ~CComediRig()
    {
        if (m_session.IsBusy())
            m_session.StopNow();
    }
    // START and STOP are one command: OnStop on an idle session begins a recording. False means
    // that the session did not get as far as running, and Texts() then tells why.
    bool Start()
    {
        m_session.OnStop();
        return m_session.GetState() == CAcquisitionSession::State::Running;
    }
    // A session whose reader has asked for a stop, as after a failed read, is ended through the
    // worker's request; otherwise the user's command is used. The manual timers do not move by
    // themselves, so each poll advances them by 20 until the session reports Idle.
    bool Stop()
    {
        if (m_session.HasStopRequest())
            m_session.StopOnWorkerRequest();
        else
            m_session.OnStop();
        return WaitFor([this] {
            m_timers.Advance(20);
            return m_session.GetState() == CAcquisitionSession::State::Idle;
        });
    }
    std::string Texts() const
    {
        std::string all;
        for (const std::string& t : m_messages.Texts())
            all += "[" + t + "]";
        return all;
    }
    const CChannel& Stored(int c) { return m_doc.GetCurrentBlock().GetChannel(c); }

    CTempProgramDir m_dir;
    CRecordingMessenger m_messages;
    CKymaDoc m_doc;
    CRecordingSessionView m_view;
    CManualTimers m_timers;
    // Members are built in the order they are declared, so the document, view and timers that the
    // session refers to have to stand above it.
    CAcquisitionSession m_session {m_doc, m_view, m_timers};
    CComediCard m_card {&FakeComedi()};
    std::unique_ptr<CCardSource> m_source;
    std::string m_strModel;
};

class ComediCard : public ::testing::Test {
protected:
    // The fake board outlives a test, so its script and counters are reset before each one.
    void SetUp() override { ResetFakeBoard(); }
};

// Each board's codes come out as the volts it measured, whatever its width
// and range, on the scale discovery put on the template block; groups that
// average across a wide code's top bit (a 16-bit card's 0 V) among them.
TEST_F(ComediCard, EveryBoardsCodesBecomeItsVolts)
{
    struct Case {
        const char* m_szWhat;
        lsampl_t m_nMaxData;
        bool m_bLsampl;
        double m_dMin, m_dMax;
        // The recorded step can be coarser than the board's own. A 16-bit board on +-10 V has
        // 65536 codes but a step of 20/32768 V, so one count covers two codes; on 0-10 V the step
        // is 10/16384 V, or four codes, and at 18 bits it is eight codes.
        double m_dVoltsPerCode; // as recorded
        // Both 0-10 V boards get the -5 V offset too. At 12 bits, 0 V is then count 2048 and 10 V
        // is count 6144.
        float m_fOffset; // of the template block
    } const cases[] = {
        {"12-bit +-5 V", 4095, false, -5.0, 5.0, 10.0 / 4096, -5.0f},
        {"12-bit 0-10 V", 4095, false, 0.0, 10.0, 10.0 / 4096, -5.0f},
        {"16-bit +-10 V", 65535, false, -10.0, 10.0, 20.0 / 32768, -10.0f},
        {"16-bit 0-10 V", 65535, false, 0.0, 10.0, 10.0 / 16384, -5.0f},
        {"18-bit +-10 V", 262143, true, -10.0, 10.0, 20.0 / 32768, -10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_szWhat);
        ResetFakeBoard();
        KxFakeComediBoard& b = FakeBoard();
        b.m_nMaxData = c.m_nMaxData;
        b.m_bLsampl = c.m_bLsampl;
        b.m_dMin = c.m_dMin;
        b.m_dMax = c.m_dMax;
        b.m_nTotalScans = 400;
        const lsampl_t mid = (c.m_nMaxData + 1) / 2;
        // Channel 1 swings between the lowest and highest code, so each group of four averages to
        // half scale. Channel 0 stays within 200 codes of the middle and crosses it inside a
        // group: scans 28 to 31 give mid-4, mid+3, mid+10 and mid+17.
        b.m_fnCode = [mid, top = c.m_nMaxData](int ch, int64_t k) -> lsampl_t {
            if (ch == 1)
                return k % 2 ? top : 0;
            return static_cast<lsampl_t>(mid - 200 + (k * 7 + ch * 31) % 400);
        };
        CComediRig rig(2, 100); // four scans to a sample
        EXPECT_EQ(rig.m_strModel, "pci-6036e");
        const CChannel& tmpl = rig.m_doc.m_templateBlock.GetChannel(0);
        EXPECT_NEAR(tmpl.GetVoltsPerCount(), c.m_dVoltsPerCode, 1e-9);
        EXPECT_FLOAT_EQ(tmpl.GetVoltsOffset(), c.m_fOffset);
        ASSERT_TRUE(rig.Start()) << rig.Texts();
        // The 400 scripted scans at four to a sample make exactly 100 samples, so the stop has to
        // wait until all have been read.
        ASSERT_TRUE(WaitFor([] { return ScansRead() >= 400; }));
        ASSERT_TRUE(rig.Stop());
        ASSERT_TRUE(rig.m_messages.Texts().empty()) << rig.Texts();
        // Volts per code at the board's own resolution, used to work out the true voltage apart
        // from the recorded scale under test.
        const double fullVpc = (c.m_dMax - c.m_dMin) / (c.m_nMaxData + 1.0);
        for (int ch = 0; ch < 2; ++ch) {
            const CChannel& channel = rig.Stored(ch);
            ASSERT_EQ(channel.GetSampleCount(), 100) << "channel " << ch;
            for (int j = 0; j < 100; ++j) {
                double sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += b.Code(ch, j * 4 + k) * fullVpc + c.m_dMin;
                const double volts = channel.GetSample(j) * tmpl.GetVoltsPerCount() + tmpl.GetVoltsOffset();
                // Averaging and the coarser step both round, so a stored sample may lie up to two
                // recorded counts from the true mean, about 4.9 mV on the 12-bit boards. The extra
                // 0.01 absorbs floating-point error.
                ASSERT_NEAR(volts, sum / 4, 2.01 * c.m_dVoltsPerCode) << "channel " << ch << " sample " << j;
            }
        }
    }
}

// Four channels at 20 samples/s: the list from channel 3 down, 200 scans a
// second, every scan of a stream that comes in odd pieces kept (ten to a
// sample), and the input cancelled only once the reader has left.
TEST_F(ComediCard, RecordsEveryScanOfTheCommandItGaveTheInput)
{
    // Comes to 59 bytes: seven scans of four 2-byte samples and 3 bytes more. Reads therefore end
    // inside a scan and inside a sample, and the reader has to carry the remainder over.
    FakeBoard().m_nChunkBytes = 2 * 4 * 7 + 3;
    CComediRig rig(4, 20);
    ASSERT_TRUE(rig.Start()) << rig.Texts();
    {
        // The reader is running by now, so the command is looked at under the lock. The braces
        // matter: ScansRead below takes the same mutex and would deadlock if this guard were still
        // alive.
        std::lock_guard<std::mutex> lock(FakeBoard().m_mutex);
        const KxFakeComediBoard& b = FakeBoard();
        ASSERT_EQ(b.m_inChanList.size(), 4u);
        for (unsigned i = 0; i < 4; ++i) {
            EXPECT_EQ(CR_CHAN(b.m_inChanList[i]), 3 - i);
            EXPECT_EQ(CR_RANGE(b.m_inChanList[i]), 0u);
            EXPECT_EQ(CR_AREF(b.m_inChanList[i]), static_cast<unsigned>(AREF_GROUND));
        }
        EXPECT_EQ(b.m_inCmd.subdev, static_cast<unsigned>(kFakeAi));
        EXPECT_EQ(b.m_inCmd.scan_begin_arg, 5'000'000u) << "200 scans a second";
        EXPECT_EQ(b.m_inCmd.scan_end_arg, 4u);
        EXPECT_EQ(b.m_inCmd.stop_src, static_cast<unsigned>(TRIG_NONE));
    }
    ASSERT_TRUE(WaitFor([] { return ScansRead() >= 600; }));
    ASSERT_TRUE(rig.Stop());
    // Taken after the stop, when the count no longer moves. A last group of fewer than ten scans
    // makes no sample: 607 scans would give 60.
    const int64_t scans = ScansRead();
    EXPECT_EQ(FakeBoard().m_nInCancels, 1);
    EXPECT_EQ(FakeBoard().m_nReadsAfterCancel, 0) << "the reader read after the input was cancelled";
    for (int c = 0; c < 4; ++c) {
        const CChannel& ch = rig.Stored(c);
        ASSERT_EQ(ch.GetSampleCount(), scans / 10) << "channel " << c;
        for (int j = 0; j < ch.GetSampleCount(); ++j) {
            int sum = 0;
            for (int k = 0; k < 10; ++k)
                sum += static_cast<int>(FakeBoard().Code(c, j * 10 + k));
            // On this board the stored count is the mean of the ten codes with its fraction
            // dropped, with no scaling in between.
            ASSERT_EQ(ch.GetSample(j), sum / 10) << "channel " << c << " sample " << j;
        }
    }
}

TEST_F(ComediCard, AFailedReadStopsTheSessionAndKeepsWhatCameBefore)
{
    // Four channels, ten scans to a sample: six samples read, then the
    // device fails.
    FakeBoard().m_nFailReadAfterBytes = 2 * 4 * 10 * 6 + 5;
    CComediRig rig(4, 20);
    ASSERT_TRUE(rig.Start());
    // The failure reaches the session as a stop request, and Stop() picks its worker branch by
    // that flag.
    ASSERT_TRUE(WaitFor([&rig] { return rig.m_session.HasStopRequest(); }));
    ASSERT_TRUE(rig.Stop());
    EXPECT_TRUE(
        rig.m_messages.Saw(" Error reading the NI card: the recording stops; what was recorded is kept"));
    ASSERT_EQ(rig.Stored(2).GetSampleCount(), 6);
    int sum = 0;
    // Sample 5 is the last one before the failure and is made of scans 50 to 59, which shows that
    // the tail was kept.
    for (int k = 50; k < 60; ++k)
        sum += static_cast<int>(FakeBoard().Code(2, k));
    EXPECT_EQ(rig.Stored(2).GetSample(5), sum / 10);
}

TEST_F(ComediCard, ABoardThatCannotBeUsedSaysWhy)
{
    struct Case {
        int m_nErrno;
        bool m_bInput;
        const char* m_szSays;
    } const cases[] = {
        {EACCES, true,
            "/dev/comedi0 is not open to you: add yourself to the group that owns it (often \"iocard\")"},
        {ENOENT, true, "/dev/comedi0: No such file or directory"},
        {0, false, "/dev/comedi0 has no analog input"},
    };
    for (const Case& c : cases) {
        ResetFakeBoard();
        FakeBoard().m_nOpenErrno = c.m_nErrno;
        FakeBoard().m_bHasInput = c.m_bInput;
        CComediCard card(&FakeComedi());
        EXPECT_FALSE(card.Open(1));
        EXPECT_FALSE(card.IsOpen());
        // rfind from position 0 is a test for a prefix, so the card may add more after the
        // expected words.
        EXPECT_EQ(card.OpenError().rfind(c.m_szSays, 0), 0u) << card.OpenError();
    }
}

// The stimulator's pulses are loaded into the output at START, played at a
// tenth of a millisecond from an internal trigger when the stimulator
// fires, and cut off to 0 V at STOP.
TEST_F(ComediCard, PulsesAreLoadedIntoTheOutputAndFiredByTheStimulator)
{
    CComediRig rig(2, 1000);
    StimSettings& stim = rig.m_doc.m_stim;
    stim.m_nMode = StimSettings::Pulses;
    // Width and interval are in milliseconds: at a tenth of a millisecond per update, 5 ms is 50
    // updates.
    stim.m_fPulseWidth = 5.0f;
    stim.m_fInterval = 5.0f;
    stim.m_nPulseCount = 3;
    stim.m_fAmplitude = 2.5f;
    ASSERT_TRUE(rig.Start()) << rig.Texts();
    ASSERT_TRUE(WaitFor([] { return Locked<int>([](KxFakeComediBoard& b) { return b.m_nTriggers; }) == 1; }));
    {
        std::lock_guard<std::mutex> lock(FakeBoard().m_mutex);
        const KxFakeComediBoard& b = FakeBoard();
        EXPECT_EQ(b.m_outCmd.subdev, static_cast<unsigned>(kFakeAo));
        EXPECT_EQ(b.m_outCmd.start_src, static_cast<unsigned>(TRIG_INT));
        EXPECT_EQ(b.m_outCmd.scan_begin_arg, 100'000u);
        EXPECT_EQ(b.m_outCmd.stop_src, static_cast<unsigned>(TRIG_COUNT));
        // Three pulses of 50 updates high and 50 low make 300, and one closing update at 0 V makes
        // 301.
        EXPECT_EQ(b.m_outCmd.stop_arg, 301u);
        EXPECT_EQ(CR_CHAN(b.m_outCmd.chanlist[0]), 0u);
        // +-10 V over 16 bits: 2.5 V is code 40960, 0 V code 32768.
        std::vector<lsampl_t> wanted;
        for (int p = 0; p < 3; ++p) {
            wanted.insert(wanted.end(), 50, 40960);
            wanted.insert(wanted.end(), 50, 32768);
        }
        wanted.push_back(32768);
        EXPECT_EQ(b.m_outWritten, wanted);
        // Single writes stay empty while the program plays; the one that sets 0 V belongs to the
        // stop and is checked after it.
        EXPECT_TRUE(b.m_outSingle.empty());
    }
    ASSERT_TRUE(rig.Stop());
    EXPECT_EQ(FakeBoard().m_nOutCancels, 1);
    EXPECT_EQ(FakeBoard().m_outSingle, std::vector<lsampl_t>({32768})) << "the output is left at 0 V";
    EXPECT_TRUE(rig.m_messages.Texts().empty()) << rig.Texts();
}

TEST_F(ComediCard, AConstantLevelIsWrittenOnceAndHeld)
{
    CComediRig rig(2, 1000);
    rig.m_doc.m_stim.m_nMode = StimSettings::Constant;
    rig.m_doc.m_stim.m_fAmplitude = -1.0f;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(WaitFor(
        [] { return Locked<size_t>([](KxFakeComediBoard& b) { return b.m_outSingle.size(); }) == 1; }));
    ASSERT_TRUE(rig.Stop());
    // -1 V lies 9/20 of the way up the +-10 V range: 0.45 * 65536 is 29491.2, written as 29491.
    // Unlike the pulses, a constant level is not brought back to 0 V at the stop, so the list
    // keeps its single entry.
    EXPECT_EQ(FakeBoard().m_outSingle, std::vector<lsampl_t>({29491})) << "-1 V, and nothing after the stop";
    EXPECT_FALSE(FakeBoard().m_bOutCommand);
    EXPECT_EQ(FakeBoard().m_nTriggers, 0);
}

TEST_F(ComediCard, AProgramTheOutputCannotHoldIsSaidAndTheRecordingGoesOn)
{
    FakeBoard().m_nOutBufferBytes = 1000;
    CComediRig rig(2, 1000);
    StimSettings& stim = rig.m_doc.m_stim;
    stim.m_nMode = StimSettings::Pulses;
    // Width and interval keep their defaults, which come to 100 updates a pulse, plus the closing
    // one.
    stim.m_nPulseCount = 10; // 1001 samples of 2 bytes
    ASSERT_TRUE(rig.Start());
    EXPECT_TRUE(
        rig.m_messages.Saw("The stimulator was not programmed: the series needs 2002 bytes of the card's"
                           " output buffer, which holds 1000."))
        << rig.Texts();
    // Scans still arriving after the message show that a refused stimulator program does not end
    // the recording.
    ASSERT_TRUE(WaitFor([] { return ScansRead() >= 100; }));
    ASSERT_TRUE(rig.Stop());
    EXPECT_FALSE(FakeBoard().m_bOutCommand);
    EXPECT_EQ(FakeBoard().m_nTriggers, 0);
    EXPECT_GT(rig.Stored(0).GetSampleCount(), 0);
}
} // namespace
