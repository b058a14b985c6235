#pragma once
// Serial-unit test helpers: a temporary program folder and an in-memory
// profile whose ports 1-8 map to paths in that folder, with emulated units
// started on chosen port numbers.

#include "CSerialEmulator.h"
#include "KxTestSupport.h"
#include "acquisition/ISerialPort.h"
#include "base/KxProfile.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CEmulatedPorts {
public:
    CEmulatedPorts();
    ~CEmulatedPorts();

    // Starts a unit whose terminal appears as the device of port n.
    CSerialEmulator& StartUnit(int port, SerialEmulatorConfig config = SerialEmulatorConfig());
    std::string PortPath(int port) const;
    const std::string& Dir() const { return m_dir.Path(); }

private:
    CTempProgramDir m_dir;
    CMemoryProfile m_profile;
    std::map<int, std::unique_ptr<CSerialEmulator>> m_units;
    int m_nSoftwareType;
};

// Everything that arrives on the port for ms milliseconds, or until count
// bytes are in.
std::vector<uint8_t> ReadFor(ISerialPort& port, int ms, size_t count = static_cast<size_t>(-1));
bool KxFileExists(const std::string& path);
// Waits up to ms for cond to hold.
template<class F> bool WaitUntil(F cond, int ms = 2000);

// A port whose replies and open result a test scripts; records what is sent.
class CScriptedPort : public ISerialPort {
public:
    using ISerialPort::Open;
    bool Open(int port, int baud) override;
    bool Close() override
    {
        m_bOpen = false;
        return true;
    }
    bool IsOpen() const override { return m_bOpen; }
    bool WriteByte(uint8_t byte) override;
    int Read(uint8_t* buffer, int n) override;
    int BytesInQueue() override;
    int BytesOutQueue() override { return 0; }
    void PurgeRx() override { m_rx.clear(); }
    void PurgeTx() override { }

    KxPortError m_eOpenResult = KxPortError::None; // None opens
    std::string m_strDevice = "/dev/ttyUSB0";
    // Reply queued after each command byte.
    std::map<uint8_t, std::vector<uint8_t>> m_replies;
    std::vector<uint8_t> m_sent;
    std::vector<uint8_t> m_rx;
    bool m_bStreaming = false; // bytes keep arriving, whatever is sent
    int m_nFlood = 0; // bytes the queue claims beyond what it holds
    int m_nOpens = 0;

private:
    bool m_bOpen = false;
};

#include <chrono>
#include <thread>

template<class F> bool WaitUntil(F cond, int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
}
