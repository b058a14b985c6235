#include "KxSerialTestSupport.h"
#include "KxTestSupport.h"
#include "acquisition/KxScopeTrigger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
KxScopeTrigger Trigger(int t, float level, int q, int n, float delay = 0.0f, bool pulses = false)
{
    KxScopeTrigger r;
    r.m_nChannel = t;
    r.m_fLevel = level;
    r.m_nPretrigger = q;
    r.m_nTotal = n;
    r.m_fDelayMs = delay;
    r.m_bPulses = pulses;
    return r;
}
} // namespace

// Values the unit cannot take are refused with the settings named, and
// nothing reaches the port.
TEST(ScopeTrigger, WrongValuesAreRefusedBeforeAnythingIsSent)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        KxScopeTrigger trigger;
    } cases[] = {
        {"channel 5", Trigger(5, 0.0f, 0, 100)},
        {"negative channel", Trigger(-1, 0.0f, 0, 100)},
        {"level above 5 V", Trigger(0, 5.01f, 0, 100)},
        {"level below -5 V", Trigger(0, -5.5f, 0, 100)},
        {"level not a number", Trigger(0, nan, 0, 100)},
        {"negative pretrigger", Trigger(0, 0.0f, -1, 100)},
        {"pretrigger equal to the points", Trigger(0, 0.0f, 100, 100)},
        {"more than 16000 points", Trigger(0, 0.0f, 0, 16001)},
        {"no points (no sweep length set)", Trigger(0, 0.0f, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingMessenger messages;
        CScriptedPort port;
        ASSERT_TRUE(port.Open(1, 115200));
        EXPECT_FALSE(SerialSendScopeSettings(port, c.trigger, 1000));
        EXPECT_TRUE(port.m_sent.empty());
        ASSERT_EQ(messages.Texts().size(), 1u);
        EXPECT_EQ(messages.Texts()[0].rfind(
                      "Error: wrong values being passed check settings: \n trigger channel = ", 0),
            0u)
            << messages.Texts()[0];
    }
    CRecordingMessenger messages;
    CScriptedPort port;
    port.Open(1, 115200);
    SerialSendScopeSettings(port, Trigger(7, 1.5f, 10, 20000), 1000);
    EXPECT_EQ(messages.Texts().at(0),
        "Error: wrong values being passed check settings: \n trigger channel = 7  trigger= 1.500000 "
        "pretriggerpoints = 10 totalpoints = 20000");
}

TEST(ScopeTrigger, SettingsTravelAsFlagsThenTheEightBytes)
{
    struct Case {
        const char* name;
        KxScopeTrigger trigger;
        int speed;
        std::vector<uint8_t> sent;
    } cases[] = {
        // Level 0 V is code 2048: high byte 8 plus channel 2 in the top nibble;
        // 900 post-trigger and 1000 total points travel as high + 1, low; a
        // 20 ms delay at 1000/s is 20 counts; pulses set flag 2.
        {"pulses, channel 2 at 0 V", Trigger(2, 0.0f, 100, 1000, 20.0f, true), 1000,
            {'c', 3, 'a', 0x28, 0x00, 4, 0x84, 4, 0xE8, 1, 20}},
        // -5 V is code 0; no delay sends the low byte 1.
        {"lowest level, no delay", Trigger(0, -5.0f, 0, 16000, 0.0f, false), 16000,
            {'c', 1, 'a', 0x00, 0x00, 0x3F, 0x80, 0x3F, 0x80, 1, 1}},
        // +5 V is code 4095 (4095.5 truncated); 50 ms at 8000/s is 400 counts.
        {"highest level, channel 4", Trigger(4, 5.0f, 1, 2, 50.0f, false), 8000,
            {'c', 1, 'a', 0x4F, 0xFF, 1, 1, 1, 2, 2, 0x90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingMessenger messages;
        CScriptedPort port;
        ASSERT_TRUE(port.Open(1, 115200));
        EXPECT_TRUE(SerialSendScopeSettings(port, c.trigger, c.speed));
        EXPECT_EQ(port.m_sent, c.sent);
        EXPECT_TRUE(messages.Texts().empty());
    }
    // A delay too long for the two bytes is held at the largest they carry.
    EXPECT_EQ(ScopeDelayCount(100000.0f, 16000), 0xFEFF);
    EXPECT_EQ(ScopeDelayCount(-3.0f, 1000), 0);
}
