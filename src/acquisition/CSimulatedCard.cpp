/*
 * Plays an acquisition card whose codes are computed from channel and scan number alone, so a
 * recording can be predicted exactly. Open, Configure and Start must succeed in that order before
 * scans can be read. The count of scans read ties the reading side together: it selects the next
 * codes, and both the clock's count and the failure limit are measured against it. The output side
 * only stores its program and counts starts.
 */
#include "acquisition/CSimulatedCard.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

bool KxParseSimulatedCardOptions(const std::string& text, KxSimulatedCardConfig& config, std::string& why)
{
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        if (item.empty())
            continue;
        const size_t eq = item.find('=');
        // Without '=' the whole item is the key, since substr accepts npos as a length; only the
        // first '=' splits, so a value may contain more.
        const std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
        char* end = nullptr;
        const long long n = std::strtoll(value.c_str(), &end, 10);
        // The empty test is needed because strtoll stops at the terminator of an empty string too,
        // which would pass as 0.
        const bool number = !value.empty() && end && !*end;
        if (key == "channels" && number && n >= 1 && n <= 16)
            config.m_nChannels = static_cast<int>(n);
        else if (key == "unipolar" && value.empty())
            config.m_bUnipolar = true;
        else if (key == "missing" && value.empty())
            config.m_bMissing = true;
        else if (key == "fail-after" && number && n >= 0)
            config.m_nFailAfterScans = n;
        else if (key == "unpaced" && value.empty())
            config.m_bPaced = false;
        else if (key == "no-output" && value.empty())
            config.m_bOutput = false;
        else if (key == "name" && !value.empty())
            config.m_strName = value;
        else {
            // Options ahead of the bad one have already been written to config.
            why = "unknown or bad card option \"" + item + "\"";
            return false;
        }
    }
    return true;
}

CSimulatedCard::CSimulatedCard(const KxSimulatedCardConfig& config)
    : m_config(config)
{
}

uint16_t CSimulatedCard::SimulatedCode(int channel, int64_t scan)
{
    // Channel 2 at scan 600 gives 4200 + 500 = 4700, which wraps to 604.
    return static_cast<uint16_t>((scan * 7 + channel * 250) % 4096);
}

bool CSimulatedCard::Open(int device)
{
    m_bOpen = !m_config.m_bMissing && device == 1;
    return m_bOpen;
}

double CSimulatedCard::VoltsPerCode(int /*channel*/) const
{
    return 10.0 / 4096.0;
}

double CSimulatedCard::LowerLimit(int /*channel*/) const
{
    return m_config.m_bUnipolar ? 0.0 : -5.0;
}

bool CSimulatedCard::Configure(int channels, double scansPerSecond)
{
    // The negated comparison also refuses a NaN rate.
    if (!m_bOpen || channels < 1 || channels > m_config.m_nChannels || !(scansPerSecond > 0.0))
        return false;
    m_nChannels = channels;
    m_dRate = scansPerSecond;
    return true;
}

bool CSimulatedCard::Start()
{
    if (!m_bOpen || m_nChannels < 1)
        return false;
    m_nRead.store(0);
    m_start = std::chrono::steady_clock::now();
    m_bRunning.store(true);
    return true;
}

void CSimulatedCard::Reset()
{
    // Must be tested before the running flag is cleared below.
    if (m_bRunning.load())
        m_bResetWhileRunning.store(true);
    m_bRunning.store(false);
    m_nResets.fetch_add(1);
}

int64_t CSimulatedCard::WaitingScans()
{
    if (!m_bRunning.load())
        return 0;
    const int64_t read = m_nRead.load();
    if (m_config.m_nFailAfterScans >= 0 && read >= m_config.m_nFailAfterScans)
        return -1;
    // Unpaced, a fresh second's worth (at most) waits at every look.
    int64_t made = read + std::max<int64_t>(1, static_cast<int64_t>(std::min(m_dRate, 1e6)));
    if (m_config.m_bPaced) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        made = static_cast<int64_t>(seconds * m_dRate);
    }
    // At 1000 scans/s, 2.5 s after Start with 2000 read, 500 wait; a failure limit of 2200 cuts
    // that to 200, and once those are read the next call returns -1.
    int64_t waiting = std::max<int64_t>(0, made - read);
    if (m_config.m_nFailAfterScans >= 0)
        waiting = std::min(waiting, m_config.m_nFailAfterScans - read);
    return waiting;
}

bool CSimulatedCard::Read(int64_t scans, std::vector<uint16_t>& codes)
{
    if (!m_bRunning.load() || scans < 0)
        return false;
    const int64_t first = m_nRead.load();
    // A request crossing the limit fails whole: codes and the count stay as they were.
    if (m_config.m_nFailAfterScans >= 0 && first + scans > m_config.m_nFailAfterScans)
        return false;
    codes.resize(static_cast<size_t>(scans * m_nChannels));
    size_t i = 0;
    // Within a scan the highest channel comes first: three channels give 2, 1, 0.
    for (int64_t k = first; k < first + scans; ++k)
        for (int c = m_nChannels - 1; c >= 0; --c)
            codes[i++] = SimulatedCode(c, k);
    m_nRead.store(first + scans);
    return true;
}

bool CSimulatedCard::PrepareOutput(const kx::KxCardOutput& program, std::string& why)
{
    if (!m_bOpen || !m_config.m_bOutput) {
        why = "The stimulator was not programmed: the card has no analog output.";
        return false;
    }
    m_output = program;
    m_bOutputPrepared = true;
    return true;
}

bool CSimulatedCard::StartOutput()
{
    // StopOutput drops the prepared state, so another start needs PrepareOutput again.
    if (!m_bOpen || !m_bOutputPrepared)
        return false;
    m_nOutputStarts.fetch_add(1);
    return true;
}
