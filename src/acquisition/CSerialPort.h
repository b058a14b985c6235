#pragma once
// A serial unit's port on the kernel's serial API: the device of port number
// n (see SerialPortDevice) opened for exclusive use, raw 8N1 at the stored
// baud rate, non-blocking.
//
// The kernel's own receive buffer holds only about 4 KB, far less than the
// 20000-byte receive queue the recorder relies on (a tenth of a second of
// data plus headroom), so the port keeps a receive queue of that size itself,
// topped up from the device whenever the queue is asked about or read.
//
// Threads: as ISerialPort. The receive queue belongs to the reading thread;
// WriteByte touches only the descriptor, so another thread may write while
// the worker reads.

#include "acquisition/ISerialPort.h"

#include <vector>

class CSerialPort : public ISerialPort {
public:
    CSerialPort();
    ~CSerialPort() override;
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    using ISerialPort::Open;
    bool Open(int port, int baud) override;
    bool Close() override;
    bool IsOpen() const override { return m_fd >= 0; }
    bool WriteByte(uint8_t byte) override;
    int Read(uint8_t* buffer, int n) override;
    int BytesInQueue() override;
    int BytesOutQueue() override;
    void PurgeRx() override;
    void PurgeTx() override;

    // The termios speed constant of a baud rate; 0 when not supported.
    static unsigned BaudConstant(int baud);

private:
    void Fill();

    int m_fd = -1;
    // Ring of kRxQueue bytes: m_nRxHead is the oldest byte, m_nRxCount the fill.
    std::vector<uint8_t> m_rx;
    int m_nRxHead = 0;
    int m_nRxCount = 0;
};
