/*
 * Runs the network player and the sending side of an acquisition session without a network. Test
 * datagrams are put into a receive slot, the player source takes them from there on the session's
 * worker, and the samples arrive in the document's current block. Session timers run on a virtual
 * clock that the tests advance, while the worker runs in real time and is waited for by polling.
 * OnStop both starts and stops a recording, depending on the session's state. The last two tests
 * cover backing off from another sender and the reporting of failed sends.
 */
#include "KxTestSupport.h"
#include "SessionTestSupport.h"
#include "acquisition/CAcquisitionSession.h"
#include "base/KxGlobals.h"
#include "model/CKymaDoc.h"
#include "model/livebuffer/CLiveBufferFile.h"
#include "network/CMulticastSocket.h"
#include "network/CNetworkPlayerSource.h"
#include "network/CNetworkShare.h"
#include "network/CReceiveSlot.h"
#include "network/KxDatagram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {
using namespace std::chrono_literals;

// Joins and leaves without a network; the player reads the slot the test fills.
class CNoNetworkShare : public ILiveShare {
public:
    bool IsTransmitting() const override { return m_bTransmit; }
    // The comma operator counts the call and then yields true, so joining succeeds each time.
    bool JoinGroup() override { return ++m_nJoins, true; }
    bool LeaveGroup() override { return ++m_nLeaves, true; }
    bool SendDatagram(const std::string&) override { return m_bSendWorks; }
    bool m_bTransmit = false;
    bool m_bSendWorks = true;
    int m_nJoins = 0;
    int m_nLeaves = 0;
};

// Polls in real time, because the worker does not follow the virtual clock. The condition is
// evaluated repeatedly and may have side effects, as in FinishStop. After about 20 s it gives up
// and returns false, so a stuck worker fails the test rather than hanging it.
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

// Samples count up from `first` in wire order, all channels of one scan before the next scan, so
// channel c of scan j holds first + channels * j + c. Any swap, loss or repeat then shows in the
// recorded values.
std::string Datagram(int channels, int speed, int scans, int first)
{
    std::vector<uint16_t> samples(static_cast<size_t>(channels * scans));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint16_t>(first + static_cast<int>(i));
    std::string text;
    kx::AppendDatagram(text, channels, speed, scans, samples.data());
    text.push_back('\0');
    return text;
}

class NetworkPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The new document comes first, since the settings below would otherwise be made on a
        // document not yet set up.
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_doc.m_nDataSource = 3;
        Configure(4, 200);
        m_timers.Attach(m_session);
        // The source is registered under the same number that the document selects as its data
        // source, 3.
        m_session.SetSource(3, &m_player);
        m_session.SetLiveShare(&m_share);
        m_messages.Clear();
    }
    void TearDown() override
    {
        // The player, slot and share are declared after the session and so are destroyed before
        // it. A recording left running by a failed assertion has to end here, while they still
        // exist.
        if (m_session.IsBusy())
            m_session.StopNow();
    }
    void Configure(int channels, int speed)
    {
        m_doc.m_nChannels = channels;
        m_doc.m_templateBlock.m_nRate = speed;
        for (CChannel& c : m_doc.m_templateBlock.m_channels)
            c.m_bHasData = 1;
    }
    void Put(const std::string& d) { m_slot.Put(d.data(), d.size()); }
    // Counts scans, not single values: a datagram of 4 channels and 20 scans adds 20.
    int Recorded() { return m_doc.GetCurrentBlock().m_nSamples.load(); }
    // The stop's pause and its wait for the worker, on the virtual clock.
    void FinishStop()
    {
        // Each poll moves the virtual clock by 20 and then sleeps 1 ms of real time, so the
        // session's timers and the worker both get on.
        ASSERT_TRUE(WaitFor([this] {
            m_timers.Advance(20);
            return m_session.GetState() == CAcquisitionSession::State::Idle;
        }));
    }

    CTempProgramDir m_dir;
    CRecordingMessenger m_messages;
    CKymaDoc m_doc;
    CRecordingSessionView m_view;
    CManualTimers m_timers;
    CAcquisitionSession m_session {m_doc, m_view, m_timers};
    CReceiveSlot m_slot;
    CNetworkPlayerSource m_player {m_slot};
    CNoNetworkShare m_share;
};

