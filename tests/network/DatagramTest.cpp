/*
 * Checks the text form in which samples travel between copies of the program, in both directions.
 * A datagram is a run of numbers, each followed by a space: channels, speed, scans, then channels
 * * scans samples, closed by a zero byte. A table of good and bad texts goes through
 * ParseDatagram, AppendDatagram's output is parsed back to the same bits, and KxIsOtherTransmitter
 * is tried on bare headers. AppendDatagram does not write the zero byte, so the caller adds it
 * before parsing or sending.
 */
#include "network/CNetworkShare.h"
#include "network/KxDatagram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using kx::DatagramError;

// Text as a sender puts it on the wire: the characters, then the zero byte.
std::string Wire(const std::string& text)
{
    // The length is given explicitly because a "\0" literal would be read as an empty string and
    // add nothing.
    return text + std::string(1, '\0');
}

// The bytes are a std::string so that they can hold a zero byte and be passed on with their exact
// length.
struct ParseCase {
    const char* name;
    std::string bytes;
    DatagramError expected;
};

// Lets the test framework name the case in its output rather than dump the raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class DatagramParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DatagramParse, AcceptsOnlyWholeWellFormedDatagrams)
{
    const ParseCase& c = GetParam();
    kx::KxDatagram d;
    // The second parse, for the error text, runs only when the comparison fails.
    EXPECT_EQ(kx::ParseDatagram(c.bytes.data(), c.bytes.size(), d), c.expected)
        << kx::DatagramErrorText(kx::ParseDatagram(c.bytes.data(), c.bytes.size(), d));
    if (c.expected != DatagramError::None) {
        EXPECT_TRUE(d.m_anSamples.empty()) << "nothing of a refused datagram is kept";
    }
}

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Limits are tried from both sides: 16 * 1000 = 16000 samples are accepted, 16 * 1001 = 16016 are
// not, and the refusal concerns the scan count although all samples are there. Empty has no zero
// byte at all, while OnlyZero is terminated but lacks its numbers, hence the different errors. In
// the last case the text ends at the zero, so the digits behind it do not count as trailing text.
INSTANTIATE_TEST_SUITE_P(Cases, DatagramParse,
    ::testing::Values(
        ParseCase {"Plain", Wire("2 200 2 1 2 3 4 "), DatagramError::None},
        ParseCase {"SixteenChannels", Wire("16 1000 1 " + Repeat("7 ", 16)), DatagramError::None},
        ParseCase {"BiggestScanCount", Wire("16 1000 1000 " + Repeat("1 ", 16000)), DatagramError::None},
        ParseCase {"NoTerminator", "1 200 1 5 ", DatagramError::NoTerminator},
        ParseCase {"Empty", std::string(), DatagramError::NoTerminator},
        ParseCase {"OnlyZero", Wire(""), DatagramError::Short},
        ParseCase {"ZeroChannels", Wire("0 200 1 "), DatagramError::BadChannels},
        ParseCase {"SeventeenChannels", Wire("17 200 1 " + Repeat("1 ", 17)), DatagramError::BadChannels},
        ParseCase {"NegativeChannels", Wire("-4 200 1 1 "), DatagramError::BadChannels},
        ParseCase {"ZeroSpeed", Wire("1 0 1 5 "), DatagramError::BadSpeed},
        ParseCase {"ZeroScans", Wire("1 200 0 "), DatagramError::BadScanCount},
        ParseCase {"NegativeScans", Wire("1 200 -3 "), DatagramError::BadScanCount},
        ParseCase {"MoreThanABufferHolds", Wire("16 1000 1001 " + Repeat("1 ", 16016)), DatagramError::BadScanCount},
        ParseCase {"HugeScanCount", Wire("1 200 2147483647 5 "), DatagramError::BadScanCount},
        ParseCase {"PromisesMoreThanItHolds", Wire("2 200 3 1 2 3 4 "), DatagramError::Short},
        ParseCase {"HoldsMoreThanItPromises", Wire("1 200 1 1 2 "), DatagramError::TrailingText},
        ParseCase {"NotANumber", Wire("1 200 1 abc "), DatagramError::BadNumber},
        ParseCase {"NumberRunsIntoLetters", Wire("1 200 1 12x "), DatagramError::BadNumber},
        ParseCase {"TooManyDigits", Wire("1 200 1 123456789012 "), DatagramError::BadNumber},
        ParseCase {"AboveSixteenBits", Wire("1 200 1 65536 "), DatagramError::BadNumber},
        ParseCase {"BelowSixteenBits", Wire("1 200 1 -32769 "), DatagramError::BadNumber},
        ParseCase {"LoneSign", Wire("1 200 1 - "), DatagramError::BadNumber},
        ParseCase {"BytesAfterTheZeroAreNotRead", Wire("1 200 1 5 ") + "9 9 9", DatagramError::None}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(Datagram, BuiltTextHasTheHeaderThenEverySampleAndReadsBackToTheSameBits)
{
    // One channel at 200 samples/s, 20 scans a packet.
    std::vector<uint16_t> samples(20);
    for (int i = 0; i < 20; ++i)
        samples[i] = static_cast<uint16_t>(4096 + i);
    std::string text;
    kx::AppendDatagram(text, 1, 200, 20, samples.data());
    // rfind with position 0 can match only at the beginning, so this is a starts-with test.
    EXPECT_EQ(text.rfind("1 200 20 4096 4097 ", 0), 0u);
    EXPECT_EQ(text.back(), ' ');

    // Values past 32767 go out as the signed 16-bit value and come back whole.
    const std::vector<uint16_t> edges {0, 1, 32767, 32768, 40000, 65535};
    std::string wire;
    kx::AppendDatagram(wire, 2, 1000, 3, edges.data());
    // Two channels times three scans make six values. From 32768 on, 65536 is subtracted: 40000
    // goes out as -25536 and 65535 as -1.
    EXPECT_EQ(wire, "2 1000 3 0 1 32767 -32768 -25536 -1 ");
    wire.push_back('\0');
    kx::KxDatagram d;
    ASSERT_EQ(kx::ParseDatagram(wire.data(), wire.size(), d), DatagramError::None);
    EXPECT_EQ(d.m_nChannels, 2);
    EXPECT_EQ(d.m_nSpeed, 1000);
    EXPECT_EQ(d.m_nScans, 3);
    EXPECT_EQ(d.m_anSamples, edges);

    // Senders that write the stored counts unsigned read the same.
    const std::string unsignedText = Wire("1 200 2 65535 40000 ");
    ASSERT_EQ(kx::ParseDatagram(unsignedText.data(), unsignedText.size(), d), DatagramError::None);
    // The record still held six samples from the parse before, so this also shows that parsing
    // replaces the samples and does not append. Together with the signed form, a sample may lie
    // anywhere in -32768 .. 65535.
    EXPECT_EQ(d.m_anSamples, (std::vector<uint16_t> {65535, 40000}));
}

// The header alone decides: "4 200 20 " promises 80 samples and holds none, so ParseDatagram would
// refuse it, yet it counts as a sender. The speed must be above 0 and below 1000, so 999 counts
// and 1000 does not.
TEST(Datagram, TheConflictRuleCountsSendersOfOneToSixteenChannelsBelowAThousandSamplesPerSecond)
{
    struct Case {
        const char* text;
        bool other;
    } cases[] = {
        {"4 200 20 ", true},
        {"1 999 1 ", true},
        {"16 200 12 ", true},
        {"17 200 1 ", false},
        {"0 200 1 ", false},
        {"4 1000 200 ", false},
        {"4 0 1 ", false},
        {"junk", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const std::string wire = Wire(c.text);
        EXPECT_EQ(KxIsOtherTransmitter(wire.data(), wire.size()), c.other) << c.text;
    }
}
} // namespace
