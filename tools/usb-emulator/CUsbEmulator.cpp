/*
 * Emulates a USB acquisition unit in memory, so a program can drive it through the transport
 * interface without hardware. Option text is parsed into a configuration, which sets the identity,
 * the test signal, the pace and the planned faults. Control requests go through VendorRequest to
 * HandleIn or HandleOut and must come in order: channel list, configure, start. BulkRead then
 * makes up the stream from a running byte position and the time since the start. One mutex guards
 * the shared state, and the private helpers expect it to be held already. Control requests and
 * writes end in Record, whether accepted or refused.
 */
#include "CUsbEmulator.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
using Clock = std::chrono::steady_clock;

// Download, identity, channels and configure are answered by HandleIn, the rest by HandleOut. A
// request sent in the wrong direction reaches the default case there and stalls.
enum {
    kReqDownload = 0x47,
    kReqIdentity = 0x48,
    kReqWriteIdentity = 0x49,
    kReqStart = 0x4A,
    kReqChannels = 0x4B,
    kReqConfigure = 0x4D,
    kReqGain = 0x4E,
    kReqStop = 0x4F,
    kReqStimulator = 0x50
};
// kMaxScanChannels matches the four code bytes that a channel-list request can carry in its value
// and index words.
enum { kClock = 100000, kMaxScanChannels = 4, kBlock = 64 };

// Selection codes of inputs 1..8, by model.
const uint8_t kCodes650[4] = {0x97, 0xD7, 0xA7, 0xE7};
// Position in the table gives the input number, so the same code can mean different inputs: 0x97
// is input 1 in the four-entry table but input 3 here.
const uint8_t kCodes310[8] = {0x87, 0xC7, 0x97, 0xD7, 0xA7, 0xE7, 0xB7, 0xF7};

