/*
 * Imitates a serial data acquisition unit behind a pseudo-terminal, so that a program can open its
 * path like a real port. Start opens the terminal pair and a worker thread, whose loop in Run
 * feeds incoming bytes to the command parser, creates the samples that are due and writes out what
 * waits. Samples pass through an optional model of the line's speed and then through the fault
 * settings into m_out, while command replies go there directly. Run holds m_mutex around these
 * helpers, so they must not call the public getters, which lock it again.
 */
#include "CSerialEmulator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
// More than this waiting for the reader is what a real unit would have lost.
const size_t kMaxPending = 256 * 1024;
// The unit's transmit buffer: a word that finds it full is dropped.
const double kTransmitBufferBytes = 16.0;

// The baud rate of a terminal's output speed; 0 when unknown.
int BaudOf(speed_t speed)
{
    // The system's speed codes need not equal the rates, hence a table. A speed not listed gives
    // 0, which turns line pacing off in StartStream.
    static const struct {
        speed_t code;
        int baud;
    } kRates[]
        = {{B1200, 1200}, {B2400, 2400}, {B4800, 4800}, {B9600, 9600}, {B19200, 19200}, {B38400, 38400},
            {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
    for (const auto& r : kRates)
        if (r.code == speed)
            return r.baud;
    return 0;
}

// The steady clock is used because stream timing must not jump when the system time is set.
double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Puts a space before each byte: 01 and ff become " 01 ff". The buffer holds exactly the space,
// two digits and the terminator.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string s;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, " %02x", v);
        s += b;
    }
    return s;
}

