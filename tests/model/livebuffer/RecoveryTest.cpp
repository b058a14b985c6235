// Recovery of a buffer left by an interrupted run, and the start-up offer.

#include "LiveBufferFixture.h"

#include "model/CKymaDoc.h"
#include "base/KxClock.h"

#include "KymodexTool.h"

using namespace livetest;

namespace {

class CountingHost : public IDocHost {
public:
    void UpdateAllViews() override { ++m_nUpdates; }
    int m_nUpdates = 0;
};

KxClock FixedClock()
{
    return KxClock {1700000000, 250};
}

class Recovery : public LiveBufferTest {
protected:
    void SetUp() override
    {
        SetClockSource(FixedClock);
        m_doc.SetHost(&m_host);
        m_doc.m_templateBlock.Init(16, 200);
        m_doc.m_templateBlock.SetHardwareCalibration(0.001220703125f, -5.0f);
        m_doc.m_templateBlock.GetChannel(0).SetTitle("Pressure");
    }
    void TearDown() override
    {
        SetClockSource(nullptr);
        LiveBufferTest::TearDown();
    }
    // The argument start-up passes for a file of that many bytes.
    static long long WordCount(size_t length) { return (static_cast<long long>(length) - 22) / 2 - 800; }

    CountingHost m_host;
    CKymaDoc m_doc;
};

TEST_F(Recovery, NoBufferOnlyRefreshesTheViews)
{
    EXPECT_TRUE(m_doc.RecoverLiveBuffer(5000));
    EXPECT_EQ(m_doc.GetBlockCount(), 0);
    EXPECT_EQ(m_host.m_nUpdates, 1);
    EXPECT_EQ(m_doc.m_bRecoveryLoaded, 0);
}

TEST_F(Recovery, BufferOf1622BytesGivesAnEmptyBlock)
{
    std::string bytes = HeaderBytes(1, 2, 100, 1);
    bytes += std::string(1622 - bytes.size(), '\0');
    WriteBuffer(bytes);
    ASSERT_EQ(WordCount(bytes.size()), 0);
    EXPECT_TRUE(m_doc.RecoverLiveBuffer(WordCount(bytes.size())));
    ASSERT_EQ(m_doc.GetBlockCount(), 1);
    EXPECT_EQ(m_doc.GetCurrentBlock().m_nSamples.load(), 0);
    EXPECT_EQ(m_doc.GetCurrentBlock().GetChannel(0).GetSampleCount(), 0);
    EXPECT_TRUE(BufferExists()) << "kept until the block is written";
}

// Each format goes to its loader: the card's first word of a scan is the
// highest channel and its codes are signed and averaged, the simulation's
// words are plain samples in ascending order.
TEST_F(Recovery, FormatChoosesTheLoader)
{
    struct Case {
        const char* name;
        int format, channels, averaging;
        std::vector<int> channelWords;
        int expectedSamples;
        // Channel 0's first three samples.
        std::vector<uint16_t> ch0;
    };
    // 2000 data words: word count 2000 + 13 - 800 = 1213.
    const Case cases[] = {
        {"card", 0, 2, 2, {}, 1213 / 4, {0xFFFE, 0xFFFE, 0xFFFE}},
        {"simulation", 2, 2, 1, {}, 1213 / 2, {0, 2, 4}},
        // Unknown formats count as serial; no word here carries a tag the
        // decoder accepts, so every scan keeps 4096.
        {"serial", 7, 2, 1, {}, 1213 / 2, {4096, 4096, 4096}},
        // USB: measured from the file, whatever the word count says.
        {"usb", 4, 2 + 0x10000, 1, {1, 1}, 2000 / 3, {0, 3, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> words;
        for (int i = 0; i < 2000; ++i) {
            if (c.format == 0)
                words.push_back(static_cast<uint16_t>(-(i % 2) - 1)); // ch1 -1, ch0 -2
            else if (c.format == 7)
                words.push_back(0xFFFF);
            else
                words.push_back(static_cast<uint16_t>(i));
        }
        const std::string bytes
            = HeaderBytes(c.format, c.channels, 500, c.averaging, c.channelWords) + WordBytes(words);
        WriteBuffer(bytes);
        const int blocksBefore = m_doc.GetBlockCount();
        m_host.m_nUpdates = 0;
        m_doc.m_bRecoveryLoaded = 0;

        EXPECT_TRUE(m_doc.RecoverLiveBuffer(WordCount(bytes.size())));
        ASSERT_EQ(m_doc.GetBlockCount(), blocksBefore + 1);
        const CBlock& block = m_doc.GetCurrentBlock();
        EXPECT_EQ(&block, &m_doc.m_blocks.back());
        EXPECT_EQ(block.m_nSamples.load(), c.expectedSamples);
        EXPECT_EQ(block.GetChannel(0).GetSampleCount(), c.expectedSamples);
        EXPECT_EQ(block.m_nRate, 500);
        const std::vector<uint16_t> all = Samples(block, 0);
        std::vector<uint16_t> first(all.begin(), all.begin() + 3);
        EXPECT_EQ(first, c.ch0);
        EXPECT_EQ(block.GetChannel(0).GetTitle(), "Pressure");
        EXPECT_FLOAT_EQ(block.GetChannel(0).GetVoltsPerCount(), 0.001220703125f);
        EXPECT_TRUE(BufferExists()) << "kept until the block is written";
        EXPECT_EQ(m_doc.m_bRecoveryLoaded, 1);
        EXPECT_EQ(m_doc.m_bApplySettings, 1);
        EXPECT_EQ(m_doc.m_bLayoutChanged, 1);
        EXPECT_EQ(m_doc.m_bViewChanged, 1);
        EXPECT_TRUE(m_doc.IsModified());
        EXPECT_EQ(m_host.m_nUpdates, 1);
    }
}

TEST_F(Recovery, RecoveredBlockStartsANewTimeBase)
{
    WriteBuffer(HeaderBytes(2, 1, 100, 1) + WordBytes(std::vector<uint16_t>(1000, 7)));
    m_doc.RecoverLiveBuffer(200);
    EXPECT_DOUBLE_EQ(g_dTimeBase, 1700000000.25);
    EXPECT_FLOAT_EQ(m_doc.m_fStartTime, 1700000000.25f);
    EXPECT_EQ(m_doc.m_startClock.m_nTime, 1700000000);
    EXPECT_NEAR(m_doc.GetCurrentBlock().GetStartTime(), 0.0f, 1e-3);
    EXPECT_EQ(m_doc.GetCurrentBlock().m_nSamples.load(), 200);
}

// Sixteen channels recorded, four in the settings this start applied: the
// recovered block shows all sixteen, with their samples.
TEST_F(Recovery, TheRecoveredBlockShowsTheChannelsItHolds)
{
    m_doc.m_nChannels = 4;
    m_doc.m_templateBlock.m_nShownChannels = 4;
    std::vector<uint16_t> words;
    for (int scan = 0; scan < 300; ++scan)
        for (int k = 0; k < 16; ++k)
            words.push_back(static_cast<uint16_t>(100 * k + scan));
    const std::string bytes = HeaderBytes(2, 16, 100, 1) + WordBytes(words);
    WriteBuffer(bytes);
    ASSERT_TRUE(m_doc.RecoverLiveBuffer(WordCount(bytes.size())));
    const CBlock& block = m_doc.GetCurrentBlock();
    EXPECT_EQ(m_doc.m_nChannels, 16);
    EXPECT_EQ(block.m_nShownChannels, 16);
    ASSERT_GE(block.GetChannelCount(), 16);
    EXPECT_EQ(Samples(block, 15)[2], 1502);
    // What the chart draws of the last channel is its signal, not zeros.
    float v[3] = {};
    DisplaySettings display = m_doc.m_display;
    m_doc.GetCurrentBlock().GetData(15, v, 3, 0, display, 3);
    EXPECT_FLOAT_EQ(v[2], 1502 * 0.001220703125f - 5.0f);
}

// Any buffer that holds a whole scan is offered, and every whole scan it
// holds is recovered; one without a whole scan is removed unasked (its bytes
// kept as "recover.buf" when it held more than a header).
TEST_F(Recovery, StartUpOffersEveryBufferThatHoldsAWholeScan)
{
    const std::string question = "Buffer File detected on Disk \n Would you like to recover data";
    struct Case {
        const char* name;
        size_t length;
        KxAnswer answer;
        bool asked, recovered, fileLeft, copyKept;
        int samples; // of 2 channels
    };
    const Case cases[] = {
        {"header only: removed", 48, KxAnswer::Yes, false, false, false, false, 0},
        {"half a scan: removed, copy kept", 50, KxAnswer::Yes, false, false, false, true, 0},
        {"one scan, No: deleted", 52, KxAnswer::No, true, false, false, false, 0},
        {"one scan, Yes: recovered", 52, KxAnswer::Yes, true, true, true, false, 1},
        {"1000 bytes, Yes: every scan", 1000, KxAnswer::Yes, true, true, true, false, 238},
        {"4001 bytes, Yes: every whole scan", 4001, KxAnswer::Yes, true, true, true, false, 988},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(m_dir.File("recover.buf").c_str());
        CRecordingMessenger messenger;
        messenger.Answer(c.answer);
        std::string bytes = HeaderBytes(2, 2, 100, 1);
        bytes += std::string(c.length - bytes.size(), '\x01');
        WriteBuffer(bytes);
        const int before = m_doc.GetBlockCount();
        EXPECT_EQ(m_doc.OfferLiveBufferRecovery(), c.recovered);
        EXPECT_EQ(messenger.Count(question), c.asked ? 1 : 0);
        EXPECT_EQ(messenger.Texts().size(), c.asked ? 1u : 0u);
        EXPECT_EQ(m_doc.GetBlockCount(), before + (c.recovered ? 1 : 0));
        EXPECT_EQ(BufferExists(), c.fileLeft);
        EXPECT_EQ(CopyExists(), c.copyKept);
        if (c.recovered) {
            EXPECT_EQ(m_doc.GetCurrentBlock().GetChannel(1).GetSampleCount(), c.samples);
        }
        std::remove(m_dir.File("kdq_d_bin.buf").c_str());
    }
    CRecordingMessenger messenger;
    EXPECT_FALSE(m_doc.OfferLiveBufferRecovery()) << "no file, no question";
    EXPECT_TRUE(messenger.Texts().empty());
}

} // namespace

namespace {

// The blocks an interrupted run recorded before the one in the buffer exist
// only in the backup, which finishing the recovered block overwrites: they are
// kept aside first, and the user is told where.
TEST_F(Recovery, TheEarlierBackupIsKeptAside)
{
    CRecordingMessenger messages;
    const std::string bytes = HeaderBytes(2, 1, 100, 1) + std::string(2000, '\x01');
    WriteBuffer(bytes);
    m_dir.Write("backup.kxd", "earlier blocks");
    m_dir.Write("backup.rtf", "earlier journal");
    m_dir.Write("backup_old.rtf", "stale");
    ASSERT_TRUE(m_doc.RecoverLiveBuffer(WordCount(bytes.size())));
    EXPECT_EQ(m_dir.Read("backup_old.kxd"), "earlier blocks");
    EXPECT_EQ(m_dir.Read("backup_old.rtf"), "earlier journal");
    EXPECT_FALSE(m_dir.Exists("backup.kxd"));
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(
        messages.Texts()[0].find(" The earlier backup recording was kept as " + m_dir.File("backup_old.kxd")
            + "\n It holds the unsaved blocks recorded before the interrupted recording"),
        0u)
        << messages.Texts()[0];

    // A second crash: the first one's backup stays, the second is numbered.
    messages.Clear();
    m_dir.Write("backup.kxd", "second blocks");
    m_dir.Write("backup.rtf", "second journal");
    WriteBuffer(bytes);
    ASSERT_TRUE(m_doc.RecoverLiveBuffer(WordCount(bytes.size())));
    EXPECT_EQ(m_dir.Read("backup_old.kxd"), "earlier blocks");
    EXPECT_EQ(m_dir.Read("backup_old_2.kxd"), "second blocks");
    EXPECT_EQ(m_dir.Read("backup_old_2.rtf"), "second journal");
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_NE(messages.Texts()[0].find(m_dir.File("backup_old_2.kxd")), std::string::npos);

    // Without a backup nothing is moved and nothing is said.
    messages.Clear();
    WriteBuffer(bytes);
    ASSERT_TRUE(m_doc.RecoverLiveBuffer(WordCount(bytes.size())));
    EXPECT_EQ(m_dir.Read("backup_old.kxd"), "earlier blocks");
    EXPECT_FALSE(m_dir.Exists("backup_old_3.kxd"));
    EXPECT_TRUE(messages.Texts().empty());
}

// Before the main view has finished it, the recovered block can already be
// saved and read back, and the tool describes the file.
TEST_F(Recovery, RecoveredBlockSavesAndReadsBack)
{
    std::vector<uint16_t> words;
    for (int s = 0; s < 900; ++s)
        for (uint16_t w : {uint16_t(1000 + s), uint16_t(3000 - s), uint16_t(0xE000 | (s & 0xFF))})
            words.push_back(w);
    const std::string bytes = HeaderBytes(4, 2 + 0x10000, 1000, 3, {2, 4}) + WordBytes(words);
    WriteBuffer(bytes);
    ASSERT_TRUE(m_doc.RecoverLiveBuffer(WordCount(bytes.size())));
    const CBlock& recovered = m_doc.GetCurrentBlock();
    ASSERT_EQ(recovered.m_nSamples.load(), 300);

    std::string error;
    const std::string path = m_dir.File("recovered.kxd");
    ASSERT_TRUE(m_doc.WriteRecording(path, error)) << error;
    CKymaDoc back;
    ASSERT_EQ(back.ReadRecording(path, error), CKymaDoc::ReadResult::Ok) << error;
    ASSERT_EQ(back.GetBlockCount(), 1);
    const CBlock& b = back.m_blocks[0];
    EXPECT_EQ(b.m_nSamples.load(), 300);
    EXPECT_EQ(b.m_nRate, 1000);
    EXPECT_EQ(Samples(b, 0), Samples(recovered, 0));
    EXPECT_EQ(Samples(b, 1), Samples(recovered, 1));
    EXPECT_EQ(b.m_markerSamples, recovered.m_markerSamples);
    EXPECT_EQ(b.GetChannel(0).GetTitle(), "Pressure");

    FILE* out = std::fopen(m_dir.File("info.json").c_str(), "wb");
    FILE* err = std::fopen(m_dir.File("info.err").c_str(), "wb");
    const int rc = RunKymodexTool({"info", path}, out, err);
    std::fclose(out);
    std::fclose(err);
    EXPECT_EQ(rc, 0) << m_dir.Read("info.err");
    EXPECT_NE(m_dir.Read("info.json").find("\"samples\": 300"), std::string::npos) << m_dir.Read("info.json");
}

} // namespace
