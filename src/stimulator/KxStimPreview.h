#pragma once
// The waveform the "Stimulator" page previews (graph "Stimulus Protocol"):
// the vertices of the line for the record's mode, X in seconds, Y in volts.
// A few pulses or one train show the shape; the number of trains and the
// inter-train duration do not show. A frequency of 0 or less (a value still
// being typed) draws only the delay, never a division by it.
//
// Threads: any; no state.

#include "model/StimSettings.h"

#include <vector>

struct KxPreviewPoint {
    double m_dX; // s
    double m_dY; // V
};

std::vector<KxPreviewPoint> KxStimPreviewPoints(const StimSettings& stim);
