#include "acquisition/KxSerialProtocol.h"

#include <algorithm>
#include <cmath>

const uint8_t kSerialLoaderKey[3] = {'Z', 0x00, 0xA6};

int SerialLineBytesPerSecond(int baud)
{
    return baud / 10;
}

int SerialAveragingFactor(int speed)
{
    if (speed >= 500)
        return 1;
    if (speed >= 50)
        return 4;
    // Slow speeds average more scans: 30 samples/s gives 200 / 30 = 6. The inner max keeps a zero
    // speed from dividing by zero.
    return std::max(1, 200 / std::max(1, speed));
}

KxSerialTimer SerialTimerReload(int speed, int channels, int firmware, bool scopeMode)
{
    KxSerialTimer t;
    // A zero rate would divide by zero; the settings never hold one, a
    // damaged file might.
    long long rate = static_cast<long long>(std::max(1, speed)) * std::max(1, channels);
    const double clock = 11059200.0;
    if (scopeMode && firmware > 5) {
        t.m_nReload = static_cast<int>(std::trunc(65535.0 - clock / (24.0 * static_cast<double>(rate))));
        return t;
    }
    // Without averaging, 1 sample/s on one channel would need 921600 ticks, too many for the 16
    // bits sent; averaging 200 scans brings it to 4608.
    int base = firmware >= 4 ? 8 : 21;
    t.m_nAverage = SerialAveragingFactor(speed);
    if (t.m_nAverage > 1) {
        double ticks = clock / (12.0 * static_cast<double>(rate) * t.m_nAverage);
        t.m_nReload = static_cast<int>(std::trunc(65535.0 - ticks + base));
    } else {
        // Here the tick count is truncated, above it is the reload, so merging the branches can
        // shift the result by one. 1000 samples/s on one channel with firmware 4 gives 65543 - 921
        // = 64622.
        t.m_nReload = static_cast<int>(65535 + base - 11059200LL / (12 * rate));
    }
    return t;
}

int SerialScopeMinimumSpeed(int channels)
{
    int speed = 1;
    while (SerialTimerReload(speed, channels, 6, true).m_nReload < 0)
        ++speed;
    return speed;
}

std::vector<uint8_t> SerialReloadBytes(int reload)
{
    return {kSerialReload, static_cast<uint8_t>(reload & 0xFF), static_cast<uint8_t>((reload >> 8) & 0xFF)};
}

std::vector<uint8_t> SerialStartBytes(int channels, bool onTrigger)
{
    return {onTrigger ? kSerialStartOnTrigger : kSerialStart, static_cast<uint8_t>('0'),
        static_cast<uint8_t>('0' + channels - 1)};
}

int SerialModelFromReply(const uint8_t* reply)
{
    if (reply[0] != 'K' || reply[1] != 'D' || reply[2] != 'Q')
        return -1;
    // The caller must supply four bytes. A raw 2 and the character '2' both give model 2.
    return reply[3] < '0' ? reply[3] : reply[3] - '0';
}

std::string SerialModelString(int model)
{
    static const char* const suffix[] = {"210", "220", "620", "630"};
    std::string s = "KDQ";
    if (model >= 0 && model <= 3)
        s += suffix[model];
    return s;
}

void SerialSetIdentityBytes(KxSerialIdentity& id, uint8_t year, uint8_t batch, uint8_t serial)
{
    id.m_bIdentity = true;
    id.m_nYear = 2000 + year;
    id.m_nBatch = batch;
    // The bias of 100 makes a raw 255 become 355, the first value SerialIdentityPlausible refuses.
    id.m_nSerialNumber = 100 + serial;
}

bool SerialIdentityPlausible(const KxSerialIdentity& id)
{
    // Model 4 is a real model (no channel cap), so only the identity bytes
    // decide; rewriting a model-4 unit as the profile's model would damage it.
    return id.m_bIdentity && id.m_nModel >= 0 && id.m_nModel <= 4 && id.m_nYear < 2200 && id.m_nBatch < 255
        && id.m_nSerialNumber < 355;
}

std::vector<uint8_t> SerialIdentityBytes(int model, int year, int batch, int serial)
{
    return {kSerialWriteIdentity, static_cast<uint8_t>('0' + model), static_cast<uint8_t>(year - 2000),
        static_cast<uint8_t>(batch), static_cast<uint8_t>(serial - 100)};
}

KxOffsetVote SerialVoteOffset(int a, int b, int c)
{
    auto valid = [](int v) { return v != 0 && v != 255; };
    KxOffsetVote vote;
    int chosen = -1;
    if (a == b && b == c) {
        if (valid(a))
            chosen = a;
        else
            vote.m_bMissing = true;
    } else if (valid(a)) {
        // The first copy wins if another is invalid or agrees with it; 120, 125, 125 goes to 125,
        // an offset of 2. Three different valid copies choose nothing, leaving offset 0 without
        // the missing flag.
        if (!valid(b) || !valid(c) || a == b || a == c)
            chosen = a;
        else if (b == c)
            chosen = b;
    } else if (valid(b)) {
        chosen = b;
    } else if (valid(c)) {
        chosen = c;
    }
    if (chosen >= 0)
        vote.m_nOffset = chosen - kSerialOffsetBias;
    return vote;
}

uint8_t SerialOffsetByte(int offset)
{
    // Offsets from -122 to 131 give bytes 1 to 254; -123 would give 0, which the vote treats as
    // invalid.
    return static_cast<uint8_t>(offset + kSerialOffsetBias);
}

int SerialChannelCap(int model)
{
    if (model == 0 || model == 2)
        return 4;
    if (model == 1)
        return 8;
    return 16;
}

int SerialAdjustedSpeed(int channels, bool scopeMode)
{
    int top = scopeMode ? 16000 : 4000;
    if (channels <= 1)
        return top;
    if (channels == 2)
        return top / 2;
    if (channels <= 4)
        return top / 4;
    return top / 8;
}