TEST_F(NetworkPlayer, WaitsSilentlyThenRecordsEveryMatchingDatagramInOrder)
{
    m_session.OnStop();
    ASSERT_EQ(m_session.GetState(), CAcquisitionSession::State::Running);
    EXPECT_EQ(m_share.m_nJoins, 1);
    // Real time, to give the worker a chance to do something wrong while no datagram is there.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(m_messages.Texts().empty());
    EXPECT_FALSE(m_dir.Exists("kdq_d_bin.buf")) << "nothing is recorded before a sender is heard";

    Put(Datagram(4, 200, 20, 100)); // the first matching datagram starts the recording
    ASSERT_TRUE(WaitFor([this] { return Recorded() == 20; }));
    // Hostile or foreign datagrams while recording are dropped, the recording goes on.
    for (const std::string& bad : {std::string("4 200 99999 1 "), Datagram(8, 200, 10, 0),
             Datagram(4, 100, 10, 0), std::string("4 200 2 1 2 3")}) {
        Put(bad);
        // Waiting until the slot is emptied makes the player judge each datagram singly; putting
        // the next one too early could upset the count of four refusals below.
        ASSERT_TRUE(WaitFor([this] { return !m_slot.IsPending(); }));
    }
    // Continues the numbering: 100 + 4 * 20 = 180. The formula below can therefore run across both
    // datagrams, up to 100 + 4 * 39 + 3 = 259, as if nothing had come between them.
    Put(Datagram(4, 200, 20, 180));
    ASSERT_TRUE(WaitFor([this] { return Recorded() == 40; }));
    m_session.OnStop();
    FinishStop();
    EXPECT_EQ(m_share.m_nLeaves, 1);
    // Two of the four were well formed but had other settings. Once recording has begun these are
    // merely counted as refused, without the message they cause while the player is still waiting.
    EXPECT_EQ(m_player.RefusedDatagrams(), 4);
    EXPECT_TRUE(m_messages.Texts().empty());

    const CBlock& block = m_doc.GetCurrentBlock();
    for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(block.GetChannel(c).GetSampleCount(), 40);
        for (int j = 0; j < 40; ++j)
            ASSERT_EQ(block.GetChannel(c).GetSample(j), 100 + 4 * j + c) << "channel " << c << " scan " << j;
    }
    EXPECT_TRUE(m_dir.Exists("backup.kxd"));
}

// While the player waits, a foreign sender with settings the user could adopt is named and the
// worker asks for a stop; both differences are named when both apply. With 17 channels, or a speed
// of 201 or 1000, the datagram is passed over and waiting goes on.
TEST_F(NetworkPlayer, ASenderWithOtherSettingsIsNamedOrIgnored)
{
    // This player records 4 channels at 200 samples/s.
    struct Case {
        int channels, speed;
        const char* message; // nullptr: ignored, the player keeps waiting
    } cases[] = {
        {8, 200, " Number of Channels in Received Data is = 8 \n Change your settings to match this "},
        {16, 200, " Number of Channels in Received Data is = 16 \n Change your settings to match this "},
        {4, 100, "Sampling Speed in Received Data is  = 100 \n  Change your settings to match this "},
        {8, 100, "Sampling Speed in Received Data is  = 100 \n And Number of Channels is = 8 \n Change your settings to match this "},
        {17, 200, nullptr},
        {4, 201, nullptr},
        {4, 1000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.speed);
        m_messages.Clear();
        m_session.OnStop();
        ASSERT_EQ(m_session.GetState(), CAcquisitionSession::State::Running);
        Put(Datagram(c.channels, c.speed, 2, 0));
        if (c.message) {
            ASSERT_TRUE(WaitFor([this] { return m_session.HasStopRequest(); }));
            EXPECT_TRUE(m_messages.Saw(c.message));
            // The worker only requests the stop; it is carried out from this thread.
            m_session.StopOnWorkerRequest();
        } else {
            ASSERT_TRUE(WaitFor([this] { return !m_slot.IsPending(); }));
            // An empty slot shows that the datagram was taken, not that it was judged, so the
            // worker gets a little more time before the absence of a stop request is checked.
            std::this_thread::sleep_for(20ms);
            EXPECT_FALSE(m_session.HasStopRequest());
            EXPECT_TRUE(m_messages.Texts().empty());
            m_session.OnStop();
        }
        FinishStop();
        EXPECT_EQ(m_doc.GetCurrentBlock().GetChannel(0).GetSampleCount(), 0);
    }
}