std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char* const digits = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Base 0 lets strtoll take decimal, 0x hex and leading-zero octal, so "010" is 8. Trailing text is
// refused, and a number too large for long long is clamped by strtoll and then fails the range
// check for the limits used here. The output is written only on success.
bool ParseLong(const std::string& text, long long lo, long long hi, long long& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (!end || *end || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

bool ParseDouble(const std::string& text, double lo, double hi, double& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // The range test is written as a negated "inside" check so that NaN, which compares false with
    // everything, is refused too.
    if (!end || *end || !(v >= lo && v <= hi))
        return false;
    out = v;
    return true;
}
} // namespace

const char* KxUsbEmulatorOptionsHelp()
{
    return "model=650|310, index=N, vid=0xVVVV, pid650=0xPPPP, pid310=0xPPPP,\n"
           "identity=FIRMWARE:YEAR:BATCH:SERIAL, damaged-identity, no-identity, refuse-configure,\n"
           "signal=ramp|constant|sine|square, pace=F (0: as fast as read),\n"
           "trigger-at=SCAN, trigger-width=SCANS, short-read-at=N, read-error-at=N,\n"
           "unplug-at=SECONDS, unplug-at-scan=SCAN, log=FILE";
}

// Handles one item and changes the configuration only once its value has been accepted; on failure
// the reason names the key.
bool KxParseUsbEmulatorItem(const std::string& item, KxUsbEmulatorConfig& c, std::string& why)
{
    // Only the first '=' splits the item, so a log file name may itself contain one. Without any
    // '=' the whole item is the key and the value is empty.
    const size_t eq = item.find('=');
    const std::string key = item.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
    long long n = 0;
    double d = 0.0;
    auto bad = [&](const char* what) {
        why = key + " takes " + what;
        return false;
    };
    if (key == "default")
        return true;
    if (key == "model") {
        if (value == "650" || value == "KDQ650" || value == "3")
            c.m_nModel = 3;
        else if (value == "310" || value == "KDQ310" || value == "4")
            c.m_nModel = 4;
        else
            return bad("650 or 310");
    } else if (key == "index") {
        if (!ParseLong(value, 0, 14, n))
            return bad("0..14");
        c.m_nIndex = static_cast<int>(n);
    } else if (key == "vid" || key == "pid650" || key == "pid310") {
        if (!ParseLong(value, 0, 0xFFFF, n))
            return bad("a 16-bit id");
        uint16_t id = static_cast<uint16_t>(n);
        (key == "vid" ? c.m_nVendorId : key == "pid650" ? c.m_nProductId650 : c.m_nProductId310) = id;
    } else if (key == "identity") {
        long long f = 0, y = 0, b = 0, s = 0;
        std::vector<std::string> parts;
        size_t start = 0;
        // Runs one step past the last character so that the final part is pushed as well:
        // "7:2024:3:42" gives four parts. All four are parsed before any is stored, so a bad one
        // leaves the identity settings as they were.
        for (size_t p = 0; p <= value.size(); ++p)
            if (p == value.size() || value[p] == ':') {
                parts.push_back(value.substr(start, p - start));
                start = p + 1;
            }
        if (parts.size() != 4 || !ParseLong(parts[0], 0, 255, f) || !ParseLong(parts[1], 2000, 2255, y)
            || !ParseLong(parts[2], 0, 255, b) || !ParseLong(parts[3], 0, 255, s))
            return bad("FIRMWARE:YEAR:BATCH:SERIAL (bytes; year 2000..2255)");
        c.m_nFirmware = static_cast<int>(f);
        c.m_nYear = static_cast<int>(y);
        c.m_nBatch = static_cast<int>(b);
        c.m_nSerial = static_cast<int>(s);
    } else if (key == "damaged-identity") {
        c.m_bDamagedIdentity = true;
    } else if (key == "no-identity") {
        c.m_bIdentityFails = true;
    } else if (key == "refuse-configure") {
        c.m_bRefuseConfigure = true;
    } else if (key == "signal") {
        if (value == "ramp")
            c.m_eSignal = KxUsbEmulatorConfig::Signal::Ramp;
        else if (value == "constant")
            c.m_eSignal = KxUsbEmulatorConfig::Signal::Constant;
        else if (value == "sine")
            c.m_eSignal = KxUsbEmulatorConfig::Signal::Sine;
        else if (value == "square")
            c.m_eSignal = KxUsbEmulatorConfig::Signal::Square;
        else
            return bad("ramp, constant, sine or square");
    } else if (key == "pace") {
        if (!ParseDouble(value, 0.0, 1000.0, d))
            return bad("0..1000");
        c.m_dPace = d;
    } else if (key == "trigger-at" || key == "unplug-at-scan") {
        // The upper limit leaves headroom in 64 bits, so adding the trigger width to the first
        // trigger scan in WordAt cannot overflow.
        if (!ParseLong(value, 0, INT64_MAX / 4, n))
            return bad("a scan number");
        (key == "trigger-at" ? c.m_nTriggerAtScan : c.m_nUnplugAtScan) = n;
    } else if (key == "trigger-width") {
        if (!ParseLong(value, 1, 100000000, n))
            return bad("1.. scans");
        c.m_nTriggerWidth = static_cast<int>(n);
    } else if (key == "short-read-at" || key == "read-error-at") {
        if (!ParseLong(value, 1, 1000000000, n))
            return bad("a read number from 1");
        (key == "short-read-at" ? c.m_nShortReadAt : c.m_nReadErrorAt) = static_cast<int>(n);
    } else if (key == "unplug-at") {
        if (!ParseDouble(value, 0.0, 1e6, d))
            return bad("seconds");
        c.m_dUnplugAtSeconds = d;
    } else if (key == "log") {
        if (value.empty())
            return bad("a file name");
        c.m_strLogFile = value;
    } else {
        why = "unknown emulator option " + key;
        return false;
    }
    return true;
}

// Splits at commas, with the end of the string acting as a last comma. Empty items are skipped, so
// "" keeps the defaults. Items before a bad one have already been applied when this returns false,
// and a later item overrides an earlier one with the same key.
bool KxParseUsbEmulatorOptions(const std::string& list, KxUsbEmulatorConfig& config, std::string& why)
{
    size_t start = 0;
    for (size_t p = 0; p <= list.size(); ++p) {
        if (p < list.size() && list[p] != ',')
            continue;
        std::string item = list.substr(start, p - start);
        start = p + 1;
        if (!item.empty() && !KxParseUsbEmulatorItem(item, config, why))
            return false;
    }
    return true;
}

CUsbEmulator::CUsbEmulator(const KxUsbEmulatorConfig& config)
    : m_config(config)
    , m_created(Clock::now())
{
    const uint16_t product = m_config.m_nModel == 4 ? m_config.m_nProductId310 : m_config.m_nProductId650;
    // Layout of the block: three letters, low byte of the product id, firmware, years since 2000,
    // batch, serial. The year 2024 is stored as 24. Bytes 4 to 7 can be replaced later by the
    // write-identity request.
    m_identity[0] = 'K';
    m_identity[1] = 'D';
    m_identity[2] = 'Q';
    m_identity[3] = static_cast<uint8_t>(product & 0xFF);
    m_identity[4] = static_cast<uint8_t>(m_config.m_nFirmware);
    m_identity[5] = static_cast<uint8_t>(m_config.m_bDamagedIdentity ? 250 : m_config.m_nYear - 2000);
    m_identity[6] = static_cast<uint8_t>(m_config.m_bDamagedIdentity ? 255 : m_config.m_nBatch);
    m_identity[7] = static_cast<uint8_t>(m_config.m_nSerial);
    // If the file cannot be opened the pointer stays null, and entries are then kept in memory
    // only.
    if (!m_config.m_strLogFile.empty())
        m_pLog = std::fopen(m_config.m_strLogFile.c_str(), "a");
}

CUsbEmulator::~CUsbEmulator()
{
    if (m_pLog)
        std::fclose(m_pLog);
}

// Depends on nothing but its arguments, so a test can compute the expected sample for any scan.
// Ramp example: input 2 at scan 3 gives 2 * 8192 + 3 * 2 = 16390.
uint16_t CUsbEmulator::SignalValue(KxUsbEmulatorConfig::Signal signal, int input, int64_t scan)
{
    switch (signal) {
    case KxUsbEmulatorConfig::Signal::Ramp:
        // A different start and slope per input, wrapping at 16 bits.
        return static_cast<uint16_t>((input * 8192 + scan * input) & 0xFFFF);
    case KxUsbEmulatorConfig::Signal::Constant:
        return static_cast<uint16_t>(1000 * input + 1000);
    // Reducing the scan modulo 1000 keeps the sine argument small in long streams and leaves no
    // jump, because each input completes a whole number of cycles in 1000 scans. Input 1 peaks at
    // scan 250 with 52768.
    case KxUsbEmulatorConfig::Signal::Sine:
        // input cycles per 1000 scans, 0.3 of full scale around the middle.
        return static_cast<uint16_t>(32768.0
            + 20000.0
                * std::sin(2.0 * 3.14159265358979323846 * static_cast<double>(scan % 1000) * input / 1000.0));
    case KxUsbEmulatorConfig::Signal::Square:
        // The level changes every 500 scans: scans 0 to 499 are low, 500 to 999 high. Adding the
        // input number makes the channels distinguishable.
        return (scan / 500) % 2 ? static_cast<uint16_t>(40000 + input) : static_cast<uint16_t>(25000 + input);
    }
    return 0;
}

// The timed unplug has no timer behind it; it takes effect when some call asks here, and only
// while streaming. Once set, the flag stays until Plug clears it, which is why it is mutable in a
// const method.
bool CUsbEmulator::Plugged() const
{
    if (!m_bUnplugged && m_bStreaming && m_config.m_dUnplugAtSeconds >= 0.0
        && std::chrono::duration<double>(Clock::now() - m_started).count() >= m_config.m_dUnplugAtSeconds)
        m_bUnplugged = true;
    return !m_bUnplugged;
}

// Stamps the entry, so callers leave the time unset. The file is flushed after each line so that
// it is complete up to the last exchange even if the program then dies.
void CUsbEmulator::Record(LogEntry entry)
{
    entry.m_dSeconds = std::chrono::duration<double>(Clock::now() - m_created).count();
    if (m_pLog) {
        std::fprintf(m_pLog, "%s\n", FormatEntry(entry).c_str());
        std::fflush(m_pLog);
    }
    m_log.push_back(std::move(entry));
}

// Uses only its argument and takes no lock, so both Record, which runs under the mutex, and
// LogText, which does not hold it, can call it.
std::string CUsbEmulator::FormatEntry(const LogEntry& e)
{
    char head[160];
    const char* result = e.m_bOk ? "ok" : "failed";
    switch (e.m_eKind) {
    case LogEntry::Kind::VendorIn:
    case LogEntry::Kind::VendorOut:
        std::snprintf(head, sizeof head, "%.3f %s 0x%02X value=0x%04X index=0x%04X length=%u %s",
            e.m_dSeconds, e.m_eKind == LogEntry::Kind::VendorIn ? "vendor-in" : "vendor-out", e.m_nRequest,
            e.m_nValue, e.m_nIndex, e.m_nLength, result);
        break;
    case LogEntry::Kind::DeviceWrite:
    case LogEntry::Kind::PipeWrite:
        std::snprintf(head, sizeof head, "%.3f %s bytes=%zu %s", e.m_dSeconds,
            e.m_eKind == LogEntry::Kind::DeviceWrite ? "device-write" : "pipe-write", e.m_data.size(),
            result);
        break;
    }
    // The data goes into a growing string rather than the fixed buffer, so a long write is logged
    // in full.
    std::string line = head;
    if (!e.m_data.empty())
        line += " data=" + Hex(e.m_data);
    return line;
}

bool CUsbEmulator::Open(int index, uint8_t descriptor[kDescriptorBytes])
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strLastDevice = "emulated unit " + std::to_string(index);
    // Tested before the index, so while the unit is open any index is answered with Busy.
    if (m_bOpen) {
        // One program at a time: a second open of an open unit is refused.
        m_eLastError = KxUsbError::Busy;
        m_nLastErrorCode = EBUSY;
        return false;
    }
    if (index != m_config.m_nIndex || !Plugged()) {
        m_eLastError = KxUsbError::NotFound;
        m_nLastErrorCode = ENOENT;
        return false;
    }
    const uint16_t product = m_config.m_nModel == 4 ? m_config.m_nProductId310 : m_config.m_nProductId650;
    // A standard device descriptor: USB 2.0, vendor class, 64-byte control pipe.
    const uint8_t d[kDescriptorBytes] = {18, 1, 0x00, 0x02, 0xFF, 0x00, 0x00, 64,
        static_cast<uint8_t>(m_config.m_nVendorId & 0xFF), static_cast<uint8_t>(m_config.m_nVendorId >> 8),
        static_cast<uint8_t>(product & 0xFF), static_cast<uint8_t>(product >> 8), 0x00, 0x01, 1, 2, 3, 1};
    // The caller's array is filled only on success. Ids are stored low byte first: vendor 0x1209
    // becomes 0x09, 0x12.
    std::memcpy(descriptor, d, kDescriptorBytes);
    m_bOpen = true;
    m_eLastError = KxUsbError::None;
    return true;
}

