/*
 * Checks the serial protocol's calculations against worked values, with no port or emulator
 * involved: timer settings, command bytes, identity replies, the vote over stored offsets, the
 * channel and speed limits, and the window title. Many cases are table rows that pair an input
 * with its expected result, so a change of rule shows up as the rows it breaks.
 */
#include "acquisition/CHardwareDiscovery.h"
#include "acquisition/KxSerialProtocol.h"

#include <gtest/gtest.h>

// The normal rows fit 921600 / (speed x channels x average) ticks, taken from 65535 plus a base of
// 8, or 21 for firmware 3. At 100 samples/s on 4 channels averaged 4 times, that is 921600 / 1600
// = 576 ticks. The scope rows use 460800, no base and no averaging. Below 500 samples/s the
// average is 4, or 200 / speed where that is larger.
TEST(SerialTimer, ReloadAndAveragingFollowSpeedChannelsFirmwareAndMode)
{
    struct Case {
        int speed, channels, firmware;
        bool scope;
        int reload, average;
    } cases[] = {
        {1000, 1, 4, false, 64622, 1}, // 65543 - 921
        {1000, 1, 3, false, 64635, 1}, // older firmware: base 21
        {100, 4, 4, false, 64967, 4}, // oversampled: trunc(65535 - 576 + 8)
        {500, 1, 4, false, 63700, 1}, // 500 is not oversampled: 65543 - 1843
        {499, 1, 4, false, 65081, 4}, // trunc(65535 - 461.72 + 8)
        {40, 1, 4, false, 60935, 5}, // m = 200 / 40; 4608 ticks
        {1, 1, 4, false, 60935, 200}, // m = 200; 4608 ticks
        {10000, 1, 6, true, 65488, 1}, // scope: trunc(65535 - 46.08)
        {100, 4, 6, true, 64383, 1}, // scope: no oversampling, 65535 - 1152
    };
    for (const Case& c : cases) {
        KxSerialTimer t = SerialTimerReload(c.speed, c.channels, c.firmware, c.scope);
        EXPECT_EQ(t.m_nReload, c.reload) << c.speed << " x " << c.channels << " fw " << c.firmware;
        EXPECT_EQ(t.m_nAverage, c.average) << c.speed;
    }
    // The reload travels low byte first: 64622 is 0xFC6E.
    EXPECT_EQ(SerialReloadBytes(64622), (std::vector<uint8_t> {'S', 0x6E, 0xFC}));
}

