/*
 * Turns a stimulator record into the vertices of one line, appended in drawing order to a single
 * shared vector. The helpers count time in milliseconds and Add scales it to seconds, while direct
 * push_back calls pass seconds already. A vertical edge is two points with the same time, so the
 * order of the calls shapes the line.
 */
#include "stimulator/KxStimPreview.h"

#include <algorithm>

namespace {
constexpr double kMs = 0.001;
constexpr int kContinuousPulses = 4; // drawn for a pulse count of 0 (continuous)

void Add(std::vector<KxPreviewPoint>& p, double ms, double volts)
{
    p.push_back({ms * kMs, volts});
}

void AddPulses(std::vector<KxPreviewPoint>& p, const StimSettings& s, int count, bool lastPoint)
{
    const double d = s.m_fStartDelay;
    const double f = s.m_fFrequency;
    if (!(f > 0))
        return;
    const double w = s.m_fPulseWidth;
    // The low part is what the period leaves after the pulse: at 10 Hz with a 2 ms pulse, 1000 /
    // 10 - 2 = 98 ms.
    const double i = 1000.0 / f - w;
    const double a = s.m_fAmplitude;
    const int n = count > 0 ? count : kContinuousPulses;
    double t = d;
    for (int k = 0; k < n; ++k) {
        Add(p, t, a);
        Add(p, t + w, a);
        Add(p, t + w, 0);
        Add(p, t + w + i, 0);
        t += w + i;
    }
    // Extends the baseline two periods past the last pulse: 3 pulses at 10 Hz without delay end at
    // 0.3 s and the line at 0.5 s.
    if (lastPoint && count >= 1)
        p.push_back({d * kMs + (count + 2) / f, 0});
}

void AddSteps(std::vector<KxPreviewPoint>& p, const StimSettings& s)
{
    const double d = s.m_fStartDelay;
    const int steps = std::max(0, s.m_nStepCount);
    const double sw = s.m_fStepWidth;
    const double isw = s.m_fInterStepWidth;
    const double start = s.m_fAmplitude;
    const double end = s.m_fEndAmplitude;
    const double hold = s.m_fHoldingPotential;
    double t = d;
    for (int k = 0; k <= steps; ++k) {
        // Draws steps + 1 levels, both ends included: 0 to 4 V in 4 steps gives 0, 1, 2, 3, 4.
        // With 0 steps the start level stands alone and nothing is divided by 0.
        const double level = steps > 0 ? start + (end - start) * k / steps : start;
        const bool last = k == steps;
        Add(p, t, level);
        Add(p, t + sw, level);
        if (isw > 0) {
            Add(p, t + sw, hold);
            Add(p, t + sw + isw, hold);
        } else {
            Add(p, t + sw, level);
            Add(p, t + sw, last ? hold : level);
        }
        t += sw + isw;
    }
    Add(p, (sw + isw) * (steps + 2) + d, hold);
}

void AddCustom(std::vector<KxPreviewPoint>& p, const StimSettings& s)
{
    // Each segment holds its level up to its point's time, as the unit plays it.
    const int n = std::clamp(s.m_nPointCount, 0, static_cast<int>(StimSettings::kMaxSegments));
    double t = 0;
    double level = 0;
    for (int k = 0; k < n; ++k) {
        const double next = s.m_afSegmentLevel[k];
        Add(p, t, level);
        Add(p, t, next);
        level = next;
        // A negative duration counts as 0, so time never runs backwards.
        t += std::max(0.0f, s.m_afSegmentDuration[k]);
    }
    Add(p, t, level);
}
} // namespace

std::vector<KxPreviewPoint> KxStimPreviewPoints(const StimSettings& s)
{
    std::vector<KxPreviewPoint> p;
    const double d = s.m_fStartDelay;
    switch (s.m_nMode) {
    case StimSettings::Pulses:
        Add(p, 0, 0);
        Add(p, d, 0);
        AddPulses(p, s, s.m_nPulseCount, true);
        break;
    case StimSettings::Trains:
        Add(p, 0, 0);
        Add(p, d, 0);
        // At least 1, so a train never falls into the continuous drawing that AddPulses gives a
        // count of 0.
        AddPulses(p, s, std::max(1, s.m_nPulseCount), false);
        break;
    case StimSettings::Constant:
        Add(p, 0, 0);
        Add(p, d, 0);
        Add(p, d, s.m_fAmplitude);
        // The level runs to five times the delay, so the delay fills a fifth of the width; with no
        // delay that would be no width at all, hence a fixed 1 s.
        if (d > 0)
            Add(p, 5 * d, s.m_fAmplitude);
        else
            p.push_back({1.0, s.m_fAmplitude});
        break;
    case StimSettings::Step:
        Add(p, 0, 0);
        Add(p, d, 0);
        AddSteps(p, s);
        break;
    case StimSettings::Custom:
        AddCustom(p, s);
        break;
    default:
        p.push_back({0.0, 0.0});
        p.push_back({100.0, 0.0});
        break;
    }
    return p;
}
