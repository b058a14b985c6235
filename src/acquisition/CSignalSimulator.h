#pragma once
// The test signals of the Demo source. Scan t of a recording (the phase)
// gives, in 16-bit converter counts truncated toward zero, with
// x = t * 3.14 / 18:
//   channel 1: (sin x + 2.5) * 1638.4
//   channel 2: (2 cos x + 2.5) * 1638.4
//   channel 3: 3000
//   channel 4 and higher: (0.01 t + 2.5) * 1638.4, kept to 16 bits (a ramp
//   that wraps)
// At the Demo's raw scale (10/8192 V per count, -5 V) they read as 2 sin x V,
// 4 cos x V, about -1.34 V and a ramp of 0.02 V per scan.
// Plain functions, any thread.

#include <cstdint>

class CSignalSimulator {
public:
    static constexpr double kPhaseStep = 0.17444444444444443; // 3.14 / 18

    // Sample of channel (0-based) at phase t.
    static uint16_t Sample(int channel, int64_t t);
    // One scan of n channels at phase t into out[0..n).
    static void Scan(int64_t t, int n, uint16_t* out);
};
