#pragma once
// A National Instruments board through comedilib, the Linux driver library
// for them: device n is /dev/comedi(n-1). The first analog-input subdevice
// streams with a timed command over the channel list (highest channel
// first), range 0 of channel 0 gives volts per code and the lower limit.
// The first analog-output subdevice plays the stimulator: a held level by a
// single write, a waveform by a timed command loaded at START and started
// by an internal trigger when the stimulator fires.
//
// Boards with converters wider than 16 bits give their codes shifted to 16
// bits, with the volts per code to match.
//
// A lab with a real board loads its comedi driver (the kernel module, and
// comedi_config for boards that need it) and adds the user to the group the
// device belongs to (usually "iocard"), as the README says.
//
// Threads: as IDaqCard.

#include "acquisition/IDaqCard.h"

#include <string>

struct KxComediApi;
struct comedi_t_struct;

class CComediCard : public IDaqCard {
public:
    // api: the comedilib calls to make (KxRealComedi() when null).
    explicit CComediCard(const KxComediApi* api = nullptr);
    ~CComediCard() override;

    bool Open(int device) override;
    void Close() override;
    bool IsOpen() const override { return m_pDevice != nullptr; }
    std::string Name() const override { return m_strName; }
    int ChannelCount() const override { return m_nChannelCount; }
    double VoltsPerCode(int channel) const override;
    double LowerLimit(int channel) const override;
    unsigned MaxCode(int channel) const override;
    bool Configure(int channels, double scansPerSecond) override;
    bool Start() override;
    void Stop() override;
    void Reset() override { Stop(); }
    int64_t WaitingScans() override;
    bool Read(int64_t scans, std::vector<uint16_t>& codes) override;
    bool PrepareOutput(const kx::KxCardOutput& program, std::string& why) override;
    bool StartOutput() override;
    void StopOutput() override;

    // Why the last Open failed, for the user ("" when it did not).
    const std::string& OpenError() const { return m_strOpenError; }
    static std::string DevicePath(int device);

private:
    unsigned OutputCode(double volts) const;

    const KxComediApi& m_api;
    comedi_t_struct* m_pDevice = nullptr;
    int m_nSubdevice = -1;
    int m_nChannelCount = 0;
    int m_nChannels = 0;
    int m_nBytesPerSample = 2;
    int m_nShift = 0; // bits dropped to bring wide codes to 16
    double m_dRate = 1000.0;
    double m_dMin = -5.0;
    double m_dMax = 5.0;
    unsigned m_nMaxData = 4095;
    std::string m_strName;
    std::string m_strOpenError;
    unsigned m_anChanList[16] = {};
    bool m_bRunning = false;
    std::vector<uint8_t> m_raw;

    // The analog output (m_nOutSubdevice -1 when the board has none).
    int m_nOutSubdevice = -1;
    int m_nOutBytesPerSample = 2;
    double m_dOutMin = -10.0;
    double m_dOutMax = 10.0;
    unsigned m_nOutMaxData = 4095;
    unsigned m_nOutChanList[1] = {};
    bool m_bOutHold = false; // the program is a level
    unsigned m_nOutLevelCode = 0;
    bool m_bOutLoaded = false; // a waveform command waits or plays
};
