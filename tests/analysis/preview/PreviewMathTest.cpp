// The Preview's arithmetic: stream words to volts, the serial tick's share
// of the queue, AutoScale and FullScale, the read-out text, the channel
// titles taken from the document, and the reader's ring.
#include "analysis/CPreviewRing.h"
#include "analysis/KxPreviewMath.h"
#include "analysis/KxPreviewSetup.h"
#include "model/CKymaDoc.h"

#include <gtest/gtest.h>

#include <clocale>

// Serial words count in 4096 steps, so the top word gives 4095 x 10 / 4096 - 5 = 4.998 V, one step
// short of 5. USB words are divided by 65535 and reach 5 V exactly. For serial words only the low
// 12 bits count: 0x3800 reads like 0x0800.
TEST(PreviewMath, StreamWordsReadInVolts)
{
    struct Case {
        bool usb;
        uint16_t word;
        const char* text;
    };
    const Case cases[] = {
        {false, 0x0800, " 0.000"}, // mid-scale
        {false, 0x0FFF, " 4.998"},
        {false, 0x0000, "-5.000"},
        {false, 0x3800, " 0.000"}, // a channel tag changes nothing
        {false, 0xFFFF, " 4.998"},
        {true, 0, "-5.000"},
        {true, 65535, " 5.000"},
        {true, 32768, " 0.000"},
    };
    for (const Case& c : cases) {
        const double v = c.usb ? PreviewUsbVolts(c.word) : PreviewSerialVolts(c.word);
        EXPECT_EQ(PreviewValueText(v, 3), c.text) << (c.usb ? "usb " : "serial ") << c.word;
    }
    EXPECT_DOUBLE_EQ(PreviewSerialVolts(0x0800), 0.0);
    EXPECT_NEAR(PreviewUsbVolts(65535), 5.0, 1e-12);
}

// German locales write a decimal comma, which must not reach the read-out. If neither locale is
// installed, setlocale changes nothing and the checks run under the current one.
TEST(PreviewMath, ReadOutIsInTheCNotation)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string it returned.
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        std::setlocale(LC_NUMERIC, "de_DE");
    EXPECT_EQ(PreviewValueText(-1.23456, 3), "-1.235");
    EXPECT_EQ(PreviewValueText(1.23456, 4), "1.2346");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// The rule is strictly more than 200 bytes, then 100 samples of two bytes for each full 200. So
// 200 gives nothing, 399 gives 100 samples and leaves 199 bytes queued, and 400 gives 200.
TEST(PreviewMath, SerialTickTakesWholeHundredsOverTwoHundredBytes)
{
    const int cases[][2]
        = {{0, 0}, {199, 0}, {200, 0}, {201, 100}, {250, 100}, {399, 100}, {400, 200}, {20000, 10000}};
    for (const auto& c : cases)
        EXPECT_EQ(PreviewSerialSamplesToTake(c[0]), c[1]) << c[0] << " bytes waiting";
}

// A span that is too narrow is first widened about its middle, then 5 % is added on top, and the
// lower margin is 5 % of the span already enlarged. For 1 V and 0.05: 0.975 to 1.025, top 1.0275,
// bottom 0.975 - 0.05 x 0.0525 = 0.972375.
TEST(PreviewMath, AutoScaleWidensNarrowSpansAndAddsAMargin)
{
    struct Case {
        double min, max, span, lo, hi;
    };
    const Case cases[] = {
        {1.0, 1.0, PreviewMinSpan(true), 0.972375, 1.0275}, // flat USB signal at 1 V
        {1.0, 1.0, PreviewMinSpan(false), 0.72375, 1.275}, // the same on a serial unit
        {-1.0, 3.0, 0.5, -1.21, 3.2}, // wide enough already
    };
    for (const Case& c : cases) {
        const KxPreviewRange r = PreviewAutoScale(c.min, c.max, c.span);
        EXPECT_NEAR(r.m_dMin, c.lo, 1e-9) << c.min << " .. " << c.max;
        EXPECT_NEAR(r.m_dMax, c.hi, 1e-9) << c.min << " .. " << c.max;
    }
    EXPECT_EQ(PreviewFullScale().m_dMin, -5.0);
    EXPECT_EQ(PreviewFullScale().m_dMax, 5.0);
}

