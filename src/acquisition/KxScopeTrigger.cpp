#include "acquisition/KxScopeTrigger.h"

#include "acquisition/ISerialPort.h"
#include "acquisition/KxSerialProtocol.h"
#include "acquisition/KxSerialUnit.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxMessenger.h"

#include <algorithm>
#include <cmath>

namespace {
// A count travels as (high byte + 1, low byte): the largest that fits.
enum { kMaxCount = 0xFEFF };

std::string RequestText(const KxScopeTrigger& t)
{
    return KxFormat("trigger channel = %d  trigger= %f pretriggerpoints = %d totalpoints = %d", t.m_nChannel,
        static_cast<double>(t.m_fLevel), t.m_nPretrigger, t.m_nTotal);
}

std::string BytesText(const uint8_t b[7])
{
    return KxFormat(
        "flags = %d triggerL = %d  triggerH = %d posttriggerL = %d posttriggerH = %d totalptsL = %d "
        "totalptsH = %d",
        b[0], b[1], b[2], b[3], b[4], b[5], b[6]);
}
} // namespace

std::string ScopeTriggerProblem(const KxScopeTrigger& t)
{
    // A negative channel would put its sign bits into the level's high byte.
    const bool ok = t.m_nChannel >= 0 && t.m_nChannel < 5 && t.m_fLevel >= -5.0f && t.m_fLevel <= 5.0f
        && t.m_nPretrigger >= 0 && t.m_nPretrigger < kScopeMaxPoints + 1 && t.m_nPretrigger < t.m_nTotal
        && t.m_nTotal < kScopeMaxPoints + 1;
    if (ok)
        return "";
    return "Error: wrong values being passed check settings: \n " + RequestText(t);
}

uint8_t ScopeModeFlags(bool pulses)
{
    return pulses ? 3 : 1;
}

int ScopeDelayCount(float delayMs, int speed)
{
    const double d = std::trunc(static_cast<double>(speed) * static_cast<double>(delayMs) * 0.001);
    return static_cast<int>(std::clamp(d, 0.0, static_cast<double>(kMaxCount)));
}

std::vector<uint8_t> ScopeTriggerBytes(const KxScopeTrigger& t, int speed)
{
    const int code = static_cast<int>(std::trunc(static_cast<double>(t.m_fLevel) * 409.5 + 2048.0));
    const int post = t.m_nTotal - t.m_nPretrigger;
    const int total = t.m_nTotal;
    const int delay = ScopeDelayCount(t.m_fDelayMs, speed);
    return {static_cast<uint8_t>((code >> 8) + (t.m_nChannel << 4)), static_cast<uint8_t>(code & 0xFF),
        static_cast<uint8_t>((post >> 8) + 1), static_cast<uint8_t>(post & 0xFF),
        static_cast<uint8_t>((total >> 8) + 1), static_cast<uint8_t>(total & 0xFF),
        static_cast<uint8_t>((delay >> 8) + 1), static_cast<uint8_t>(delay == 0 ? 1 : delay & 0xFF)};
}

bool SerialSendScopeSettings(ISerialPort& port, const KxScopeTrigger& t, int speed)
{
    const std::string problem = ScopeTriggerProblem(t);
    if (!problem.empty()) {
        KxMessage(problem, KxButtons::Ok, KxIcon::Warning);
        return false;
    }
    const uint8_t flags = ScopeModeFlags(t.m_bPulses);
    const std::vector<uint8_t> bytes = ScopeTriggerBytes(t, speed);
    port.WriteByte(kSerialModeFlags);
    port.WriteByte(flags);
    KxSleepMs(10);
    port.PurgeRx();
    port.WriteByte(kSerialTriggerSettings);
    SerialSend(port, bytes);
    KxSleepMs(3);
    KxSleepMs(200);
    // The unit has taken the settings once they have left the port.
    for (int round = 0; round < 100 && port.BytesOutQueue() > 0; ++round)
        KxSleepMs(1);
    if (g_bDebugMode) {
        port.PurgeRx();
        port.WriteByte(kSerialEchoTrigger);
        uint8_t echo[6] = {};
        const int got = SerialReadExactly(port, echo, 6);
        const uint8_t sent[7] = {flags, bytes[1], bytes[0], bytes[3], bytes[2], bytes[5], bytes[4]};
        const uint8_t back[7] = {flags, echo[1], echo[0], echo[3], echo[2], echo[5], echo[4]};
        KxMessage(RequestText(t) + "\n" + BytesText(sent) + "\n" + BytesText(back)
            + (got < 6 ? KxFormat("\n (%d of 6 echo bytes received)", got) : std::string()));
    }
    return true;
}
