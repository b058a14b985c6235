#pragma once
// The serial link to a unit, as the program uses it: open and close around a
// command sequence, one byte written at a time, reads that return at once with
// what is queued, the byte counts of both queues, and purges. CSerialPort is
// the kernel's serial device; tests may script a fake.
//
// Threads: one thread at a time uses the port (the UI thread for command
// sequences, the acquisition worker while streaming), except that one other
// thread may write single bytes while the worker reads.

#include <cstdint>
#include <string>

// Why the last Open failed; callers add a hint for the user where it helps.
enum class KxPortError { None, Missing, Permission, Busy, Other };

class ISerialPort {
public:
    enum { kDefaultBaud = 115200, kRxQueue = 20000, kTxQueue = 10000 };

    virtual ~ISerialPort() = default;

    // Opens port n at the baud rate; true at once when already open.
    virtual bool Open(int port, int baud) = 0;
    bool Open() { return Open(m_nPort, m_nBaud); }
    // Always true.
    virtual bool Close() = 0;
    virtual bool IsOpen() const = 0;

    void SetPort(int port) { m_nPort = port; }
    void SetBaud(int baud) { m_nBaud = baud; }
    int GetPort() const { return m_nPort; }
    int GetBaud() const { return m_nBaud; }

    // False when the byte could not be sent within 1000 ms (callers go on).
    virtual bool WriteByte(uint8_t byte) = 0;
    // Up to n queued bytes, without waiting; 0 when none, closed or on error.
    virtual int Read(uint8_t* buffer, int n) = 0;
    virtual int BytesInQueue() = 0;
    virtual int BytesOutQueue() = 0;
    virtual void PurgeRx() = 0;
    virtual void PurgeTx() = 0;

    KxPortError LastOpenError() const { return m_eLastError; }
    // The device the last Open tried (for messages).
    const std::string& LastDevice() const { return m_strLastDevice; }

protected:
    int m_nPort = 1;
    int m_nBaud = kDefaultBaud;
    KxPortError m_eLastError = KxPortError::None;
    std::string m_strLastDevice;
};
