/*
 * Tests recording from a card at the level of the session, without the program's windows: a
 * simulated card with scripted options feeds a CCardSource, which is source 0 of the session.
 * OnStop() works as the start and stop button, starting an idle session and stopping a running
 * one. The reader works on its own while the session's timers move only when a test advances them,
 * so the tests wait for the one and drive the other. The last test puts the comedi backend in the
 * simulated card's place.
 */
#include "KxTestSupport.h"
#include "SessionTestSupport.h"
#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CCardSource.h"
#include "acquisition/CComediCard.h"
#include "acquisition/CSimulatedCard.h"
#include "model/CKymaDoc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {
using namespace std::chrono_literals;

// The condition may do work of its own at each look, as FinishStop() does when it advances the
// timers.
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

TEST(CardAveraging, FollowsTheSpeed)
{
    // The pairs sit on both sides of each step, 500 and 499, 50 and 49. The slow ones match 200
    // divided by the speed in whole numbers: 49 gives 4, 20 gives 10 and 1 gives 200.
    const int cases[][2] = {{1000, 1}, {500, 1}, {499, 4}, {50, 4}, {49, 4}, {20, 10}, {1, 200}};
    for (const auto& c : cases)
        EXPECT_EQ(CCardSource::AveragingFor(c[0]), c[1]) << c[0] << " samples/s";
}

class CardSession : public ::testing::Test {
protected:
    // Builds from the card upwards, then runs discovery on a fresh document before setting
    // channels and speed. At 20 samples/s ten scans make a sample, the 10 passed to Expected(). A
    // failed ASSERT here leaves only Make(); the test itself goes on.
    void Make(const std::string& options)
    {
        KxSimulatedCardConfig config;
        std::string why;
        ASSERT_TRUE(KxParseSimulatedCardOptions(options, config, why)) << why;
        m_card = std::make_unique<CSimulatedCard>(config);
        m_source = std::make_unique<CCardSource>(*m_card);
        m_session.SetSource(0, m_source.get());
        m_timers.Attach(m_session);
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_strModel = KxFindNIHardware(m_doc, *m_card);
        m_doc.m_nChannels = 4;
        m_doc.m_templateBlock.m_nRate = 20;
        for (CChannel& c : m_doc.m_templateBlock.m_channels)
            c.m_bHasData = 1;
        // Forgets what discovery and the new document reported, so tests see only the session's
        // messages.
        m_messages.Clear();
    }
    // The card and the source are declared after the session and so are destroyed before it. A
    // session left running by a failed test must be stopped here, while they still exist.
    void TearDown() override
    {
        if (m_session.IsBusy())
            m_session.StopNow();
    }
    // A stop is completed by timer steps, so the manual timers are moved on at each look until the
    // session is idle.
    void FinishStop()
    {
        ASSERT_TRUE(WaitFor([this] {
            m_timers.Advance(20);
            return m_session.GetState() == CAcquisitionSession::State::Idle;
        }));
    }
    // Channel c's stored sample j: the mean of its ten scans.
    static int Expected(int c, int j, int m, int offset)
    {
        // The offset is added to each scan before the division, so 2048 raises the mean by exactly
        // 2048. The sum is 64 bits wide and cut to a whole number only at the end.
        int64_t sum = 0;
        for (int k = 0; k < m; ++k)
            sum += CSimulatedCard::SimulatedCode(c, static_cast<int64_t>(j) * m + k) + offset;
        return static_cast<int>(sum / m);
    }

    CTempProgramDir m_dir;
    CRecordingMessenger m_messages;
    CKymaDoc m_doc;
    CRecordingSessionView m_view;
    CManualTimers m_timers;
    // Takes the document, view and timers by reference, so it has to stay below them in the class.
    CAcquisitionSession m_session {m_doc, m_view, m_timers};
    std::unique_ptr<CSimulatedCard> m_card;
    std::unique_ptr<CCardSource> m_source;
    std::string m_strModel;
};

TEST_F(CardSession, RecordsEveryScanAveragedInTheCardsChannelOrder)
{
    Make("channels=8");
    EXPECT_EQ(m_strModel, "PCI-6024E");
    EXPECT_EQ(m_doc.m_nDataSource, 0);
    EXPECT_FLOAT_EQ(m_doc.m_templateBlock.GetChannel(0).GetVoltsOffset(), -5.0f);
    m_doc.m_nStopAfterPoints = 12;
    m_session.OnStop();
    ASSERT_EQ(m_session.GetState(), CAcquisitionSession::State::Running);
    EXPECT_EQ(m_card->ConfiguredChannels(), 4);
    EXPECT_DOUBLE_EQ(m_card->ScanRate(), 200.0) << "20 samples/s averaged ten times";
    // Reaching the 12 points only raises a request; the session goes on until
    // StopOnWorkerRequest() is called, here by the test itself.
    ASSERT_TRUE(WaitFor([this] { return m_session.HasStopRequest(); }));
    m_session.StopOnWorkerRequest();
    FinishStop();
    const CBlock& block = m_doc.GetCurrentBlock();
    for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(block.GetChannel(c).GetSampleCount(), 12) << "channel " << c;
        for (int j = 0; j < 12; ++j)
            ASSERT_EQ(block.GetChannel(c).GetSample(j), Expected(c, j, 10, 0)) << "channel " << c << " sample " << j;
    }
    EXPECT_TRUE(m_messages.Texts().empty());
}

