/*
 * Tests the recording format from three sides: stored bytes are walked by a small reader of the
 * layout written here, documents are stored, loaded and stored again, and files packed by a Python
 * writer are read. StoreBytes turns a document into bytes, which a test may cut or patch before
 * LoadBytes reads them; an empty string from it means success. The patch offsets follow the same
 * layout that CWalker steps through, so a change of layout touches both. Loading also sets globals
 * such as g_bScopeMode and g_nFileVersion, which outlive the document.
 */
#include "FilesTestSupport.h"
#include "KxTestSupport.h"
#include "model/CKymaDoc.h"
#include "model/files/KxArchive.h"
#include "base/KxGlobals.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Walks file bytes by the layout alone, independently of the program's reader.
struct CWalker {
    const std::string& bytes;
    size_t pos = 0;

    void Need(size_t n)
    {
        if (pos + n > bytes.size())
            throw std::out_of_range("past the end");
    }
    // Reads n bytes, lowest first, for n up to 4: 0B 00 00 00 gives 11. The cast to unsigned char
    // keeps a byte such as 0xFF from spreading its sign over the higher bits.
    uint32_t U(size_t n)
    {
        Need(n);
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[pos + i])) << (8 * i);
        pos += n;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U(4)); }
    float F32()
    {
        uint32_t bits = U(4);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // A length up to 254 takes one byte. 0xFF there says that two bytes follow, and 0xFFFF in
    // those that four follow, so 255 is stored as FF FF 00. The text is returned as stored,
    // without decoding.
    std::string Str()
    {
        uint32_t n = U(1);
        if (n == 0xFF) {
            n = U(2);
            if (n == 0xFFFF)
                n = U(4);
        }
        Need(n);
        std::string s = bytes.substr(pos, n);
        pos += n;
        return s;
    }
    // A count from 0xFFFF up is stored as that marker and then four bytes. Samples are two bytes
    // each and are passed over; only their count is returned.
    uint32_t Samples()
    {
        uint32_t m = U(2);
        if (m == 0xFFFF)
            m = U(4);
        Need(2 * m);
        pos += 2 * m;
        return m;
    }
};

// Overwrites four bytes in place, lowest first, so the file keeps its length and later offsets
// stay valid. The shift works on the unsigned value: -3 becomes FD FF FF FF.
void PutI32(std::string& bytes, size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

std::string ReadFixture(const std::string& folder, const std::string& name)
{
    return KxReadFile(folder + "/" + name);
}
} // namespace

// Fields without a fixed expectation are still read, as each read moves pos on to the next field.
TEST(RecordingFile, NewDocumentWrittenAtOnceHasTheLayout)
{
    CTempProgramDir dir;
    CKymaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    std::string bytes = StoreBytes(doc);
    CWalker w {bytes};
    EXPECT_EQ(w.I32(), 11); // version
    EXPECT_EQ(w.I32(), -1); // current block
    w.I32(); // NI device
    w.I32(); // data source
    EXPECT_EQ(w.F32(), 0.0f); // total time
    EXPECT_EQ(w.I32(), 0); // reserved
    w.F32(); // display time
    w.I32(); // cursor sample
    EXPECT_EQ(w.F32(), -1.0f); // start time
    w.I32(); // channels
    w.F32(); // left time
    EXPECT_EQ(w.I32(), 0); // blocks
    // Twelve fields of four bytes make 48, with the block count at 44. Other tests patch at
    // offsets counted by this layout.
    ASSERT_EQ(w.pos, 48u);

    // The template block: 16 channels, every sample array empty.
    w.I32();
    EXPECT_EQ(w.I32(), 16); // m_nChannels
    w.I32();
    EXPECT_EQ(w.I32(), 200); // rate
    w.F32();
    ASSERT_EQ(w.I32(), 16); // channel records
    w.I32();
    w.I32();
    w.I32();
    EXPECT_EQ(w.F32(), -5.0f); // DAC offset
    // This is 10 / 4096, so 4096 steps up from -5 reach 5. It is an exact binary fraction, so
    // comparing the floats for equality works.
    EXPECT_EQ(w.F32(), 0.00244140625f); // DAC scale
    for (int c = 0; c < 16; ++c) {
        for (int i = 0; i < 6; ++i)
            w.F32();
        EXPECT_EQ(w.Str(), "Channel " + std::to_string(c + 1));
        EXPECT_EQ(w.Str(), "Volts");
        EXPECT_EQ(w.F32(), 5.0f);
        EXPECT_EQ(w.F32(), -5.0f);
        w.F32();
        w.F32();
        EXPECT_EQ(w.F32(), 0.001220703125f);
        EXPECT_EQ(w.F32(), -5.0f);
        w.Str();
        EXPECT_EQ(w.Samples(), 0u);
    }
    EXPECT_EQ(w.Samples(), 0u); // marker samples

    w.pos += 892; // display record
    EXPECT_EQ(w.I32(), 0); // marks
    // Twelve values, a name, then 66 more; an empty name is its length byte alone. The same sizes
    // add up to stim in HostileCountsAreRefused.
    for (int i = 0; i < 8 + 4; ++i)
        w.U(4);
    EXPECT_EQ(w.Str(), ""); // waveform file
    for (int i = 0; i < 1 + 64 + 1; ++i)
        w.U(4);
    // The last three fields take 12 bytes, so the scope flag lies at the file size minus 12, where
    // the scope test patches it.
    EXPECT_EQ(w.I32(), 0); // scope flag
    w.I32(); // start mode
    w.I32(); // stop mode
    EXPECT_EQ(w.pos, bytes.size());
}

