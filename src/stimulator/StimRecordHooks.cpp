#include "stimulator/StimRecordHooks.h"

#include "base/KxLog.h"
#include "stimulator/KxStimProgram.h"
#include "stimulator/KxWaveformFile.h"

#include <algorithm>
#include <iterator>
#include <vector>

void StimLoadCustomWaveform(StimSettings& stim)
{
    const std::string path = kx::WaveformPath(stim.m_strWaveformFile);
    if (path.empty())
        return;
    std::vector<kx::KxWaveform> protocols;
    std::string why;
    if (!kx::ReadWaveformFile(path, protocols, why)) {
        // A missing file is the ordinary case of a record that names one.
        WriteLogF("Waveform file %s not used: %s\n", path.c_str(), why.c_str());
        return;
    }
    kx::ApplyWaveform(protocols.front(), stim);
}

void StimRecalcDerived(StimSettings& stim)
{
    // The segment table the mode implies. Off keeps the record's table as it
    // stands and Custom the one its file gave; a program the unit could not
    // play keeps its fields as read and is refused when it is sent.
    if (stim.m_nMode == StimSettings::Off || stim.m_nMode == StimSettings::Custom)
        return;
    StimSettings built = stim;
    std::string why;
    if (!kx::BuildTable(built, why))
        return;
    std::copy(std::begin(built.m_afSegmentDuration), std::end(built.m_afSegmentDuration), stim.m_afSegmentDuration);
    std::copy(std::begin(built.m_afSegmentLevel), std::end(built.m_afSegmentLevel), stim.m_afSegmentLevel);
    stim.m_nPointCount = built.m_nPointCount;
    stim.m_nRepeatCount = built.m_nRepeatCount;
}