TEST_F(CardSession, AUnipolarCardIsRaisedByFiveVoltsOfCodes)
{
    Make("unipolar");
    EXPECT_FLOAT_EQ(m_doc.m_templateBlock.GetChannel(0).GetVoltsOffset(), -5.0f);
    m_doc.m_nStopAfterPoints = 5;
    m_session.OnStop();
    ASSERT_TRUE(WaitFor([this] { return m_session.HasStopRequest(); }));
    m_session.StopOnWorkerRequest();
    FinishStop();
    const CBlock& block = m_doc.GetCurrentBlock();
    // The channel keeps the -5 V offset of a card with a range on both sides of zero, so the
    // stored codes are lifted by 2048 to make up for it.
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(block.GetChannel(2).GetSample(j), Expected(2, j, 10, 2048)) << j;
}

TEST_F(CardSession, NoCardMeansTheDemoAtDiscoveryAndARefusedStart)
{
    Make("missing");
    EXPECT_EQ(m_strModel, "None");
    EXPECT_EQ(m_doc.m_nDataSource, 2);
    // Discovery has switched the document to source 2. It is set back to the card so that the
    // start meets the missing board itself.
    m_doc.m_nDataSource = 0;
    m_session.OnStop();
    EXPECT_EQ(m_session.GetState(), CAcquisitionSession::State::Idle);
    EXPECT_TRUE(m_messages.Saw("NICARD not found"));
}

TEST_F(CardSession, AReadErrorStopsTheSessionAndKeepsWhatWasRecorded)
{
    Make("fail-after=60");
    m_session.OnStop();
    ASSERT_TRUE(WaitFor([this] { return m_session.HasStopRequest(); }));
    m_session.StopOnWorkerRequest();
    FinishStop();
    EXPECT_TRUE(m_messages.Saw(" Error reading the NI card: the recording stops; what was recorded is kept"));
    // Sixty good scans make six samples of ten. The last of them, index 5, uses scans 50 to 59,
    // right up to the failure.
    EXPECT_EQ(m_doc.GetCurrentBlock().GetChannel(0).GetSampleCount(), 6);
    EXPECT_EQ(m_doc.GetCurrentBlock().GetChannel(3).GetSample(5), Expected(3, 5, 10, 0));
    EXPECT_FALSE(m_card->ResetWhileRunning()) << "the card is reset only after the reader left";
}

TEST_F(CardSession, TheStimulatorsProgramIsLoadedIntoTheCardAndStarted)
{
    Make("channels=4");
    m_doc.m_stim.m_nMode = StimSettings::Pulses;
    m_doc.m_stim.m_fPulseWidth = 1.0f;
    m_doc.m_stim.m_fInterval = 1.0f;
    m_doc.m_stim.m_nPulseCount = 2;
    m_session.OnStop();
    // The output's start is waited for, as it need not have happened when OnStop() returns.
    ASSERT_TRUE(WaitFor([this] { return m_card->OutputStarts() == 1; }));
    EXPECT_EQ(m_card->OutputProgram().m_afVolts.size(), 41u);
    m_session.OnStop();
    FinishStop();
    EXPECT_EQ(m_card->OutputStops(), 1);
    EXPECT_TRUE(m_messages.Texts().empty());
}

TEST_F(CardSession, ACardWithoutAnOutputRecordsAndSaysTheStimulatorIsNotProgrammed)
{
    // A missing output is no reason to refuse the recording: the session runs, the message is the
    // only sign, and the output is never started.
    Make("no-output");
    m_doc.m_stim.m_nMode = StimSettings::Constant;
    m_session.OnStop();
    EXPECT_EQ(m_session.GetState(), CAcquisitionSession::State::Running);
    EXPECT_TRUE(m_messages.Saw("The stimulator was not programmed: the card has no analog output."));
    m_session.OnStop();
    FinishStop();
    EXPECT_EQ(m_card->OutputStarts(), 0);
}

// The comedi backend on this machine, which has no board: discovery falls
// back to the Demo and START says the card is not there.
TEST(ComediCard, AMissingBoardIsReportedAndDiscoveryFallsBackToTheDemo)
{
    CTempProgramDir dir;
    CRecordingMessenger messages;
    CComediCard card;
    // The expectations below hold only without a board, so the test is skipped where the device
    // file exists.
    if (access("/dev/comedi0", F_OK) == 0)
        GTEST_SKIP() << "this machine has a comedi board";
    EXPECT_FALSE(card.Open(1));
    EXPECT_NE(card.OpenError().find("/dev/comedi0"), std::string::npos) << card.OpenError();
    CKymaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(KxFindNIHardware(doc, card), "None");
    EXPECT_EQ(doc.m_nDataSource, 2);

    CRecordingSessionView view;
    CManualTimers timers;
    CAcquisitionSession session(doc, view, timers);
    CCardSource source(card);
    session.SetSource(0, &source);
    timers.Attach(session);
    // Chosen again by hand, since the fallback has just set 2.
    doc.m_nDataSource = 0;
    session.OnStop();
    EXPECT_EQ(session.GetState(), CAcquisitionSession::State::Idle);
    // The list is compared whole and has not been cleared since discovery, so it also shows that
    // the fallback itself reported nothing.
    EXPECT_EQ(messages.Texts(), std::vector<std::string>({"NICARD not found"}));
}
} // namespace