// The output pipe needs an open unit first, and PipeWrite refuses data until this has succeeded.
bool CUsbEmulator::OpenPipe()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bOpen || !Plugged()) {
        m_eLastError = KxUsbError::NoDevice;
        return false;
    }
    m_bPipeOpen = true;
    return true;
}

// Returns whether the unit was open. Stream state and configuration are left alone; a stop request
// or Plug ends a running stream.
bool CUsbEmulator::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    bool was = m_bOpen;
    m_bOpen = false;
    m_bPipeOpen = false;
    return was;
}

bool CUsbEmulator::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bOpen;
}

bool CUsbEmulator::IsPipeOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bPipeOpen;
}

// Returns the input number counted from 1, or 0 for a code that the configured model does not
// have.
int CUsbEmulator::InputOfCode(uint8_t code) const
{
    const uint8_t* codes = m_config.m_nModel == 4 ? kCodes310 : kCodes650;
    const int count = m_config.m_nModel == 4 ? 8 : 4;
    for (int i = 0; i < count; ++i)
        if (codes[i] == code)
            return i + 1;
    return 0;
}

// Checks the unit's state, then the data stage, then hands over to the handler for the direction.
// Whatever the outcome, the request is logged once.
bool CUsbEmulator::VendorRequest(
    uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint8_t* data, uint16_t length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    LogEntry entry;
    entry.m_eKind = type == kRequestIn ? LogEntry::Kind::VendorIn : LogEntry::Kind::VendorOut;
    entry.m_nRequest = request;
    entry.m_nValue = value;
    entry.m_nIndex = index;
    entry.m_nLength = length;
    bool ok = false;
    if (!m_bOpen || !Plugged()) {
        // Callers can tell a unit that was never opened (Other) from one that has gone away
        // (NoDevice), although the code is ENODEV for both.
        m_eLastError = m_bOpen ? KxUsbError::NoDevice : KxUsbError::Other;
        m_nLastErrorCode = ENODEV;
    } else if (length > kDataStage || (length > 0 && !data)) {
        m_eLastError = KxUsbError::Other;
        m_nLastErrorCode = EINVAL;
    } else {
        if (type == kRequestIn) {
            // Cleared first because most IN handlers only accept or refuse; an accepted request
            // without an answer of its own returns zeros.
            std::memset(data, 0, length);
            ok = HandleIn(request, value, index, data, length);
            if (ok)
                entry.m_data.assign(data, data + length);
        } else if (type == kRequestOut) {
            ok = HandleOut(request, value, index);
        }
        // A request the unit does not take stalls the control pipe.
        m_eLastError = ok ? KxUsbError::None : KxUsbError::Pipe;
        m_nLastErrorCode = ok ? 0 : EPIPE;
    }
    entry.m_bOk = ok;
    Record(std::move(entry));
    return ok;
}