// The length forms seen in a whole file, and that they read back.
TEST(RecordingFile, LongTitlesAndLongChannelsTakeTheirLongForms)
{
    struct Case {
        const char* name;
        std::function<void(CKymaDoc&)> make;
        std::string expected; // bytes the file must contain
    };
    std::string t254(254, 'a'), t255(255, 'b');
    // Some expected strings hold zero bytes and are built with an explicit length, as they would
    // otherwise end at the first zero. 65535 samples equal the marker 0xFFFF and need it plus FF
    // FF 00 00, while 65534 is still a plain FE FF.
    Case cases[] = {
        {"254 characters", [&](CKymaDoc& d) { d.m_templateBlock.GetChannel(0).m_strTitle = t254; },
            "\xFE" + t254},
        {"255 characters", [&](CKymaDoc& d) { d.m_templateBlock.GetChannel(0).m_strTitle = t255; },
            std::string("\xFF\xFF\x00", 3) + t255},
        {"65535 samples", [](CKymaDoc& d) { d.m_templateBlock.GetChannel(0).SetSize(65535); },
            std::string("\xFF\xFF\xFF\xFF\x00\x00", 6) + std::string(2 * 65535, '\0')},
        {"65534 samples", [](CKymaDoc& d) { d.m_templateBlock.GetChannel(0).SetSize(65534); },
            std::string("\xFE\xFF", 2) + std::string(2 * 65534, '\0')},
    };
    for (const Case& c : cases) {
        CKymaDoc doc;
        c.make(doc);
        std::string bytes = StoreBytes(doc);
        EXPECT_NE(bytes.find(c.expected), std::string::npos) << c.name;
        CKymaDoc back;
        ASSERT_EQ(LoadBytes(back, bytes), "") << c.name;
        EXPECT_TRUE(SameBytes(StoreBytes(back), bytes)) << c.name;
    }
}

TEST(RecordingFile, RoundTripIsByteForByte)
{
    CKymaDoc doc;
    MakeRecording(doc);
    std::string bytes = StoreBytes(doc);
    CKymaDoc back;
    ASSERT_EQ(LoadBytes(back, bytes), "");
    EXPECT_TRUE(SameBytes(StoreBytes(back), bytes));

    // Equal bytes alone would not notice a field that is never stored, so values are compared with
    // the original document as well.
    ASSERT_EQ(back.m_blocks.size(), 3u);
    const CBlock& b1 = back.m_blocks[1];
    EXPECT_EQ(b1.m_nRate, 1000);
    EXPECT_EQ(b1.m_channels.size(), 3u);
    EXPECT_EQ(b1.m_markerSamples, doc.m_blocks[1].m_markerSamples);
    EXPECT_EQ(b1.GetChannel(2).m_samples, doc.m_blocks[1].GetChannel(2).m_samples);
    EXPECT_EQ(b1.GetChannel(0).m_strUnits, "mmHg");
    EXPECT_EQ(b1.GetChannel(0).m_fScale, doc.m_blocks[1].GetChannel(0).m_fScale);
    EXPECT_EQ(b1.GetChannel(0).m_bHasData, 1);
    ASSERT_EQ(back.m_comments.size(), 4u);
    EXPECT_EQ(back.m_comments[3].m_strText, doc.m_comments[3].m_strText);
    EXPECT_EQ(back.m_comments[3].m_nSample, -1);
    EXPECT_EQ(back.m_comments[3].m_dTime, doc.m_comments[3].m_dTime);
    EXPECT_EQ(back.m_stim.m_strWaveformFile, "ramp.kds");
    EXPECT_EQ(back.m_stim.m_afSegmentDuration[31], 32.0f);
    EXPECT_EQ(back.m_display.m_nSweepMode, 1);
    EXPECT_EQ(back.m_display.m_afUserMax[5], 6.0f);
    EXPECT_EQ(back.m_display.m_bParamsSet, 1);
    EXPECT_EQ(back.m_nStopMode, 2);
    EXPECT_EQ(g_dTimeBase, static_cast<double>(back.m_fStartTime));
}