// Returns -1 for a character that is not a hex digit; callers test for it.
int HexNibble(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

CSerialEmulator::CSerialEmulator() = default;

CSerialEmulator::~CSerialEmulator()
{
    Stop();
}

// Depends only on channel and scan, so expected samples can be computed without a running unit.
// For channels 0 to 15 and scans from 0 the values stay within 0 to 4095.
int CSerialEmulator::SignalValue(int channel, long long scan)
{
    const double pi = 3.14159265358979323846;
    switch (channel % 4) {
    // Scan 100 is a quarter period and gives the peak, 2048 + 1500 = 3548.
    case 0: // sine, 400 scans a period
        return 2048
            + static_cast<int>(
                std::lround(1500.0 * std::sin(2.0 * pi * static_cast<double>(scan % 400) / 400.0)));
    case 1: { // triangle, 512 scans a period, 1000 to 3048
        int t = static_cast<int>(scan % 512);
        // Both halves meet at t = 256: 1000 + 8 * 256 = 3048.
        return t < 256 ? 1000 + 8 * t : 1000 + 8 * (512 - t);
    }
    case 2: // a level per channel
        return 3000 + 10 * (channel / 4);
    default: // slow ramp over the whole range
        // Rises by 3 a scan and wraps: channel 3 gives 4095 at scan 1364 and 2 at scan 1365.
        return static_cast<int>((scan * 3 + channel) % 4096);
    }
}

// Can be called on a running emulator, which is stopped first. Each failure leaves its reason in
// m_strError and releases through Stop whatever was already opened.
bool CSerialEmulator::Start(const SerialEmulatorConfig& config)
{
    Stop();
    m_config = config;
    m_anIdentity[0] = static_cast<uint8_t>('0' + config.m_nModel);
    m_anIdentity[1] = config.m_nYearByte;
    m_anIdentity[2] = config.m_nBatchByte;
    m_anIdentity[3] = config.m_nSerialByte;
    // Seed 0 is replaced because the generator's shifts and multiplication would yield 0 for ever.
    m_nRandom = config.m_faults.m_nSeed ? config.m_faults.m_nSeed : 1;
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        // The text is built before Stop, whose own system calls may change errno.
        m_strError = std::string("pseudo-terminal: ") + std::strerror(errno);
        Stop();
        return false;
    }
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        m_strError = std::string("ptsname: ") + std::strerror(errno);
        Stop();
        return false;
    }
    m_strDevice = name;
    // Holding the terminal open keeps it (and its raw settings) alive between
    // the program's opens; raw mode stops the line discipline echoing the
    // unit's bytes back as if the program had sent them.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio {};
    if (m_slave < 0 || ::tcgetattr(m_slave, &tio) != 0) {
        m_strError = std::string("terminal: ") + std::strerror(errno);
        Stop();
        return false;
    }
    ::cfmakeraw(&tio);
    ::tcsetattr(m_slave, TCSANOW, &tio);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Lets Stop wake the worker out of poll. The read end must not block, since Run drains it
    // until a read returns nothing.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_strError = std::string("pipe: ") + std::strerror(errno);
        Stop();
        return false;
    }
    if (!config.m_strLinkPath.empty()) {
        struct stat st { };
        // Only a symbolic link is replaced. lstat looks at the link itself, even if its target is
        // gone; an ordinary file stays and makes symlink fail.
        if (::lstat(config.m_strLinkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            ::unlink(config.m_strLinkPath.c_str());
        if (::symlink(name, config.m_strLinkPath.c_str()) != 0) {
            m_strError = "symlink " + config.m_strLinkPath + ": " + std::strerror(errno);
            // No link was made, so the path is forgotten before Stop, which removes a link found
            // there.
            m_config.m_strLinkPath.clear();
            Stop();
            return false;
        }
    }
    // Stop leaves this true, so it has to be reset before the thread starts or Run would return at
    // once.
    m_bQuit = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

// Can be repeated: after one call the thread is joined, the link path is empty and the descriptors
// are -1.
void CSerialEmulator::Stop()
{
    if (m_thread.joinable()) {
        // Set before the wake byte is written, so the woken worker finds it. The join comes before
        // the closing below because Run still uses the descriptors.
        m_bQuit = true;
        char c = 0;
        [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
        m_thread.join();
    }
    if (!m_config.m_strLinkPath.empty()) {
        struct stat st { };
        if (::lstat(m_config.m_strLinkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            ::unlink(m_config.m_strLinkPath.c_str());
        m_config.m_strLinkPath.clear();
    }
    for (int* fd : {&m_master, &m_slave, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

std::string CSerialEmulator::PortPath() const
{
    // Prefers the link, whose name stays the same while the terminal's own name can differ at each
    // start.
    return m_config.m_strLinkPath.empty() ? m_strDevice : m_config.m_strLinkPath;
}

void CSerialEmulator::Run()
{
    uint8_t buf[4096];
    while (!m_bQuit) {
        int timeout = 50;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Waits only 1 ms while output is pending or a stream runs, as poll watches for input
            // only and would not wake for either. An idle or armed unit looks every 50 ms.
            if (!m_out.empty() || !m_line.empty() || (m_bStreaming && !m_bArmed))
                timeout = 1;
        }
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        ::poll(fds, 2, timeout);
        if (fds[1].revents & POLLIN) {
            char c[16];
            while (::read(m_wake[0], c, sizeof c) > 0) { }
        }
        if (fds[0].revents & POLLIN) {
            ssize_t n = ::read(m_master, buf, sizeof buf);
            std::lock_guard<std::mutex> lock(m_mutex);
            // A failed read gives n = -1 and the loop does nothing.
            for (ssize_t i = 0; i < n; ++i)
                Feed(buf[i]);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // Samples are made after the commands are handled and before the flush, so a stop takes
        // effect at once and new bytes leave in the same pass.
        EmitDue();
        Flush();
    }
}

// Number of parameter bytes that follow a command. It has to match what the sender transmits: with
// a wrong count, parameters would be read as commands or the next command as a parameter.
int CSerialEmulator::ParamCount(uint8_t command) const
{
    switch (command) {
    case 'i':
        return 4;
    case 'S':
    case 'G':
    case 'M':
    case 'C':
        return 2;
    case 'c':
    case ']':
        return 1;
    case 'a':
    case 'W':
        return 8;
    case '!':
        return 3;
    case 'Q':
        // Pulse timing: on and off counts and the pulse count from firmware 4,
        // reloads, counts and (from firmware 3) the two multipliers before.
        if (m_config.m_nFirmware > 3)
            return 5;
        return m_config.m_nFirmware > 2 ? 10 : 8;
    default:
        return 0;
    }
}

void CSerialEmulator::Feed(uint8_t byte)
{
    if (m_config.m_faults.m_bSilent)
        return;
    // The loader takes everything but a new reset between its records.
    if (m_bLoader && m_nParamsWanted == 0 && !(byte == '!' && m_loaderBuf.empty())) {
        // A '!' between records skips this branch, and so do its three parameters, because
        // m_nParamsWanted is then above 0.
        FeedLoader(byte);
        return;
    }
    // Parameters are collected before a byte is looked at as a command, since their values may
    // equal command letters. For 'S' 34 12 (hex), Execute runs on the third byte.
    if (m_nParamsWanted > 0) {
        m_params.push_back(byte);
        if (--m_nParamsWanted == 0)
            Execute(m_nCommand, m_params);
        return;
    }
    // Records command bytes only, without parameters or loader data.
    m_strCommands += static_cast<char>(byte);
    m_nCommand = byte;
    m_params.clear();
    m_nParamsWanted = ParamCount(byte);
    if (m_nParamsWanted == 0)
        Execute(byte, m_params);
}

// Replies are subject neither to the random faults nor to the pending limit, which act on stream
// bytes.
void CSerialEmulator::Reply(const std::vector<uint8_t>& bytes)
{
    m_out.insert(m_out.end(), bytes.begin(), bytes.end());
}

// Feed calls this with exactly ParamCount bytes in p, which is what keeps the fixed indexes below
// in range.
void CSerialEmulator::Execute(uint8_t command, const std::vector<uint8_t>& p)
{
    switch (command) {
    case 'I':
        if (!m_config.m_faults.m_bIgnoreStop) {
            m_bStreaming = false;
            m_bArmed = false;
            m_out.clear(); // what had not left the unit yet
            m_line.clear();
        }
        break;
    case 'K': {
        // The reply grows with the firmware: "KDQ" and the model digit, then the firmware byte if
        // configured, then three identity bytes above firmware 5.
        std::vector<uint8_t> r = {'K', 'D', 'Q', m_anIdentity[0]};
        if (m_config.m_bFirmwareByte) {
            r.push_back(static_cast<uint8_t>(m_config.m_nFirmware));
            if (m_config.m_nFirmware > 5)
                r.insert(r.end(), {m_anIdentity[1], m_anIdentity[2], m_anIdentity[3]});
        }
        Reply(r);
        break;
    }
    case 'i':
        std::copy(p.begin(), p.end(), m_anIdentity);
        break;
    case 'S':
        // Low byte first: 34 12 (hex) gives 0x1234.
        m_nReload = p[0] | (p[1] << 8);
        break;
    case 'c':
        m_nFlags = p[0];
        break;
    case 'a':
        m_trigger = p;
        break;
    case 'e':
        Reply(std::vector<uint8_t>(m_trigger.begin(), m_trigger.begin() + 6));
        break;
    case 'G':
    case 'M':
        // Channels arrive as characters counted from '0': "25" selects channels 2 to 5. The last
        // is held at or above the first, so there is at least one channel.
        m_nFirst = std::clamp(p[0] - '0', 0, 15);
        m_nLast = std::clamp(p[1] - '0', m_nFirst, 15);
        // Queued before the stream starts, so the reply comes ahead of the first sample.
        if (!m_config.m_faults.m_bNoOk)
            Reply({'O', 'K'});
        StartStream(command == 'M');
        break;
    case 'O':
    case 'A':
        m_log.push_back(std::string(1, static_cast<char>(command)));
        break;
    case 'Q':
    case 'C':
        // The log keeps the parameters too, for instance "C 01 ff".
        m_log.push_back(std::string(1, static_cast<char>(command)) + Hex(p));
        break;
    case 'U':
        for (auto& copy : m_config.m_anInputCopies)
            Reply(std::vector<uint8_t>(copy, copy + 8));
        break;
    case 'W':
        for (auto& copy : m_config.m_anInputCopies)
            std::copy(p.begin(), p.end(), copy);
        break;
    case '[':
        Reply({m_config.m_nOutputZeroByte, 0, 0, 0});
        break;
    case ']':
        m_config.m_nOutputZeroByte = p[0];
        break;
    case '!':
        // All three bytes must match before the unit leaves normal operation, and streaming ends
        // with it.
        if (p[0] == 'Z' && p[1] == 0x00 && p[2] == 0xA6) {
            m_bLoader = true;
            m_bStreaming = false;
            m_loaderBuf.clear();
            if (m_config.m_nLoaderRevision == 1) {
                const char* r = "ADu-Loader\r\n";
                Reply(std::vector<uint8_t>(r, r + 12));
            } else {
                // "ADI", eight bytes, then the revision and minor version digits.
                const char* r = "ADI-Loader:203";
                Reply(std::vector<uint8_t>(r, r + 14));
            }
        }
        break;
    default:
        break; // unknown bytes are ignored, as the unit does
    }
}

// Resets all counters, so getters describe the current stream. With onTrigger set the stream
// exists but sends nothing until FireTrigger.
void CSerialEmulator::StartStream(bool onTrigger)
{
    m_bStreaming = true;
    m_bArmed = onTrigger;
    m_nScansSent = 0;
    m_nWordsSent = 0;
    m_nStreamBytes = 0;
    m_fStreamStart = Now();
    m_nWordsLimit = -1;
    // Number of words in a sweep, with 1 taken off the high byte: 3 and 0x20 give 2 * 256 + 32 =
    // 544. The -1 above means no limit.
    if ((m_nFlags & 1) && m_trigger.size() == 8)
        m_nWordsLimit = ((m_trigger[4] - 1) << 8) | m_trigger[5];
    // The line runs at the speed the program set on the terminal (8N1).
    m_line.clear();
    m_nLineBytes = 0;
    m_nWordsDropped = 0;
    m_nLineBaud = 0;
    termios tio {};
    if (m_config.m_bLinePace && ::tcgetattr(m_slave, &tio) == 0)
        m_nLineBaud = BaudOf(::cfgetospeed(&tio));
    // A byte takes ten bits on the line with its start and stop bits, so 115200 baud carries 11520
    // bytes a second at pace 1. Baud 0 gives rate 0, which means no pacing.
    m_fLineRate = m_nLineBaud / 10.0 * m_config.m_fPace;
    m_fLineFree = m_fStreamStart;
}

double CSerialEmulator::ScanRate() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ScanRateLocked();
}

// For callers that already hold m_mutex, such as EmitDue; ScanRate is the locking entry for
// others.
double CSerialEmulator::ScanRateLocked() const
{
    int channels = m_nLast - m_nFirst + 1;
    double conversions;
    if ((m_nFlags & 1) && m_config.m_nFirmware > 5) {
        conversions = 460800.0 / std::max(1, 65535 - m_nReload);
    } else {
        int base = m_config.m_nFirmware >= 4 ? 8 : 21;
        // With firmware 4 and reload 56327 the divisor is 65543 - 56327 = 9216, so 100 conversions
        // a second; two channels then give 50 scans. The lower bound of 1 prevents a division by
        // zero.
        conversions = 921600.0 / std::max(1, 65535 + base - m_nReload);
    }
    return conversions / channels;
}

void CSerialEmulator::EmitDue()
{
    // A silent unit (no power) sends nothing, whatever it was doing.
    if (!m_bStreaming || m_bArmed || m_config.m_faults.m_bSilent)
        return;
    double rate = ScanRateLocked() * m_config.m_fPace;
    // Counted from the elapsed time and not from loop passes, so a late wake-up is made up for in
    // the next pass.
    long long due = static_cast<long long>((Now() - m_fStreamStart) * rate);
    // Bursts stay short, as on a line of finite speed.
    due = std::min(due, m_nScansSent + 2000);
    const int channels = m_nLast - m_nFirst + 1;
    while (m_nScansSent < due && m_bStreaming) {
        for (int c = m_nFirst; c <= m_nLast; ++c) {
            // The conversion's moment, which decides whether the line has room.
            const double converted = m_fStreamStart
                + (static_cast<double>(m_nScansSent) + static_cast<double>(c - m_nFirst) / channels) / rate;
            SendWord(SignalWord(c, m_nScansSent), converted);
            // Counts the word even if SendWord dropped it, so a sweep's length does not depend on
            // losses.
            ++m_nWordsSent;
            if (m_nWordsLimit >= 0 && m_nWordsSent >= m_nWordsLimit) {
                m_bStreaming = false; // a scope sweep ends with its points
                break;
            }
        }
        // A scan cut short by the word limit is counted as well.
        ++m_nScansSent;
    }
    FlushLine(Now());
}

void CSerialEmulator::SendWord(uint16_t word, double converted)
{
    // Without pacing the word goes out at once, low byte first, as in FlushLine.
    if (m_fLineRate <= 0.0) {
        m_nLineBytes += 2;
        PushStreamByte(static_cast<uint8_t>(word & 0xFF));
        PushStreamByte(static_cast<uint8_t>(word >> 8));
        return;
    }
    // The word leaves when the line is free; continuous streaming has only
    // the transmit buffer to wait in, a sweep has the unit's memory.
    const double leaves = std::max(converted, m_fLineFree);
    const bool sweep = (m_nFlags & 1) != 0;
    // At 11520 bytes a second the wait may be 16 / 11520 s, about 1.4 ms. A dropped word does not
    // occupy the line, so m_fLineFree stays as it was.
    if (!sweep && (leaves - converted) * m_fLineRate > kTransmitBufferBytes) {
        ++m_nWordsDropped;
        return;
    }
    m_fLineFree = leaves + 2.0 / m_fLineRate;
    // Leaving times only increase along the queue, which lets FlushLine stop at the first word
    // that is not yet due.
    m_line.emplace_back(leaves, word);
}

void CSerialEmulator::FlushLine(double now)
{
    // When m_out is full, words stay queued here and are not lost.
    while (!m_line.empty() && m_line.front().first <= now && m_out.size() < kMaxPending) {
        const uint16_t word = m_line.front().second;
        m_line.pop_front();
        m_nLineBytes += 2;
        PushStreamByte(static_cast<uint8_t>(word & 0xFF));
        PushStreamByte(static_cast<uint8_t>(word >> 8));
    }
}

void CSerialEmulator::PushStreamByte(uint8_t byte)
{
    const SerialEmulatorFaults& f = m_config.m_faults;
    // Counts each byte offered, including lost ones, so fault positions refer to the undamaged
    // stream: m_nStartLate = 3 drops bytes 0, 1 and 2.
    long long index = m_nStreamBytes++;
    if (index < f.m_nStartLate || index == f.m_nDropAtByte)
        return;
    // The rate is tested first, so a fault that is off draws no random number and leaves the
    // sequence for the others unchanged.
    if (f.m_fDropRate > 0 && RandomUnit() < f.m_fDropRate)
        return;
    if (m_out.size() < kMaxPending)
        m_out.push_back(byte);
    if (f.m_fInsertRate > 0 && RandomUnit() < f.m_fInsertRate && m_out.size() < kMaxPending)
        m_out.push_back(static_cast<uint8_t>(RandomUnit() * 256));
}

double CSerialEmulator::RandomUnit()
{
    // xorshift64*: repeatable for a seed, which keeps fault tests reproducible.
    m_nRandom ^= m_nRandom >> 12;
    m_nRandom ^= m_nRandom << 25;
    m_nRandom ^= m_nRandom >> 27;
    // The shift leaves 53 bits, divided by 2^53: the result is at least 0 and below 1, so times
    // 256 it always fits a byte.
    return static_cast<double>((m_nRandom * 2685821657736338717ULL) >> 11) / 9007199254740992.0;
}

void CSerialEmulator::Flush()
{
    // The terminal may take only a part at a time; what was written is removed from the front in
    // one go after the loop.
    size_t done = 0;
    while (done < m_out.size()) {
        ssize_t n = ::write(m_master, m_out.data() + done, m_out.size() - done);
        if (n <= 0)
            break; // the terminal's buffer is full; the rest waits
        done += static_cast<size_t>(n);
    }
    m_out.erase(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(done));
}

// --- Firmware loader ---------------------------------------------------------

void CSerialEmulator::EraseForDownload()
{
    // Reprogramming clears the identity and the calibration.
    m_loaderMemory.clear();
    // Starts at index 1, so the model digit survives the erase.
    std::fill(m_anIdentity + 1, m_anIdentity + 4, 0xFF);
    for (auto& copy : m_config.m_anInputCopies)
        std::fill(copy, copy + 8, 0xFF);
    m_config.m_nOutputZeroByte = 0xFF;
}

void CSerialEmulator::FeedLoader(uint8_t byte)
{
    if (m_config.m_nLoaderRevision == 1) {
        // A colon starts a new line and discards an unfinished one, which lets the sender recover
        // after a lost byte.
        if (byte == ':')
            m_loaderBuf.clear();
        if (byte == '\r' || byte == '\n')
            return;
        m_loaderBuf.push_back(byte);
        if (m_loaderBuf.size() >= 3 && m_loaderBuf[0] == ':') {
            int count = HexNibble(m_loaderBuf[1]) * 16 + HexNibble(m_loaderBuf[2]);
            // Colon, count, address, type and checksum take 11 characters and each data byte two
            // more: a count of 16 makes 43. The line is complete by length, so no line end is
            // needed.
            if (count >= 0 && m_loaderBuf.size() == static_cast<size_t>(11 + 2 * count))
                LoaderHexLine();
        }
        return;
    }
    // Revision 2: 0x07 0x0E n data... checksum.
    m_loaderBuf.push_back(byte);
    // Bytes are dropped until both header values appear in order.
    if (m_loaderBuf[0] != 0x07) {
        m_loaderBuf.clear();
        return;
    }
    if (m_loaderBuf.size() == 2 && m_loaderBuf[1] != 0x0E) {
        m_loaderBuf.clear();
        return;
    }
    // Two header bytes, the length, n data bytes and the checksum make n + 4: with n = 5 the
    // packet is complete at 9 bytes.
    if (m_loaderBuf.size() < 3 || m_loaderBuf.size() < static_cast<size_t>(m_loaderBuf[2]) + 4)
        return;
    int n = m_loaderBuf[2];
    unsigned sum = 0;
    // Length, data and checksum must add up to 0 in the low byte: 01 41 BE (hex) gives 0x100. The
    // header is not included.
    for (int i = 2; i < n + 4; ++i)
        sum += m_loaderBuf[static_cast<size_t>(i)];
    std::vector<uint8_t> data(m_loaderBuf.begin() + 3, m_loaderBuf.begin() + 3 + n);
    m_loaderBuf.clear();
    if ((sum & 0xFF) != 0) {
        // A bad packet is refused before anything is stored or counted, so it can be sent again.
        Reply({0x15});
        return;
    }
    LoaderRecord(data);
    ++m_nLoaderPackets;
    Reply({0x06});
}

// 'A' erases; 'W' writes from a three-byte address, high byte first: 00 80 10 (hex) is 0x8010.
// Other records change nothing, though FeedLoader still acknowledges them.
void CSerialEmulator::LoaderRecord(const std::vector<uint8_t>& data)
{
    if (data.empty())
        return;
    if (data[0] == 'A') {
        EraseForDownload();
    } else if (data[0] == 'W' && data.size() >= 4) {
        uint32_t address = (static_cast<uint32_t>(data[1]) << 16) | (data[2] << 8) | data[3];
        for (size_t i = 4; i < data.size(); ++i)
            m_loaderMemory[address + static_cast<uint32_t>(i - 4)] = data[i];
    }
}

void CSerialEmulator::LoaderHexLine()
{
    std::vector<uint8_t> bytes;
    bool ok = true;
    // Starts behind the colon and takes two characters for each byte.
    for (size_t i = 1; i + 1 < m_loaderBuf.size(); i += 2) {
        int hi = HexNibble(m_loaderBuf[i]), lo = HexNibble(m_loaderBuf[i + 1]);
        ok = ok && hi >= 0 && lo >= 0;
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    m_loaderBuf.clear();
    // Five bytes are the least a line can have. The sum includes the checksum: 00 00 00 01 FF
    // (hex) adds up to 0x100 and passes.
    if (!ok || (sum & 0xFF) != 0 || bytes.size() < 5) {
        Reply({0x15});
        return;
    }
    if (m_nLoaderPackets == 0)
        EraseForDownload(); // this loader erases as it starts writing
    int count = bytes[0];
    uint32_t address = static_cast<uint32_t>((bytes[1] << 8) | bytes[2]);
    // Only type 0 carries data to store. FeedLoader's length check ensures that all count bytes
    // are present.
    if (bytes[3] == 0)
        for (int i = 0; i < count; ++i)
            m_loaderMemory[address + static_cast<uint32_t>(i)] = bytes[static_cast<size_t>(4 + i)];
    ++m_nLoaderPackets;
    Reply({0x06});
}

// --- Control and state -------------------------------------------------------

void CSerialEmulator::FireTrigger()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bStreaming && m_bArmed) {
        m_bArmed = false;
        // Time starts at the trigger; otherwise the scans of the whole wait would be due at once.
        m_fStreamStart = Now();
        m_fLineFree = m_fStreamStart;
    }
}

void CSerialEmulator::SetFaults(const SerialEmulatorFaults& faults)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config.m_faults = faults;
    // Starts the random sequence again, so the same seed repeats the same faults from this call
    // on.
    m_nRandom = faults.m_nSeed ? faults.m_nSeed : 1;
}

// Acts like a power cycle: loader mode, stream, flags and unsent bytes go, while identity,
// calibration and loader memory stay. A negative firmware keeps the present one.
void CSerialEmulator::Restart(int firmware)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bLoader = false;
    m_bStreaming = false;
    m_bArmed = false;
    // Forgets a command still waiting for parameters, so the next byte is read as a new command.
    m_nParamsWanted = 0;
    m_nFlags = 0;
    m_out.clear();
    m_line.clear();
    if (firmware >= 0)
        m_config.m_nFirmware = firmware;
}

// Like the getters below, returns a copy taken under the lock. Two calls in a row may see
// different moments of a running stream.
int CSerialEmulator::Reload() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nReload;
}

int CSerialEmulator::ModeFlags() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nFlags;
}

std::vector<uint8_t> CSerialEmulator::TriggerSettings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_trigger;
}

std::vector<uint8_t> CSerialEmulator::IdentityBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::vector<uint8_t>(m_anIdentity, m_anIdentity + 4);
}

