#pragma once
// The stimulator's custom waveforms as `.kds` text files in the program
// folder: the version and the number of protocols, then each protocol as
// "Begin" and its name, the start delay (ms), the number of inflection
// points n, the repeat count, n lines of level (V) and time (ms from the
// start), and "End". Segment k lasts from point k - 1 to point k (the first
// from 0) at the level of its end point.
//
// A file can come from anywhere, so the reader takes a protocol only whole
// and in order: numbers that are numbers, times that never go back, at most
// 32 points used. Names are single words in the file: spaces are written as
// "^" and read back as spaces, as the settings files do.
//
// Threads: any; no state.

#include "model/StimSettings.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace kx {

struct KxWaveform {
    std::string m_strName;
    float m_fStartDelay = 0.0f;
    int m_nPointCount = 0;  // used points, 0..32
    int m_nRepeatCount = 1;
    float m_afLevel[StimSettings::kMaxSegments] = {};
    float m_afTime[StimSettings::kMaxSegments] = {}; // ms from the start, never decreasing
};

enum { kMaxWaveformProtocols = 16 };

// Reads up to 16 protocols. False with the reason when the file cannot be
// read or its first protocol is damaged; protocols after a damaged one are
// dropped.
bool ReadWaveformFile(const std::string& path, std::vector<KxWaveform>& out, std::string& error);
bool ReadWaveformText(const std::string& text, std::vector<KxWaveform>& out, std::string& error);
bool ReadWaveforms(std::istream& in, std::vector<KxWaveform>& out, std::string& error);
// Writes one protocol (version 1, one protocol), all-or-nothing.
bool WriteWaveformFile(const std::string& path, const KxWaveform& waveform);
// The text WriteWaveformFile writes.
std::string WaveformText(const KxWaveform& waveform);

// The custom segment table of a waveform (mode Custom), and back.
void ApplyWaveform(const KxWaveform& waveform, StimSettings& stim);
KxWaveform WaveformOf(const StimSettings& stim, const std::string& name);

// The waveform file a settings record names, in the program folder: the
// name's last path part (a record cannot point outside the folder), with
// ".kds" added when it does not end so. Empty for an empty name.
std::string WaveformPath(const std::string& name);

} // namespace kx