bool CUsbEmulator::HandleIn(uint8_t request, uint16_t value, uint16_t index, uint8_t* data, uint16_t length)
{
    switch (request) {
    case kReqIdentity:
        // The length must be exactly 8, which also guarantees room for the copy below.
        if (value != 0x0BF0 || index != 0 || length != 8 || m_config.m_bIdentityFails)
            return false;
        std::memcpy(data, m_identity, 8);
        return true;
    case kReqChannels: {
        // Four codes are packed low byte first, and 0 ends the list. On the four-input model,
        // value 0xD797 with index 0x00A7 gives 0x97, 0xD7, 0xA7, 0: inputs 1, 2, 3. The same input
        // may appear twice.
        const uint8_t codes[4] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(index & 0xFF), static_cast<uint8_t>(index >> 8)};
        std::vector<int> inputs;
        bool ended = false;
        for (uint8_t code : codes) {
            if (code == 0) {
                ended = true;
                continue;
            }
            int input = InputOfCode(code);
            if (ended || input == 0)
                return false; // a gap in the list or a code this model lacks
            inputs.push_back(input);
        }
        if (inputs.empty() || m_bStreaming)
            return false;
        m_channelInputs = inputs;
        // A new list voids the earlier configuration, so a start is refused until configure is
        // accepted again. This keeps the configured count equal to the list length.
        m_nConfigured = 0;
        return true;
    }
    // The low byte of index is the channel count, which must match the current list, and bit 8
    // asks for the marker word. Value 97 with index 0x104 means 4 channels plus marker at 100000 /
    // (97 + 4 - 1) = 1000 scans per second; the division drops any fraction.
    case kReqConfigure: {
        const int n = index & 0xFF;
        const bool marker = (index & 0x100) != 0;
        if ((index & ~0x1FF) != 0 || n < 1 || n > kMaxScanChannels
            || n != static_cast<int>(m_channelInputs.size()) || value < 1 || m_bStreaming
            || m_config.m_bRefuseConfigure)
            return false;
        // One scan every (value + n - 1) ticks of the 100 kHz converter clock.
        m_nRate = kClock / (value + n - 1);
        m_nConfigured = n;
        m_bMarker = marker;
        return true;
    }
    case kReqDownload:
        if (value != 0x10 || index < 1 || m_bStreaming)
            return false;
        // Sets how many 64-byte blocks BulkWrite will take and discards an earlier download.
        m_nDownloadBlocks = index;
        m_commandFile.clear();
        return true;
    default:
        return false;
    }
}

