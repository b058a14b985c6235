// The recorder's writer and the reader: byte layout, replacing an older file,
// and what a reader sees.

#include "LiveBufferFixture.h"

using namespace livetest;

namespace {

// Checks the live buffer's writer, CLiveBufferFile, against exact bytes, and CLiveBufferReader
// against what the writer put down. The writer creates the file, with the header at once or later
// through WriteHeader, and appends words or raw bytes behind it. The reader opens the same file,
// even while the writer still holds it. The helpers that delete the buffer or keep a copy of it
// work on the same program folder.
class LiveBufferFile : public LiveBufferTest { };

LiveBufferHeader SerialHeader()
{
    LiveBufferHeader h;
    h.m_nFormat = LiveBufferHeader::kFormatSerial;
    h.m_nChannels = 3;
    h.m_nSpeed = 200;
    h.m_nAveraging = 4;
    // Gives 0, -20, 20, 30 up to 70: distinct values show a swapped field, and the negative one
    // shows whether the sign survives.
    for (int i = 0; i < 8; ++i)
        h.m_anChannelWords[i] = i == 1 ? -20 : 10 * i;
    return h;
}

TEST_F(LiveBufferFile, WriterProducesTheLittleEndianLayout)
{
    CLiveBufferFile file;
    ASSERT_TRUE(file.Create(SerialHeader()));
    const uint16_t words[] = {0x1234, 0xABCD};
    ASSERT_TRUE(file.AppendWords(words, 2));
    ASSERT_TRUE(file.Append("\x01\x02\x03", 3)); // raw bytes pass unchanged
    // 48 bytes of header, two words of 2 bytes each and 3 raw bytes.
    EXPECT_EQ(file.GetLength(), 48 + 4 + 3);
    file.Close();

    const std::string expected = HeaderBytes(1, 3, 200, 4, {0, -20, 20, 30, 40, 50, 60, 70})
        + std::string("\x34\x12\xCD\xAB\x01\x02\x03", 7);
    EXPECT_EQ(m_dir.Read("kdq_d_bin.buf"), expected);
}

TEST_F(LiveBufferFile, ReaderDecodesWhatTheWriterWrote)
{
    CLiveBufferFile file;
    ASSERT_TRUE(file.Create(SerialHeader()));
    const uint16_t words[] = {1, 2, 65535};
    file.AppendWords(words, 3);

    // The writer stays open on purpose, as the reader has to work during a recording.
    CLiveBufferReader reader;
    ASSERT_TRUE(reader.Open());
    LiveBufferHeader h;
    ASSERT_TRUE(reader.ReadHeader(h));
    EXPECT_EQ(h.m_nFormat, 1);
    EXPECT_EQ(h.m_nChannels, 3);
    EXPECT_EQ(h.m_nSpeed, 200);
    EXPECT_EQ(h.m_nAveraging, 4);
    EXPECT_EQ(h.m_anChannelWords[1], -20);
    EXPECT_EQ(h.m_anChannelWords[7], 70);
    EXPECT_EQ(reader.GetLength(), 54);
    uint16_t back[4] = {};
    // Four words are requested from the first byte behind the header, but 54 - 48 = 6 bytes hold
    // only three.
    EXPECT_EQ(reader.ReadWordsAt(48, back, 4), 3u) << "no more than the file holds";
    EXPECT_EQ(back[2], 65535);
    // The reader follows the file while it grows.
    file.AppendWords(words, 1);
    // One more word is 2 bytes, seen without opening the reader again.
    EXPECT_EQ(reader.GetLength(), 56);
}

TEST_F(LiveBufferFile, CreateReplacesAnOlderFileAndKeepsItOnlyInDebugMode)
{
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        std::remove(m_dir.File("recover.buf").c_str());
        WriteBuffer("older recording");
        g_bDebugMode = debug;
        CLiveBufferFile file;
        // Without a header argument the file starts empty, and WriteHeader adds the 48 bytes
        // afterwards.
        ASSERT_TRUE(file.Create());
        EXPECT_EQ(file.GetLength(), 0);
        EXPECT_EQ(m_dir.Read("kdq_d_bin.buf"), "") << "replaced, not appended to";
        ASSERT_TRUE(file.WriteHeader(SerialHeader()));
        EXPECT_EQ(m_dir.Read("kdq_d_bin.buf").size(), 48u);
        EXPECT_EQ(CopyExists(), debug);
        if (debug) {
            EXPECT_EQ(Copy(), "older recording");
        }
    }
}

TEST_F(LiveBufferFile, FailuresAreReportedNotHidden)
{
    CLiveBufferFile file;
    const uint16_t w = 1;
    EXPECT_FALSE(file.AppendWords(&w, 1)) << "nothing open";
    EXPECT_FALSE(file.Create(m_dir.File("no-such-folder/kdq_d_bin.buf")));
    EXPECT_FALSE(file.IsOpen());

    CLiveBufferReader reader;
    EXPECT_FALSE(reader.Open()) << "no buffer yet";
    // -1 tells a reader with nothing open from an empty file, whose length is 0.
    EXPECT_EQ(reader.GetLength(), -1);
    WriteBuffer(std::string(20, 'x'));
    ASSERT_TRUE(reader.Open());
    LiveBufferHeader h;
    EXPECT_FALSE(reader.ReadHeader(h)) << "20 bytes are no header";
    // The second argument lowers the bytes required: 16 cover the four fields ahead of the channel
    // words, and the file has 20.
    EXPECT_TRUE(reader.ReadHeader(h, 16));
    EXPECT_FALSE(reader.Open(m_dir.Path())) << "a folder is no buffer";
}

TEST_F(LiveBufferFile, DeleteAndCopyHelpers)
{
    EXPECT_TRUE(KxDeleteLiveBuffer()) << "a missing buffer counts as deleted";
    EXPECT_FALSE(KxKeepRecoverCopy());
    WriteBuffer("abc");
    // The copy has to come before the delete, since with no buffer there is nothing to copy. It
    // then outlives the buffer.
    EXPECT_TRUE(KxKeepRecoverCopy());
    EXPECT_TRUE(KxDeleteLiveBuffer());
    EXPECT_FALSE(BufferExists());
    EXPECT_EQ(Copy(), "abc");
}

} // namespace