// The second argument of CComment picks the block by index. Of the two marks for block 2 the later
// one gives the title, block 1 has none and stays empty, and index 9 is past the last block and
// changes nothing.
TEST(RecordingFile, ScopeModeMakesMarkTextsSweepTitles)
{
    CKymaDoc doc;
    MakeRecording(doc);
    doc.m_comments.clear();
    doc.m_comments.push_back(CComment("sweep 0", 0, -1, 0.1));
    doc.m_comments.push_back(CComment("earlier", 2, -1, 3.1));
    doc.m_comments.push_back(CComment("later", 2, -1, 3.2));
    doc.m_comments.push_back(CComment("no such sweep", 9, -1, 3.3));
    // Serialize stores this flag, so it is set only while the bytes are made. Being back at 0
    // before the load, it shows that loading alone turns it on.
    g_bScopeMode = 1;
    std::string bytes = StoreBytes(doc);
    g_bScopeMode = 0;
    CKymaDoc back;
    ASSERT_EQ(LoadBytes(back, bytes), "");
    EXPECT_EQ(g_bScopeMode.load(), 1);
    EXPECT_EQ(back.m_blocks[0].m_strTitle, "sweep 0");
    EXPECT_EQ(back.m_blocks[1].m_strTitle, "");
    EXPECT_EQ(back.m_blocks[2].m_strTitle, "later");

    // Any flag other than 1 is no scope recording.
    PutI32(bytes, bytes.size() - 12, 7);
    CKymaDoc other;
    ASSERT_EQ(LoadBytes(other, bytes), "");
    EXPECT_EQ(g_bScopeMode.load(), 0);
    EXPECT_EQ(other.m_blocks[2].m_strTitle, "");
}

// Every prefix of a recording is refused, from memory and from a file.
TEST(RecordingFile, EveryTruncationFailsCleanly)
{
    CTempProgramDir dir;
    CKymaDoc doc;
    MakeRecording(doc);
    std::string bytes = StoreBytes(doc);
    ASSERT_LT(bytes.size(), 4000u);
    for (size_t n = 0; n < bytes.size(); ++n) {
        CKymaDoc cut;
        EXPECT_NE(LoadBytes(cut, bytes.substr(0, n)), "") << "prefix of " << n << " bytes";
    }
    // Files are slower than memory, so only every 37th length is tried here, starting with an
    // empty file, which counts as Damaged too.
    for (size_t n = 0; n < bytes.size(); n += 37) {
        dir.Write("cut.kxd", bytes.substr(0, n));
        CKymaDoc cut;
        std::string error;
        EXPECT_EQ(cut.ReadRecording(dir.File("cut.kxd"), error), CKymaDoc::ReadResult::Damaged) << n;
        EXPECT_FALSE(error.empty());
    }
}