bool CUsbEmulator::HandleOut(uint8_t request, uint16_t value, uint16_t index)
{
    switch (request) {
    case kReqStart:
        if (value != 0x15 || index != 1 || m_nConfigured == 0 || m_bStreaming)
            return false;
        // A start resets position, read count and clock together, so the signal begins at scan 0
        // and pacing counts from now. The trigger is also taken afresh from the configuration,
        // which drops a FireTrigger made before the start.
        m_bStreaming = true;
        m_started = Clock::now();
        m_nBytePos = 0;
        m_nReads = 0;
        m_nWordsPerScan = m_nConfigured + (m_bMarker ? 1 : 0);
        m_nTriggerFrom = m_config.m_nTriggerAtScan;
        m_wake.notify_all();
        return true;
    case kReqStop:
        if (value != 0x07FF || index != 0)
            return false;
        // Accepted when nothing is running as well. Position and configuration survive, so
        // ScansStreamed still answers and another start can follow directly.
        m_bStreaming = false;
        m_wake.notify_all();
        return true;
    case kReqGain:
        if (value != 0 || index > 0x0F)
            return false;
        m_nGain = index;
        return true;
    case kReqStimulator:
        m_nStimValue = value;
        m_nStimIndex = index;
        return true;
    case kReqWriteIdentity:
        // Value 0x1807 with index 0x2A03 stores firmware 7, year byte 24, batch 3 and serial 42.
        // The first four bytes cannot be changed this way.
        m_identity[4] = static_cast<uint8_t>(value & 0xFF);
        m_identity[5] = static_cast<uint8_t>(value >> 8);
        m_identity[6] = static_cast<uint8_t>(index & 0xFF);
        m_identity[7] = static_cast<uint8_t>(index >> 8);
        return true;
    default:
        return false;
    }
}