// The limit falls inside the second datagram: 20 scans from the first and 10 from the second make
// 30. The last one kept is scan 9 of the second, 80 + 4 * 9 + 3 = 119 on channel 3, and its
// remaining 10 scans are dropped.
TEST_F(NetworkPlayer, StopsAtThePointsLimitExactly)
{
    m_doc.m_nStopAfterPoints = 30;
    m_session.OnStop();
    Put(Datagram(4, 200, 20, 0));
    ASSERT_TRUE(WaitFor([this] { return Recorded() == 20; }));
    Put(Datagram(4, 200, 20, 80));
    ASSERT_TRUE(WaitFor([this] { return m_session.HasStopRequest(); }));
    m_session.StopOnWorkerRequest();
    FinishStop();
    EXPECT_EQ(m_doc.GetCurrentBlock().GetChannel(3).GetSampleCount(), 30);
    EXPECT_EQ(m_doc.GetCurrentBlock().GetChannel(3).GetSample(29), 80 + 4 * 9 + 3);
}

TEST_F(NetworkPlayer, ABufferLeftByACrashIsRecoveredAsPlainSamples)
{
    // The recording is not stopped before the buffer file is opened, so the header is read as a
    // crash would leave it. TearDown ends the recording.
    m_session.OnStop();
    Put(Datagram(4, 200, 25, 7));
    ASSERT_TRUE(WaitFor([this] { return Recorded() == 25; }));
    CLiveBufferReader reader;
    ASSERT_TRUE(reader.Open(KxLiveBufferPath()));
    LiveBufferHeader header;
    ASSERT_TRUE(reader.ReadHeader(header));
    EXPECT_EQ(header.m_nFormat, LiveBufferHeader::kFormatSimulation)
        << "recovery takes the plain copy for finished samples, not the serial word decoder";
    EXPECT_EQ(header.m_nChannels, 4);
}

TEST(NetworkShare, AnotherCopyHeardInTheFirstSecondSwitchesThisSessionsTransmittingOff)
{
    CRecordingMessenger messages;
    CKymaDoc doc;
    struct Case {
        std::string heard;
        bool backsOff;
    } cases[] = {
        {Datagram(4, 200, 2, 0), true},
        {Datagram(16, 500, 2, 0), true},
        {Datagram(4, 1000, 2, 0), false},
        {std::string(), false},
    };
    for (const Case& c : cases) {
        // A new socket and share for each case, so that a back-off in one cannot carry over to the
        // next.
        CMulticastSocket socket; // never joined: nothing goes on the wire
        CNetworkShare share(doc, socket);
        messages.Clear();
        if (!c.heard.empty())
            socket.Slot().Put(c.heard.data(), c.heard.size());
        // The rule looks at what the socket's slot holds, so the datagram has to be there first.
        // An empty slot leaves transmitting on.
        share.ApplyTransmitConflictRule();
        const bool sent = share.SendDatagram("4 200 1 1 2 3 4 ");
        EXPECT_EQ(share.BackedOff(), c.backsOff);
        EXPECT_EQ(sent, c.backsOff) << "a copy that backed off reports no failure; without a network the send fails";
        EXPECT_EQ(messages.Saw("Another Server is currently transmitting data:\n switching off transmit mode."),
            c.backsOff);
    }
}

TEST(LiveShareFailures, SendFailedIsShownOncePerSessionAndTheRestLogged)
{
    CTempProgramDir dir;
    CRecordingMessenger messages;
    CKymaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_nDataSource = 2;
    doc.m_nChannels = 2;
    doc.m_templateBlock.m_nRate = 200;
    for (CChannel& c : doc.m_templateBlock.m_channels)
        c.m_bHasData = 1;
    CRecordingSessionView view;
    CManualTimers timers;
    CAcquisitionSession session(doc, view, timers);
    timers.Attach(session);
    CNoNetworkShare share;
    share.m_bTransmit = true;
    share.m_bSendWorks = false;
    session.SetLiveShare(&share);
    // The second run shows that the once-only message is armed again by a new session: the
    // recorded messages are cleared, and exactly one must appear again.
    for (int run = 0; run < 2; ++run) {
        messages.Clear();
        session.OnStop();
        timers.Advance(1000); // ten packets, ten failed sends
        // This second OnStop ends the run; the following advance lets the stop finish on the
        // virtual clock.
        session.OnStop();
        timers.Advance(1100);
        ASSERT_EQ(session.GetState(), CAcquisitionSession::State::Idle);
        EXPECT_EQ(messages.Count("Send Failed!"), 1);
        // Failures go on being counted after the single message, so a count of at least 9 next to
        // one message proves that the rest were kept quiet.
        EXPECT_GE(session.GetSendFailures(), 9);
    }
    EXPECT_NE(dir.Read("ostrand.log").find("Send Failed! "), std::string::npos);
}
} // namespace
