#pragma once
// Source 0, "NI Card": a National Instruments card (IDaqCard) in the edition
// for those cards. The pre-start check refuses a missing card ("NICARD not
// found"); START configures the channel list (highest channel first) at
// speed x averaging scans per second, creates the live buffer (format 0) and
// starts the reader on AcquisitionThread, which appends every scan the card
// delivered to the live buffer and the averaged scans to the channel rings.
// STOP, once the reader has left, stops and resets the card and loads the
// buffer with the card averaging.
//
// Departures from the card recorder as first designed, each to keep data:
// - every scan read is recorded (the design read one scan per pass only to
//   wait for data, and threw its codes away);
// - unipolar cards' codes raised by 5 V worth of codes are held within the
//   words the loader averages, instead of wrapping;
// - the reader ends before the card is stopped and reset, never during;
// - the block ends at the points limit exactly, as with the other sources;
// - the live buffer and the loader average the codes as signed 16-bit
//   words, so a card whose codes (with the unipolar 5 V) would pass 32767
//   (16-bit cards) records them shifted right until they fit, with the
//   volts per code doubled for each bit; without it a 16-bit card's 0 V
//   (code 32768) averaged with its neighbours reads as -10 V.
//
// Threads: PreStartCheck, Start, BeginStop and LoadRecording on the UI
// thread; RunWorker on AcquisitionThread. The stimulator's program is
// loaded into the card's analog output at START; the stimulator starter
// (CStimulatorStarter) only waits and starts it; the output is stopped once
// the starter has left.

#include "acquisition/IAcquisitionSource.h"
#include "acquisition/IDaqCard.h"
#include "acquisition/KxStimulatorLink.h"

#include <cstdint>
#include <vector>

class CKymaDoc;

class CCardSource : public IAcquisitionSource {
public:
    enum { kStopPauseMs = 200, kPollMs = 10 };

    explicit CCardSource(IDaqCard& card);
    ~CCardSource() override;

    const char* Name() const override { return "NI Card"; }
    bool PreStartCheck(CAcquisitionSession& session) override;
    bool Start(CAcquisitionSession& session) override;
    void RunWorker(CAcquisitionSession& session) override;
    int BeginStop(CAcquisitionSession& session) override;
    void LoadRecording(CAcquisitionSession& session) override;

    // The averaging factor for a speed: 4 from 50 to 499 samples/s,
    // 200 / speed (at least 1) below 50, else 1.
    static int AveragingFor(int speed);

    // How the card's codes are kept: shifted right by m_nShift, then raised
    // by m_nOffset (5 V worth on a unipolar card); volts = kept code x
    // m_dVoltsPerCode + m_dVoltsOffset.
    struct CodeScale {
        int m_nShift = 0;
        int m_nOffset = 0;
        double m_dVoltsPerCode = 0.0;
        double m_dVoltsOffset = 0.0;
    };
    static CodeScale ScaleFor(const IDaqCard& card);

    IDaqCard& Card() { return m_card; }

private:

    IDaqCard& m_card;
    CodeScale m_scale;
    std::vector<uint16_t> m_codes;
    std::vector<uint16_t> m_words;
    CStimulatorStarter m_stimulator;
};

// Discovery in the edition for National Instruments cards: the card's name
// and raw scale on the template block, the data source 0; without a card the
// Demo (2), with no message.
std::string KxFindNIHardware(CKymaDoc& doc, IDaqCard& card);
// The same, writing only what it returns (for discovery on a helper
// thread): true with the card's name and raw scale when card `device` is
// there.
bool KxProbeNIHardware(
    IDaqCard& card, int device, std::string& name, float& voltsPerCount, float& voltsOffset);