// Counts that claim more than the file holds are refused before anything is
// allocated (AddressSanitizer would abort on a huge allocation).
TEST(RecordingFile, HostileCountsAreRefused)
{
    // No blocks and a one-channel template: block count at 44, the template's
    // channel record count at 68, its first channel's title length at 116.
    CKymaDoc doc;
    doc.m_templateBlock.Init(1, 200);
    doc.m_templateBlock.GetChannel(0).m_strTitle = "T";
    const std::string good = StoreBytes(doc);
    // The lone 1 is the length byte of the empty waveform file name; the sum is 313 bytes.
    const size_t stim = 8 * 4 + 4 * 4 + 1 + 4 + 64 * 4 + 4;
    // Counted back from the end: 12 bytes for the scope flag and the two modes, the stimulator
    // record, and the 4 bytes of the count itself.
    const size_t markCount = good.size() - 12 - stim - 4;
    // Offset of the template channel's sample count: 24 + "T" + "Volts" + 24 + "Volts".
    const size_t sampleCount = 92 + 24 + 2 + 6 + 24 + 6;
    // The long title turns the length at 116 into the marker, so the next two bytes, 'T' (54) and
    // 05, read as the length 0x0554 = 1364, more than is left. The sample patch puts the six-byte
    // form in place of two bytes: FF FF, then 0x7FFFFFFF as the count, close to 4 GiB at two bytes
    // each.
    struct Case {
        const char* name;
        std::function<void(std::string&)> patch;
    } cases[] = {
        {"2^31-1 blocks", [](std::string& b) { PutI32(b, 44, 0x7FFFFFFF); }},
        {"negative block count", [](std::string& b) { PutI32(b, 44, -3); }},
        {"one block more than present", [](std::string& b) { PutI32(b, 44, 1); }},
        {"17 channels", [](std::string& b) { PutI32(b, 68, 17); }},
        {"negative channel count", [](std::string& b) { PutI32(b, 68, -1); }},
        {"a million channels", [](std::string& b) { PutI32(b, 68, 1000000); }},
        {"long title", [](std::string& b) { b[116] = '\xFF'; }},
        {"2^31-1 marks", [&](std::string& b) { PutI32(b, markCount, 0x7FFFFFFF); }},
        {"negative marks", [&](std::string& b) { PutI32(b, markCount, -1); }},
        {"4 G samples",
            [&](std::string& b) { b.replace(sampleCount, 2, std::string("\xFF\xFF\xFF\xFF\xFF\x7F", 6)); }},
        {"version 0", [](std::string& b) { PutI32(b, 0, 0); }},
        {"negative version", [](std::string& b) { PutI32(b, 0, -11); }},
    };
    {
        // The unpatched bytes must load; otherwise the cases below could be refused for a reason
        // other than their patch.
        CKymaDoc check;
        ASSERT_EQ(LoadBytes(check, good), "");
        ASSERT_EQ(check.m_templateBlock.GetChannel(0).m_strTitle, "T");
    }
    for (const Case& c : cases) {
        std::string bytes = good;
        c.patch(bytes);
        CKymaDoc bad;
        EXPECT_NE(LoadBytes(bad, bytes), "") << c.name;
    }
}

// Unlike the count of channel records, these fields are corrected on reading and not refused: 12
// channels and 9 display channels come down to the 2 records present, and 40 shown channels to 16.
TEST(RecordingFile, BlockChannelCountsAreKeptWithinTheChannelsRead)
{
    CKymaDoc doc;
    doc.m_templateBlock.Init(2, 200);
    std::string bytes = StoreBytes(doc);
    PutI32(bytes, 48, 9); // display channels
    PutI32(bytes, 52, 12); // channels, with two channel records
    PutI32(bytes, 72, 40); // shown channels
    CKymaDoc back;
    ASSERT_EQ(LoadBytes(back, bytes), "");
    EXPECT_EQ(back.m_templateBlock.m_nChannels, 2);
    EXPECT_EQ(back.m_templateBlock.m_nDisplayChannels, 2);
    EXPECT_EQ(back.m_templateBlock.m_nShownChannels, 16);
}

// Files packed by an independent writer (Python's struct) of three versions.
class IndependentFiles : public ::testing::Test {
protected:
    // gtest builds the fixture anew for each test, so each has its own freshly written files. A
    // failed ASSERT in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(WriteIndependentRecordings(m_dir.Path())); }
    CTempProgramDir m_dir;
};

