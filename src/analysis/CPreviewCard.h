#pragma once
// The Preview on a National Instruments card: channels up to the shown one
// scanned at 1000 scans per second (the card's channel list always runs from
// the highest channel down to 0), the shown channel's codes taken from each
// scan in blocks of 100 and turned into volts with the card's own scale.
//
// Threads: as IPreviewDevice. The card is the program's one IDaqCard, lent
// to the preview's reader while its dialog is open (no session runs then).

#include "analysis/IPreviewDevice.h"

#include <cstdint>

class IDaqCard;

class CPreviewCard : public IPreviewDevice {
public:
    enum { kScanRate = 1000, kBlockScans = 100, kStripPoints = 1000, kPollMs = 10 };

    CPreviewCard(IDaqCard& card, int device);

    bool Acquire() override;
    bool StartChannel(int channel) override;
    int ReadChunk(std::vector<float>& out, const std::atomic<bool>& running) override;
    void StopChannel() override;
    void Release() override { }

    int StripPoints() const override { return kStripPoints; }
    double MinSpan() const override;
    int Decimals() const override { return 4; }
    bool ShowsFirstValue() const override { return true; }

private:
    IDaqCard& m_card;
    int m_nDevice;
    int m_nChannel = 0;
    std::vector<uint16_t> m_codes;
};