TEST(PreviewSetup, SourcesAndChannelTitlesComeFromTheDocument)
{
    for (int source : {0, 1, 4})
        EXPECT_TRUE(PreviewSourceSupported(source)) << source;
    for (int source : {2, 3, -1, 5})
        EXPECT_FALSE(PreviewSourceSupported(source)) << source;

    CKymaDoc doc;
    for (int k = 0; k < 16; ++k)
        doc.m_templateBlock.GetChannel(k).SetTitle("T" + std::to_string(k));
    // Without a block, all 16 take the template's titles.
    std::vector<std::string> titles = PreviewChannelTitles(doc);
    ASSERT_EQ(titles.size(), 16u);
    EXPECT_EQ(titles[0], "T0");
    EXPECT_EQ(titles[15], "T15");

    // With one, its shown channels do and the rest are not used.
    doc.m_blocks.push_back(doc.m_templateBlock);
    doc.SetCurrentBlock(0);
    // Two shown channels keep titles 0 and 1; from index 2 on they read "Not Used", though the
    // list stays 16 long.
    doc.m_blocks[0].m_nShownChannels = 2;
    doc.m_blocks[0].GetChannel(1).SetTitle("ECG");
    titles = PreviewChannelTitles(doc);
    EXPECT_EQ(titles[0], "T0");
    EXPECT_EQ(titles[1], "ECG");
    EXPECT_EQ(titles[2], "Not Used");
    EXPECT_EQ(titles[15], "Not Used");

    // The channel count is held within 1 to 16: 0 becomes 1 and 40 becomes 16.
    for (const auto& c : {std::pair<int, int> {4, 4}, {0, 1}, {16, 16}, {40, 16}}) {
        doc.m_nChannels = c.first;
        EXPECT_EQ(PreviewChannelCount(doc), c.second) << c.first;
    }
}

// The ring carries two separate things: a queue of samples, and a single read-out value that is
// gone once taken.
TEST(PreviewRing, HandsOverInOrderAndDropsWhatFindsItFull)
{
    CPreviewRing ring;
    std::vector<float> chunk(1000);
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<float>(i);
    std::vector<float> out;
    float v = 0.0f;
    EXPECT_FALSE(ring.TakeValue(v));
    EXPECT_EQ(ring.Push(chunk.data(), 1000), 1000);
    // Posted while 1000 samples wait, yet Take returns just those 1000, so the value does not
    // travel in the queue.
    ring.PostValue(2.5f);
    EXPECT_EQ(ring.Take(out), 1000);
    EXPECT_EQ(out, chunk);
    ASSERT_TRUE(ring.TakeValue(v));
    EXPECT_EQ(v, 2.5f);
    EXPECT_FALSE(ring.TakeValue(v));

    // Fill it past its end (wrapping): the excess is dropped, nothing overwritten.
    int pushed = 0;
    // The earlier 1000 samples moved the start along, so this fill crosses the end of the storage.
    // Push returns how many it kept. With a capacity of 4096, for example, six pushes would offer
    // 6000 and drop 1904.
    for (int i = 0; i < CPreviewRing::kCapacity / 1000 + 2; ++i)
        pushed += ring.Push(chunk.data(), 1000);
    EXPECT_EQ(pushed, CPreviewRing::kCapacity);
    EXPECT_EQ(ring.Dropped(), (CPreviewRing::kCapacity / 1000 + 2) * 1000 - CPreviewRing::kCapacity);
    out.clear();
    EXPECT_EQ(ring.Take(out), CPreviewRing::kCapacity);
    EXPECT_EQ(out[1000], 0.0f);
    EXPECT_EQ(out[1999], 999.0f);
}
