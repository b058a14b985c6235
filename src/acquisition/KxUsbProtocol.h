#pragma once
// The USB unit's protocol arithmetic: vendor request codes, channel selection
// codes, gain bits, averaging, the configure value, the read size and the
// session plan a START derives from them. Plain functions, no device.
//
// Threads: any.

#include <cstdint>
#include <string>
#include <vector>

enum KxUsbRequest : uint8_t {
    kUsbReqDownload = 0x47, // IN, value 0x10, index = 64-byte blocks
    kUsbReqIdentity = 0x48, // IN, value 0x0BF0, 8 bytes: the identity block
    kUsbReqWriteIdentity = 0x49, // OUT, ((year-2000) << 8) + firmware, (serial << 8) + batch
    kUsbReqStart = 0x4A, // OUT, value 0x15, index 1
    kUsbReqChannels = 0x4B, // IN, codes of enabled channels 2,1 / 4,3
    kUsbReqConfigure = 0x4D, // IN, 100000 / rate - n + 1, n (+0x100 start flag)
    kUsbReqGain = 0x4E, // OUT, 0, gain bits of channels 1 and 2
    kUsbReqStop = 0x4F, // OUT, value 0x07FF
    kUsbReqStimulator = 0x50 // OUT, stimulator parameters
};
enum {
    kUsbIdentityValue = 0x0BF0,
    kUsbStartValue = 0x15,
    kUsbStopValue = 0x07FF,
    kUsbStartFlag = 0x100,
    kUsbClock = 100000, // the unit's converter clock: scans at most this fast
    kUsbMaxChannels = 4, // channels the configure request can name
    kUsbSlots = 8 // input-mode words in the live buffer header
};
enum { kUsbModelNone = -1, kUsbModel650 = 3, kUsbModel310 = 4 };

// The unit's ids, configuration values in the profile ("Hardware" section:
// "UsbVendorId", "UsbProductKDQ650", "UsbProductKDQ310"; defaults below).
struct KxUsbIds {
    enum : uint16_t { kDefaultVendor = 0x1209, kDefault650 = 0x0001, kDefault310 = 0x0002 };
    uint16_t m_nVendor = kDefaultVendor;
    uint16_t m_nProduct650 = kDefault650;
    uint16_t m_nProduct310 = kDefault310;
};
KxUsbIds KxUsbIdsFromProfile();
// Model for a product id: 3 KDQ650, 4 KDQ310, -1 otherwise.
int UsbModelOfProduct(const KxUsbIds& ids, uint16_t product);
const char* UsbModelString(int model); // "KDQ650", "KDQ310", "None"

// Selection code of channel (1-based, 1..8) for model 3 or 4; 0 outside.
uint8_t UsbChannelCode(int model, int channel);
// Gain bits of request 0x4E from the input modes of channels 1 and 2.
int UsbGainBits(int mode1, int mode2);
// Averaging factor m for a speed: 1000 / speed below 1000, else 1.
int UsbAverage(int speed);
// Configure value of request 0x4D for a unit rate and n channels; <= 0 when
// the unit cannot scan that fast.
long long UsbConfigureValue(long long rate, int channels);
// Bytes per bulk read: 128 x words per scan x m x speed / 1000, at least one scan.
int UsbReadSize(int wordsPerScan, int average, int speed);
// The identity fields are plausible (else the profile's copy is used).
bool UsbIdentityPlausible(int model, int year, int batch, int serial);

// What a START derives from the session values (Part of the start preparation).
struct KxUsbPlan {
    int m_nAverage = 1; // m
    int m_nRate = 0; // m x speed, scans per second at the unit
    std::vector<int> m_anEnabled; // 0-based channels with a non-zero input mode, in order
    bool m_bStartFlag = false; // marker word in every scan
    int m_nWordsPerScan = 0;
    long long m_nConfigureValue = 0;
    int m_nReadSize = 0; // bytes per bulk read
    uint16_t m_nChannelsValue = 0; // 0x4B value and index
    uint16_t m_nChannelsIndex = 0;
    uint16_t m_nConfigureIndex = 0; // 0x4D index
};
// modes: the input modes of the session's channels in order.
KxUsbPlan UsbMakePlan(int model, int speed, const std::vector<int>& modes, bool startFlag);
// Why a plan cannot be recorded, as the message START shows; "" when it can.
std::string UsbPlanProblem(const KxUsbPlan& plan, int speed);