// Counts whole scans the unit would have produced by now: 0.25 s at 1000 scans per second and pace
// 2 gives 500.
int64_t CUsbEmulator::ScansDue() const
{
    if (m_config.m_dPace <= 0.0)
        return INT64_MAX / 4;
    double seconds = std::chrono::duration<double>(Clock::now() - m_started).count();
    return static_cast<int64_t>(seconds * m_nRate * m_config.m_dPace);
}

// Maps a word number in the stream to its content. With 2 channels and a marker a scan has 3
// words, so word 7 is slot 1 of scan 2. The marker, if configured, is the slot after the channels.
uint16_t CUsbEmulator::WordAt(int64_t word) const
{
    const int64_t scan = word / m_nWordsPerScan;
    const int slot = static_cast<int>(word % m_nWordsPerScan);
    if (slot < static_cast<int>(m_channelInputs.size()))
        return SignalValue(m_config.m_eSignal, m_channelInputs[static_cast<size_t>(slot)], scan);
    // The trigger window excludes its end: from scan 200 with width 100 it covers 200 to 299. The
    // marker then reads 0xF7FF instead of 0x07FF.
    bool high
        = m_nTriggerFrom >= 0 && scan >= m_nTriggerFrom && scan < m_nTriggerFrom + m_config.m_nTriggerWidth;
    return static_cast<uint16_t>(kMarkerIdle | (high ? kMarkerTrigger : 0));
}

