#pragma once
// The stimulator settings record: what the unit's analog output plays during
// a session. Shared by the recording file, the settings file, the stimulator
// page and the device programming. Times in milliseconds, levels in volts.
// Plain data; copying copies every field.

#include <string>

struct StimSettings {
    enum { kMaxSegments = 32 };
    enum Mode { Off = 0, Pulses = 1, Trains = 2, Constant = 3, Step = 4, Custom = 5 };

    int m_nRepeatCount = 1;      // plays of the segment table (USB unit)
    int m_nPointCount = 32;      // segments in use
    int m_nMode = Off;           // 0 Off .. 5 Custom
    float m_fPulseWidth = 5.0f;  // on time of a pulse
    float m_fInterval = 5.0f;    // off time after a pulse
    int m_nPulseCount = 1;       // pulses per series; 0 = continuous (serial unit)
    float m_fAmplitude = 0.0f;   // pulse level; Constant: the level; Step: start
    int m_nTrainInterval = 10;   // Trains: period from one train start to the next
    int m_nTrainCount = 0;       // Trains: number of trains
    float m_fStartDelay = 0.0f;  // delay from session start to the first pulse
    int m_nOnMultiplier = 0;     // serial firmware <= 3: computed on-time multiplier
    int m_nOffMultiplier = 0;    // serial firmware <= 3: computed off-time multiplier
    float m_fStepWidth = 5.0f;   // Step: duration of each step
    float m_fInterStepWidth = 5.0f; // Step: gap at the holding potential; 0 = none
    float m_fEndAmplitude = 0.0f;   // Step: ending amplitude
    int m_nStepCount = 2;        // Step: number of steps
    float m_fFrequency = 100.0f; // Pulses, Trains (Hz)
    float m_afSegmentDuration[kMaxSegments] = {}; // segment table: durations
    float m_afSegmentLevel[kMaxSegments] = {};    // segment table: levels
    std::string m_strWaveformFile;                // Custom: the .kds waveform file
    int m_nLastProgrammed = 0;   // 1 after serial, 4 after USB programming
    float m_fHoldingPotential = 0.0f; // Step: level between and after the steps
};