// The scope timer's reload is 16 bits: below about 7 samples/s in all it
// would go negative, so that is the slowest a scope session may ask for.
TEST(SerialTimer, TheSlowestScopeSpeedStillFitsTheReload)
{
    // Pairs of channel count and slowest speed. For 3 channels, speed 3 needs 460800 / 9 = 51200
    // ticks and fits in 65535, while speed 2 needs 76800 and does not.
    const int cases[][2] = {{1, 8}, {2, 4}, {3, 3}, {4, 2}, {8, 1}, {16, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(SerialScopeMinimumSpeed(c[0]), c[1]) << c[0] << " channels";
        EXPECT_GE(SerialTimerReload(c[1], c[0], 6, true).m_nReload, 0);
        // At a minimum of 1 the next slower speed is 0, which has a test of its own.
        if (c[1] > 1) {
            EXPECT_LT(SerialTimerReload(c[1] - 1, c[0], 6, true).m_nReload, 0);
        }
    }
}

TEST(SerialTimer, AZeroSpeedFromADamagedFileDoesNotDivideByZero)
{
    // The same average as a speed of 1 gives; scope mode stays at 1 even here.
    EXPECT_EQ(SerialTimerReload(0, 0, 4, false).m_nAverage, 200);
    EXPECT_EQ(SerialTimerReload(0, 4, 6, true).m_nAverage, 1);
}

TEST(SerialCommands, StartNamesTheChannelRange)
{
    // The last channel is sent as '0' plus its index, so 16 channels end at '0' + 15, which is
    // '?'. Scope mode changes the letter from 'G' to 'M'.
    EXPECT_EQ(SerialStartBytes(16, false), (std::vector<uint8_t> {'G', '0', '?'}));
    EXPECT_EQ(SerialStartBytes(1, true), (std::vector<uint8_t> {'M', '0', '0'}));
    // The year is sent as an offset from 2000, and 142 is cut to its last two digits.
    EXPECT_EQ(SerialIdentityBytes(2, 2021, 3, 142), (std::vector<uint8_t> {'i', '2', 21, 3, 42}));
}

TEST(SerialIdentity, ReplyPrefixModelAndName)
{
    struct Case {
        const char* reply;
        int model;
        const char* name;
    } cases[] = {
        {"KDQ0", 0, "KDQ210"},
        {"KDQ1", 1, "KDQ220"},
        {"KDQ2", 2, "KDQ620"},
        {"KDQ3", 3, "KDQ630"},
        {"KDQ4", 4, "KDQ"},
        {"KDX2", -1, ""},
        {"kDQ2", -1, ""},
    };
    for (const Case& c : cases) {
        int model = SerialModelFromReply(reinterpret_cast<const uint8_t*>(c.reply));
        EXPECT_EQ(model, c.model) << c.reply;
        // -1 means the prefix did not match, case included, so there is no name to look up. Model
        // 4 is accepted but gets only the bare family name.
        if (model >= 0) {
            EXPECT_EQ(SerialModelString(model), c.name);
        }
    }
    const uint8_t low[4] = {'K', 'D', 'Q', 0x05}; // below '0': its byte value
    EXPECT_EQ(SerialModelFromReply(low), 5);
}

TEST(SerialIdentity, ImplausibleBytesMarkTheIdentityDamaged)
{
    // The second row holds the largest accepted bytes, 199, 254 and 254; the next three each push
    // one of them a single step too far.
    struct Case {
        int model;
        uint8_t year, batch, serial;
        bool plausible;
    } cases[] = {
        {2, 21, 3, 42, true},
        {0, 199, 254, 254, true},
        {2, 200, 3, 42, false},
        {2, 21, 255, 42, false},
        {2, 21, 3, 255, false},
        {4, 21, 3, 42, true},
    };
    for (const Case& c : cases) {
        KxSerialIdentity id;
        id.m_nModel = c.model;
        SerialSetIdentityBytes(id, c.year, c.batch, c.serial);
        EXPECT_EQ(SerialIdentityPlausible(id), c.plausible) << int(c.year) << " " << int(c.batch);
    }
    // An identity whose bytes were never set must not pass as plausible, even with a valid model.
    KxSerialIdentity none;
    none.m_nModel = 2;
    EXPECT_FALSE(SerialIdentityPlausible(none));
}

TEST(SerialOffsets, ThreeCopiesAreVoted)
{
    // A stored byte is the offset plus 123, so 130 means 7. Copies of 0 or 255 count as blank:
    // three alike report the offset missing, and 255/0/140 leaves 140 to decide. Two equal copies
    // win, three different usable ones give 0, and in 130/0/140 the first usable copy is taken.
    struct Case {
        int a, b, c, offset;
        bool missing;
    } cases[] = {
        {130, 130, 131, 7, false},
        {0, 140, 140, 17, false},
        {130, 131, 132, 0, false},
        {255, 255, 255, 0, true},
        {0, 0, 0, 0, true},
        {123, 123, 123, 0, false},
        {130, 0, 140, 7, false},
        {130, 140, 140, 17, false},
        {255, 0, 140, 17, false},
        {0, 255, 0, 0, false},
        {100, 100, 100, -23, false},
    };
    for (const Case& c : cases) {
        KxOffsetVote v = SerialVoteOffset(c.a, c.b, c.c);
        EXPECT_EQ(v.m_nOffset, c.offset) << c.a << "/" << c.b << "/" << c.c;
        EXPECT_EQ(v.m_bMissing, c.missing) << c.a << "/" << c.b << "/" << c.c;
    }
    EXPECT_EQ(SerialOffsetByte(-23), 100);
    EXPECT_EQ(SerialOffsetByte(7), 130);
}

TEST(SerialLimits, ChannelCapsAndAdjustedSpeeds)
{
    EXPECT_EQ(SerialChannelCap(0), 4);
    EXPECT_EQ(SerialChannelCap(1), 8);
    EXPECT_EQ(SerialChannelCap(2), 4);
    EXPECT_EQ(SerialChannelCap(3), 16);
    EXPECT_EQ(SerialChannelCap(4), 16);
    // 3 channels get the speed of 4, and 5 that of 16; each scope speed is four times the normal
    // one.
    const int channels[] = {1, 2, 3, 4, 5, 16};
    const int normal[] = {4000, 2000, 1000, 1000, 500, 500};
    const int scope[] = {16000, 8000, 4000, 4000, 2000, 2000};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(SerialAdjustedSpeed(channels[i], false), normal[i]);
        EXPECT_EQ(SerialAdjustedSpeed(channels[i], true), scope[i]);
    }
}

TEST(HardwareTitle, UntitledOrTheFileNameThenTheHardware)
{
    using D = CHardwareDiscovery;
    EXPECT_EQ(D::HardwareTitle("", "None"), "untitled - None");
    // Only the folder is cut off; the extension stays in the title.
    EXPECT_EQ(D::HardwareTitle("/data/rat3.kxd", "KDQ620"), "rat3.kxd - KDQ620");
    // Spaces and dashes inside a file name stay.
    EXPECT_EQ(D::HardwareTitle("/data/rat 3-b.kxd", "KDQ"), "rat 3-b.kxd - KDQ");
    EXPECT_EQ(D::HardwareTitle("/data/rat 3 - day 2.kxd", "KDQ620"), "rat 3 - day 2.kxd - KDQ620");
}