// Waits until all wanted bytes are due or the timeout passes, then makes them up from the stream
// position. Returns the byte count, which may be 0, or -1 on failure; a partial count comes with
// the Timeout error set.
int CUsbEmulator::BulkRead(uint8_t* buffer, int n, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    auto fail = [this](KxUsbError error, int code) {
        m_eLastError = error;
        m_nLastErrorCode = code;
        return -1;
    };
    if (!m_bOpen)
        return fail(KxUsbError::Other, EBADF);
    if (!Plugged())
        return fail(KxUsbError::NoDevice, ENODEV);
    if (n <= 0)
        return 0;
    // Counted only for an open, plugged unit and a positive size. The fault settings refer to this
    // number, and their default of -1 never matches it.
    ++m_nReads;
    if (m_nReads == m_config.m_nReadErrorAt)
        return fail(KxUsbError::Other, EIO);
    int want = n;
    // A short read waits for and returns only half: 512 asked gives 256, reported as a timeout
    // below.
    if (m_nReads == m_config.m_nShortReadAt)
        want = std::max(1, n / 2);
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    const int64_t bytesPerScan = 2LL * std::max(1, m_nWordsPerScan);
    int64_t available = 0;
    for (;;) {
        // Checked on each pass because the wait releases the mutex, so Unplug or Plug may have run
        // meanwhile.
        if (!Plugged())
            return fail(KxUsbError::NoDevice, ENODEV);
        if (!m_bStreaming)
            available = 0;
        else if (m_config.m_dPace <= 0.0)
            available = want; // as fast as it is read
        else
            available = ScansDue() * bytesPerScan - m_nBytePos;
        if (m_bStreaming && m_config.m_nUnplugAtScan >= 0) {
            // The cable comes out at that scan: a read that reaches it fails.
            const int64_t end = m_config.m_nUnplugAtScan * bytesPerScan;
            // Compares the wanted bytes, not those already due, so a read that would cross the
            // limit fails at once and delivers nothing. A read ending exactly on the limit still
            // succeeds.
            if (m_nBytePos + want > end) {
                m_bUnplugged = true;
                return fail(KxUsbError::NoDevice, ENODEV);
            }
        }
        if (available >= want || Clock::now() >= deadline)
            break;
        // Sleep until the bytes are due (or a little, to notice an unplug).
        auto wake = Clock::now() + std::chrono::milliseconds(5);
        if (m_bStreaming && m_nRate > 0 && m_config.m_dPace > 0.0) {
            // Works out when the last wanted byte falls due: 8000 bytes at 8 per scan and 1000
            // scans per second are due 1 s after the start.
            const double scans = static_cast<double>(m_nBytePos + want) / static_cast<double>(bytesPerScan);
            auto due = m_started
                + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(scans / (m_nRate * m_config.m_dPace)));
            // ScansDue counts whole scans, so a read ending inside a scan can still lack bytes
            // after its computed time; the 200 microsecond minimum keeps that case from spinning.
            // The 50 ms cap below lets a timed unplug be noticed during long waits.
            wake = std::max(due, Clock::now() + std::chrono::microseconds(200));
            wake = std::min(wake, Clock::now() + std::chrono::milliseconds(50));
        }
        // Never sleeps past the deadline. Start, stop and Unplug signal the condition to end the
        // wait early.
        m_wake.wait_until(lock, std::min(wake, deadline));
    }
    const int got = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(available, want)));
    // A read may begin or end in the middle of a word, so the position is kept in bytes. From
    // position 3, two bytes are the high byte of word 1 and the low byte of word 2.
    for (int i = 0; i < got;) {
        const uint16_t word = WordAt(m_nBytePos / 2);
        if (m_nBytePos % 2 == 0 && i + 1 < got) {
            buffer[i++] = static_cast<uint8_t>(word & 0xFF);
            buffer[i++] = static_cast<uint8_t>(word >> 8);
            m_nBytePos += 2;
        } else {
            buffer[i++] = static_cast<uint8_t>(m_nBytePos % 2 ? word >> 8 : word & 0xFF);
            ++m_nBytePos;
        }
    }
    m_eLastError = got < n ? KxUsbError::Timeout : KxUsbError::None;
    m_nLastErrorCode = got < n ? ETIMEDOUT : 0;
    return got;
}

