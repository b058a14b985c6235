#pragma once
// What the settings-file reader asks of the stimulator once it has read a
// stimulator record. The waveform-file reader and the segment-table code own
// the bodies; until they are in place the record stays as read.

#include "model/StimSettings.h"

// Custom mode: load the .kds waveform file named in stim.m_strWaveformFile
// into the segment table. Nothing happens when the name is empty or the file
// cannot be opened.
void StimLoadCustomWaveform(StimSettings& stim);

// Recompute the values the mode's fields imply (interval from frequency,
// segment table).
void StimRecalcDerived(StimSettings& stim);
