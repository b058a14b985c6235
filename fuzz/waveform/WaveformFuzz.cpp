// A waveform file can come from anywhere and programs a stimulator: the
// reader must survive every input, keep points in time order, and whatever
// it accepts must write back to text it reads the same, and build a table
// the unit checks accept or refuse without fault.
#include "stimulator/KxStimProgram.h"
#include "stimulator/KxWaveformFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<kx::KxWaveform> read;
    std::string why;
    if (!kx::ReadWaveformText(text, read, why))
        return 0;
    if (read.empty() || read.size() > kx::kMaxWaveformProtocols)
        std::abort();
    for (const kx::KxWaveform& w : read) {
        if (w.m_nPointCount < 0 || w.m_nPointCount > StimSettings::kMaxSegments)
            std::abort();
        for (int i = 1; i < w.m_nPointCount; ++i)
            if (w.m_afTime[i] < w.m_afTime[i - 1])
                std::abort();
        std::vector<kx::KxWaveform> again;
        if (!kx::ReadWaveformText(kx::WaveformText(w), again, why) || kx::WaveformText(again[0]) != kx::WaveformText(w))
            std::abort();
        StimSettings stim;
        kx::ApplyWaveform(w, stim);
        std::string error;
        if (kx::BuildTable(stim, error))
            kx::UsbTableBytes(stim);
    }
    return 0;
}