TEST_F(IndependentFiles, Version11IsReadAndWrittenBackUnchanged)
{
    std::string bytes = ReadFixture(m_dir.Path(), "rec_v11.kxd");
    CKymaDoc doc;
    std::string error;
    ASSERT_EQ(doc.ReadRecording(m_dir.File("rec_v11.kxd"), error), CKymaDoc::ReadResult::Ok) << error;
    EXPECT_EQ(g_nFileVersion, 11);
    EXPECT_EQ(doc.m_nCurrentBlock, 1);
    EXPECT_EQ(doc.m_nDataSource, 2);
    EXPECT_EQ(doc.m_fTotalTime, 353.0f);
    // Floats of this size are 128 apart. 1700000000 is a multiple of 128, so it is held exactly
    // and can be compared for equality.
    EXPECT_EQ(doc.m_fStartTime, 1700000000.0f);
    EXPECT_EQ(g_dTimeBase, static_cast<double>(1700000000.0f));
    ASSERT_EQ(doc.m_blocks.size(), 2u);
    const CBlock& b0 = doc.m_blocks[0];
    EXPECT_EQ(b0.m_nRate, 1000);
    EXPECT_EQ(b0.m_fDacOffset, -4.5f);
    EXPECT_EQ(b0.m_markerSamples, (std::vector<uint16_t> {1, 2, 3, 4, 5}));
    EXPECT_EQ(b0.GetChannel(0).m_strTitle, "ECG");
    EXPECT_EQ(b0.GetChannel(1).m_strTitle, "Druck \xC2\xB5");
    EXPECT_EQ(b0.GetChannel(0).m_strFunctionUnits, "bpm");
    EXPECT_EQ(b0.GetChannel(0).m_samples, (std::vector<uint16_t> {0, 1, 2, 65535, 4096}));
    EXPECT_EQ(b0.GetChannel(0).m_fScale, 0.25f);
    EXPECT_EQ(b0.GetChannel(0).m_fOffset, -3.0f);
    EXPECT_EQ(b0.GetChannel(0).m_fUnitsPerVolt, 1.0f); // not stored, not recomputed
    EXPECT_DOUBLE_EQ(b0.GetChannel(0).GetCalData(3, true), 65535 * 0.25 - 3.0);
    EXPECT_EQ(b0.GetChannel(1).m_bHasData, 0);
    const CChannel& resp = doc.m_blocks[1].GetChannel(0);
    // 70000 samples do not fit the two-byte count, so this channel goes through the long form. The
    // last value is 489993 % 65536 = 31241.
    ASSERT_EQ(resp.GetSampleCount(), 70000);
    EXPECT_EQ(resp.GetSample(69999), (69999 * 7) % 65536);
    EXPECT_EQ(doc.m_templateBlock.GetChannel(1).m_strTitle, "T2");
    // Single-byte (Windows-1252) and wide texts both read as UTF-8.
    EXPECT_EQ(doc.m_templateBlock.GetChannel(0).m_strTitle, "\xCE\x94 pressure");
    // Two literals, because in a single one the C would be read as a further hex digit of \xB0.
    EXPECT_EQ(doc.m_templateBlock.GetChannel(0).m_strUnits,
        "\xC2\xB0"
        "C");
    EXPECT_EQ(doc.m_display.m_nThreshold, 40);
    EXPECT_EQ(doc.m_display.m_bZeroFromFirstPoints, 1);
    EXPECT_EQ(doc.m_display.m_anSourceChannel[3], 12);
    EXPECT_EQ(doc.m_display.m_afFilterHigh[4], 0.25f + 4 / 100.0f);
    EXPECT_EQ(doc.m_display.m_anColumn[98], 98 % 3);
    EXPECT_EQ(doc.m_display.m_nTriggerBelow, 4000);
    ASSERT_EQ(doc.m_comments.size(), 3u);
    EXPECT_EQ(doc.m_comments[0].m_strText, "drug in \xC3\xA9");
    EXPECT_EQ(doc.m_comments[2].m_strText, "sweep B");
    EXPECT_EQ(doc.m_comments[2].m_nLabelWidth, 99);
    EXPECT_EQ(doc.m_stim.m_strWaveformFile, "pulses.kds");
    EXPECT_EQ(doc.m_stim.m_afSegmentLevel[10], 1.0f);
    EXPECT_EQ(doc.m_stim.m_fHoldingPotential, -0.5f);
    EXPECT_EQ(doc.m_nStartMode, 1);
    EXPECT_EQ(doc.m_nStopMode, 2);
    // The program writes exactly what the independent writer wrote, texts
    // in their single-byte and wide forms included.
    EXPECT_TRUE(SameBytes(StoreBytes(doc), bytes));
}

