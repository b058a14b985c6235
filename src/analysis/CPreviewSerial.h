#pragma once
// The Preview on a serial unit: its own port, opened for the dialog's life;
// the unit is made quiet and given the timer reload 0xFC66 (65535 - 921),
// then 'G' with the channel twice streams that one channel; every 200 ms the
// queued words are taken in whole hundreds of samples.
//
// Threads: as IPreviewDevice.

#include "analysis/IPreviewDevice.h"

#include <cstdint>

class ISerialPort;

class CPreviewSerial : public IPreviewDevice {
public:
    enum { kTickMs = 200, kStripPoints = 1000, kReload = 0xFC66 };

    // port is the preview's own; comPort the document's port number.
    CPreviewSerial(ISerialPort& port, int comPort);

    bool Acquire() override;
    bool StartChannel(int channel) override;
    int ReadChunk(std::vector<float>& out, const std::atomic<bool>& running) override;
    void StopChannel() override;
    void Release() override;

    int StripPoints() const override { return kStripPoints; }
    double MinSpan() const override;

    // The text shown when the port cannot be opened.
    static const char* OpenPortMessage();

private:
    ISerialPort& m_port;
    int m_nComPort;
    std::vector<uint8_t> m_bytes;
};