std::vector<uint8_t> CSerialEmulator::InputCopies() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The three copies lie one after the other; taken whole, as GCC's
    // -O2 warns falsely about growing the vector copy by copy.
    const uint8_t* first = &m_config.m_anInputCopies[0][0];
    return std::vector<uint8_t>(first, first + sizeof m_config.m_anInputCopies);
}

uint8_t CSerialEmulator::OutputZeroByte() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_config.m_nOutputZeroByte;
}

std::vector<std::string> CSerialEmulator::Log() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

std::string CSerialEmulator::Commands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strCommands;
}

bool CSerialEmulator::Streaming() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bStreaming;
}

bool CSerialEmulator::Armed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both flags are needed: entering the loader ends streaming but leaves m_bArmed as it was.
    return m_bStreaming && m_bArmed;
}

int CSerialEmulator::StreamChannels() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nLast - m_nFirst + 1;
}

long long CSerialEmulator::ScansSent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nScansSent;
}

// 0 until a stream has started with pacing on and a speed that BaudOf knows.
int CSerialEmulator::LineBaud() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nLineBaud;
}

long long CSerialEmulator::LineBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Bytes that have passed the line, counted before the faults remove or add any.
    return m_nLineBytes;
}

long long CSerialEmulator::WordsDropped() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nWordsDropped;
}

bool CSerialEmulator::InLoader() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bLoader;
}

std::map<uint32_t, uint8_t> CSerialEmulator::LoaderMemory() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loaderMemory;
}

int CSerialEmulator::LoaderPackets() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Accepted packets or hex lines only; refused ones are not counted.
    return m_nLoaderPackets;
}
