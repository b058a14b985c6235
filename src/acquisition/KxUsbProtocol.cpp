/*
 * Turns the session's speed and input modes into the numbers the USB requests carry. UsbMakePlan
 * does the arithmetic without refusing anything, even for a setup the unit cannot record;
 * UsbPlanProblem then looks at the finished plan and words the reason. A plan should therefore
 * pass UsbPlanProblem before its values are sent.
 */
#include "acquisition/KxUsbProtocol.h"

#include "acquisition/KxHardwareProfile.h"
#include "base/KxCLocale.h"

#include <algorithm>

namespace {
const uint8_t kCodes650[8] = {0x97, 0xD7, 0xA7, 0xE7, 0x97, 0xD7, 0xA7, 0xE7};
const uint8_t kCodes310[8] = {0x87, 0xC7, 0x97, 0xD7, 0xA7, 0xE7, 0xB7, 0xF7};

uint16_t ProfileId(const char* key, uint16_t def)
{
    int v = HardwareProfileInt(key, def);
    // A profile value of 0, below 0 or above 0xFFFF does not fit a product id, so the default is
    // used instead.
    return v > 0 && v <= 0xFFFF ? static_cast<uint16_t>(v) : def;
}
} // namespace

KxUsbIds KxUsbIdsFromProfile()
{
    KxUsbIds ids;
    ids.m_nVendor = ProfileId("UsbVendorId", KxUsbIds::kDefaultVendor);
    ids.m_nProduct650 = ProfileId("UsbProductKDQ650", KxUsbIds::kDefault650);
    ids.m_nProduct310 = ProfileId("UsbProductKDQ310", KxUsbIds::kDefault310);
    return ids;
}

int UsbModelOfProduct(const KxUsbIds& ids, uint16_t product)
{
    if (product == ids.m_nProduct650)
        return kUsbModel650;
    if (product == ids.m_nProduct310)
        return kUsbModel310;
    return kUsbModelNone;
}

const char* UsbModelString(int model)
{
    return model == kUsbModel650 ? "KDQ650" : model == kUsbModel310 ? "KDQ310" : "None";
}

uint8_t UsbChannelCode(int model, int channel)
{
    if (channel < 1 || channel > 8)
        return 0;
    if (model == kUsbModel650)
        return kCodes650[channel - 1];
    if (model == kUsbModel310)
        return kCodes310[channel - 1];
    return 0;
}

int UsbGainBits(int mode1, int mode2)
{
    // Channel 1 takes bits 0-1 and channel 2 bits 2-3, with the same codes shifted by two; modes
    // other than 1, 3 and 4 add nothing. Modes 1 and 4 give 3 + 8 = 0x0B.
    int bits = mode1 == 1 ? 3 : mode1 == 3 ? 1 : mode1 == 4 ? 2 : 0;
    bits += mode2 == 1 ? 0x0C : mode2 == 3 ? 0x04 : mode2 == 4 ? 0x08 : 0;
    return bits;
}

int UsbAverage(int speed)
{
    // The division drops the remainder, so speed 300 gives 3 and a unit rate of 900, not 1000. A
    // speed below 1 gives 1.
    return speed >= 1 && speed < 1000 ? 1000 / speed : 1;
}

long long UsbConfigureValue(long long rate, int channels)
{
    if (rate <= 0)
        return 0;
    // At 1000 scans/s with 4 channels this is 100 - 4 + 1 = 97; at 50000 it is 2 - 4 + 1 = -1,
    // which UsbPlanProblem refuses.
    return kUsbClock / rate - channels + 1;
}

int UsbReadSize(int wordsPerScan, int average, int speed)
{
    // Computed in 64 bits so that the product cannot overflow before the division. With 5 words,
    // average 10 and speed 100 it is 640 bytes; at very low speeds the floor of 2 bytes per word
    // keeps one whole scan.
    long long bytes = 128LL * wordsPerScan * average * speed / 1000;
    return static_cast<int>(std::max<long long>(bytes, 2LL * wordsPerScan));
}

bool UsbIdentityPlausible(int model, int year, int batch, int serial)
{
    return model < 4 && year < 2200 && batch < 255 && serial < 255;
}

KxUsbPlan UsbMakePlan(int model, int speed, const std::vector<int>& modes, bool startFlag)
{
    KxUsbPlan plan;
    plan.m_nAverage = UsbAverage(speed);
    plan.m_nRate = plan.m_nAverage * std::max(1, speed);
    for (size_t c = 0; c < modes.size(); ++c)
        if (modes[c] != 0)
            plan.m_anEnabled.push_back(static_cast<int>(c));
    const int n = static_cast<int>(plan.m_anEnabled.size());
    plan.m_bStartFlag = startFlag;
    plan.m_nWordsPerScan = n + (startFlag ? 1 : 0);
    plan.m_nConfigureValue = UsbConfigureValue(plan.m_nRate, n);
    plan.m_nReadSize = UsbReadSize(std::max(1, plan.m_nWordsPerScan), plan.m_nAverage, std::max(1, speed));
    uint8_t codes[4] = {};
    // Only the first four channels get a code, but n still counts them all, so UsbPlanProblem can
    // see that there are too many.
    for (int k = 0; k < n && k < 4; ++k)
        codes[k] = UsbChannelCode(model, plan.m_anEnabled[static_cast<size_t>(k)] + 1);
    // The earlier channel of each pair goes in the low byte: channels 1 and 2 of model 650 give
    // 0xD797.
    plan.m_nChannelsValue = static_cast<uint16_t>((codes[1] << 8) + codes[0]);
    plan.m_nChannelsIndex = static_cast<uint16_t>((codes[3] << 8) + codes[2]);
    plan.m_nConfigureIndex = static_cast<uint16_t>(n + (startFlag ? kUsbStartFlag : 0));
    return plan;
}

std::string UsbPlanProblem(const KxUsbPlan& plan, int speed)
{
    const int n = static_cast<int>(plan.m_anEnabled.size());
    // Must come first, because the last message divides by n.
    if (n == 0)
        return " No channel is switched on for recording\n Set a channel's Mode on the Channels page";
    if (n > kUsbMaxChannels)
        return KxFormat(" The Ostrand USB unit records at most %d channels at a time, %d are switched on\n"
                        " Switch channels off on the Channels page",
            static_cast<int>(kUsbMaxChannels), n);
    for (int c : plan.m_anEnabled)
        if (c >= kUsbSlots)
            return KxFormat(" The Ostrand USB unit has inputs 1 to %d only; channel %d is switched on\n"
                            " Switch it off on the Channels page",
                static_cast<int>(kUsbSlots), c + 1);
    // The limit named is clock / n: 4 channels at 25000 give 4 - 4 + 1 = 1 and pass, while 26000
    // gives 0.
    if (plan.m_nConfigureValue <= 0)
        return KxFormat(" The Ostrand USB unit cannot sample %d channels at %d samples/s\n"
                        " With %d channels it samples at most %d samples/s; lower the Sampling Speed",
            n, speed, n, static_cast<int>(kUsbClock) / n);
    return std::string();
}
