/*
 * Gives the serial tests their ports: emulated units behind paths in a temporary folder, a timed
 * reader, and a port held in memory that answers from a script. Constructing the fixture installs
 * its own profile and resets the global hardware state, so opening a port by number leads to the
 * path where that port's unit appears. Start a unit before opening its port.
 */
#include "KxSerialTestSupport.h"

#include "acquisition/KxHardwareProfile.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"

#include <stdexcept>
#include <sys/stat.h>

CEmulatedPorts::CEmulatedPorts()
    : m_nSoftwareType(g_nSoftwareType)
{
    // Set before the loop below, so that the port entries land in the in-memory profile.
    SetProfile(&m_profile);
    for (int p = 1; p <= 8; ++p)
        WriteHardwareProfileString(KxFormat("PortDevice%d", p), PortPath(p));
    g_hardware = KxHardwareState();
    g_nSoftwareType = 1;
}

CEmulatedPorts::~CEmulatedPorts()
{
    m_units.clear();
    // The global pointer is cleared here because m_profile is destroyed as soon as this body ends.
    SetProfile(nullptr);
    g_hardware = KxHardwareState();
    g_nSoftwareType = m_nSoftwareType;
}

std::string CEmulatedPorts::PortPath(int port) const
{
    return m_dir.File(KxFormat("tty%d", port));
}

CSerialEmulator& CEmulatedPorts::StartUnit(int port, SerialEmulatorConfig config)
{
    config.m_strLinkPath = PortPath(port);
    auto unit = std::make_unique<CSerialEmulator>();
    if (!unit->Start(config))
        throw std::runtime_error("emulator: " + unit->Error());
    CSerialEmulator& ref = *unit;
    // The unit itself stays put on the heap, so ref remains valid after the move. Starting another
    // unit on the same port destroys this one and leaves its reference dangling.
    m_units[port] = std::move(unit);
    return ref;
}

std::vector<uint8_t> ReadFor(ISerialPort& port, int ms, size_t count)
{
    std::vector<uint8_t> got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    uint8_t buf[4096];
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
        // Asks for no more than is still wanted, so surplus bytes stay queued in the port for the
        // next reader.
        int n = port.Read(buf, static_cast<int>(std::min<size_t>(sizeof buf, count - got.size())));
        got.insert(got.end(), buf, buf + n);
        if (n == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
}

bool CScriptedPort::Open(int port, int baud)
{
    ++m_nOpens;
    m_strLastDevice = m_strDevice;
    m_eLastError = m_eOpenResult;
    if (m_eOpenResult != KxPortError::None)
        return false;
    m_bOpen = true;
    m_nPort = port;
    m_nBaud = baud;
    return true;
}

bool CScriptedPort::WriteByte(uint8_t byte)
{
    if (!m_bOpen)
        return false;
    m_sent.push_back(byte);
    auto it = m_replies.find(byte);
    if (it != m_replies.end())
        m_rx.insert(m_rx.end(), it->second.begin(), it->second.end());
    return true;
}

int CScriptedPort::BytesInQueue()
{
    if (!m_bOpen)
        return 0;
    // The stream grows by two bytes per query, not with time, so a caller that polls never sees it
    // dry up.
    if (m_bStreaming)
        m_rx.insert(m_rx.end(), {0x34, 0x02});
    // The flood is counted but can't be read: Read serves m_rx alone.
    return static_cast<int>(m_rx.size()) + m_nFlood;
}

int CScriptedPort::Read(uint8_t* buffer, int n)
{
    int count = m_bOpen ? std::min(n, static_cast<int>(m_rx.size())) : 0;
    std::copy(m_rx.begin(), m_rx.begin() + count, buffer);
    m_rx.erase(m_rx.begin(), m_rx.begin() + count);
    return count;
}

bool KxFileExists(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0;
}