TEST_F(IndependentFiles, Version8HasWideTitlesAndPartialColumns)
{
    CKymaDoc doc;
    // These three are set before reading so that fields absent from version 8 can be seen to keep
    // their values.
    doc.m_display.m_afFilterHigh[2] = 0.75f;
    doc.m_display.m_nTriggerSource = 3;
    doc.m_stim.m_fStepWidth = 9.0f;
    std::string error;
    ASSERT_EQ(doc.ReadRecording(m_dir.File("rec_v8.kxd"), error), CKymaDoc::ReadResult::Ok) << error;
    EXPECT_EQ(g_nFileVersion, 8);
    const CBlock& b0 = doc.m_blocks[0];
    EXPECT_EQ(b0.GetChannel(1).m_strTitle, "Druck \xC2\xB5 \xF0\x9F\x98\x80");
    EXPECT_EQ(b0.GetChannel(0).m_strFunctionUnits, "bpm");
    EXPECT_TRUE(b0.m_markerSamples.empty());
    EXPECT_EQ(b0.m_fDacOffset, -5.0f); // not in version 8
    // Reading version 8 fills columns 0 to 18 and 50 to 57 only; the others stay at 0.
    for (int i = 0; i < 100; ++i) {
        int expected = i <= 18 ? 7 : (i >= 50 && i <= 57 ? 8 : 0);
        EXPECT_EQ(doc.m_display.m_anColumn[i], expected) << "column " << i;
    }
    EXPECT_EQ(doc.m_display.m_anStripBottom[2], 18);
    EXPECT_EQ(doc.m_display.m_afFilterHigh[2], 0.75f); // not in version 8
    EXPECT_EQ(doc.m_display.m_nTriggerSource, 3);
    EXPECT_EQ(doc.m_stim.m_nTrainInterval, 250);
    EXPECT_EQ(doc.m_stim.m_fPulseWidth, 2.5f);
    EXPECT_EQ(doc.m_stim.m_fStepWidth, 9.0f); // from version 10 on
    EXPECT_EQ(doc.m_nStartMode, 1);
}

TEST_F(IndependentFiles, Version3HasNoStripsTriggersLongStimulatorOrModes)
{
    CKymaDoc doc;
    // Set before reading: the start mode and column 50 must survive, as version 3 brings no values
    // for them, while the global scope flag must end up 0.
    doc.m_nStartMode = 1;
    doc.m_display.m_anColumn[50] = 5;
    g_bScopeMode = 1;
    std::string error;
    ASSERT_EQ(doc.ReadRecording(m_dir.File("rec_v3.kxd"), error), CKymaDoc::ReadResult::Ok) << error;
    EXPECT_EQ(g_nFileVersion, 3);
    EXPECT_EQ(g_bScopeMode.load(), 0);
    const CBlock& b0 = doc.m_blocks[0];
    EXPECT_EQ(b0.GetChannel(1).m_strTitle, std::string(300, 'x'));
    EXPECT_EQ(b0.GetChannel(0).m_strFunctionUnits, "Volts");
    EXPECT_EQ(doc.m_blocks[1].GetChannel(0).GetSampleCount(), 70000);
    // Strip bottoms from the channel count (2): 100 / 2, then 100 (i + 1) / 2.
    EXPECT_EQ(doc.m_display.m_anStripBottom[0], 50);
    EXPECT_EQ(doc.m_display.m_anStripBottom[1], 100);
    EXPECT_EQ(doc.m_display.m_anStripBottom[3], 200);
    EXPECT_EQ(doc.m_display.m_anColumn[9], 1);
    EXPECT_EQ(doc.m_display.m_anColumn[50], 5);
    EXPECT_EQ(doc.m_display.m_nTriggerSource, -2);
    EXPECT_EQ(doc.m_comments.size(), 3u);
    EXPECT_EQ(doc.m_stim.m_fAmplitude, 1.5f);
    EXPECT_EQ(doc.m_stim.m_nMode, 2);
    EXPECT_EQ(doc.m_stim.m_fFrequency, 100.0f);
    EXPECT_EQ(doc.m_nStartMode, 1); // no start and stop modes before version 8
}

TEST_F(IndependentFiles, Version12IsNotTaken)
{
    // The flag is global and could still be set from an earlier test.
    g_bNewerVersionSeen = false;
    CKymaDoc doc;
    std::string error;
    EXPECT_EQ(doc.ReadRecording(m_dir.File("rec_v12.kxd"), error), CKymaDoc::ReadResult::Newer);
    EXPECT_TRUE(g_bNewerVersionSeen.load());
    EXPECT_TRUE(doc.m_blocks.empty());
    EXPECT_TRUE(doc.m_comments.empty());
    g_bNewerVersionSeen = false;
}