// After a download request for 2 blocks this accepts two writes of exactly 64 bytes and refuses a
// third. Before any such request the limit is 0, so everything is refused.
int CUsbEmulator::BulkWrite(const uint8_t* buffer, int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    LogEntry entry;
    entry.m_eKind = LogEntry::Kind::DeviceWrite;
    // A negative size is logged as an empty write instead of forming an invalid range.
    entry.m_data.assign(buffer, buffer + std::max(0, n));
    // The device takes 64-byte blocks of a command file it was told about.
    bool ok = m_bOpen && Plugged() && n == kBlock
        && static_cast<int>(m_commandFile.size()) < m_nDownloadBlocks * kBlock;
    if (ok)
        m_commandFile.insert(m_commandFile.end(), buffer, buffer + n);
    entry.m_bOk = ok;
    m_eLastError
        = ok ? KxUsbError::None : (m_bOpen && !m_bUnplugged ? KxUsbError::Pipe : KxUsbError::NoDevice);
    m_nLastErrorCode = ok ? 0 : EPIPE;
    Record(std::move(entry));
    return ok ? n : -1;
}

// Accepted bytes go nowhere but the log, which is where a test finds them.
int CUsbEmulator::PipeWrite(const uint8_t* buffer, int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    LogEntry entry;
    entry.m_eKind = LogEntry::Kind::PipeWrite;
    entry.m_data.assign(buffer, buffer + std::max(0, n));
    bool ok = m_bOpen && m_bPipeOpen && Plugged() && n > 0;
    entry.m_bOk = ok;
    m_eLastError = ok ? KxUsbError::None : KxUsbError::NoDevice;
    m_nLastErrorCode = ok ? 0 : ENODEV;
    Record(std::move(entry));
    return ok ? n : -1;
}

void CUsbEmulator::FireTrigger()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The word count is 0 until the first start; the minimum of 1 avoids dividing by zero.
    const int64_t bytesPerScan = 2LL * std::max(1, m_nWordsPerScan);
    // Rounds up to the next scan not yet begun, so no scan already partly handed out changes. With
    // 8 bytes per scan and position 20, the trigger starts at scan 3.
    m_nTriggerFrom = (m_nBytePos + bytesPerScan - 1) / bytesPerScan;
}

void CUsbEmulator::Unplug()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bUnplugged = true;
    // Wakes a blocked BulkRead so that it fails now rather than at its next poll.
    m_wake.notify_all();
}

// The unit comes back closed and idle, so the program must open and start it again. Identity,
// channel list and configuration are kept.
void CUsbEmulator::Plug()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bUnplugged = false;
    m_bStreaming = false;
    m_bOpen = false;
    m_bPipeOpen = false;
    // Both planned unplugs are disarmed; otherwise the next stream would be cut off again by the
    // same setting.
    m_config.m_dUnplugAtSeconds = -1.0;
    m_config.m_nUnplugAtScan = -1;
}

std::vector<CUsbEmulator::LogEntry> CUsbEmulator::Log() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

std::vector<std::string> CUsbEmulator::LogText() const
{
    std::vector<std::string> lines;
    // Log() takes the mutex and returns a copy, so the formatting runs unlocked. Holding the mutex
    // here as well would deadlock, since it is not recursive.
    for (const LogEntry& e : Log())
        lines.push_back(FormatEntry(e));
    return lines;
}

// Empties the log in memory; lines already in the log file stay.
void CUsbEmulator::ClearLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
}

bool CUsbEmulator::IsStreaming() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bStreaming;
}

int64_t CUsbEmulator::ScansStreamed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts complete scans only: 20 bytes at 8 per scan gives 2.
    return m_nBytePos / (2LL * std::max(1, m_nWordsPerScan));
}

int CUsbEmulator::StreamRate() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nRate;
}

std::vector<int> CUsbEmulator::ChannelInputs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_channelInputs;
}

bool CUsbEmulator::MarkerOn() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bMarker;
}

int CUsbEmulator::GainBits() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nGain;
}

int CUsbEmulator::BulkReads() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nReads;
}

void CUsbEmulator::IdentityBlock(uint8_t out[8]) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::memcpy(out, m_identity, 8);
}

std::vector<uint8_t> CUsbEmulator::CommandFile() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commandFile;
}
