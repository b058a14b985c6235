#pragma once
// The Preview on the USB unit: the one channel selected (its selection code
// alone) at 10000 scans per second without the start flag, the start request
// and a check read of 128 bytes; then chunks of 1024 words. Stopping sends
// the stop request 0x4F, so the unit does not go on streaming into the next
// configuration; the unit is closed when the dialog closes.
//
// Threads: as IPreviewDevice. The unit is the program's one CUsbUnit, lent
// to the preview while its dialog is open (no session runs then).

#include "analysis/IPreviewDevice.h"

#include <cstdint>

class CUsbUnit;

class CPreviewUsb : public IPreviewDevice {
public:
    enum {
        kRate = 10000,
        kChunkBytes = 2048,
        kCheckBytes = 128,
        kStripPoints = 10000,
        kReadTimeoutMs = 2000
    };

    explicit CPreviewUsb(CUsbUnit& unit);

    bool Acquire() override;
    bool StartChannel(int channel) override;
    int ReadChunk(std::vector<float>& out, const std::atomic<bool>& running) override;
    void StopChannel() override;
    void Release() override;

    int StripPoints() const override { return kStripPoints; }
    double MinSpan() const override;

private:
    // A bulk read of exactly n bytes; a failure is said as the link says it.
    bool Read(uint8_t* buffer, int n);

    CUsbUnit& m_unit;
    std::vector<uint8_t> m_bytes;
};
