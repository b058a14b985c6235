#pragma once
// Wall-clock record: seconds since 1970 and milliseconds.

#include <cstdint>

struct KxClock {
    int64_t m_nTime = 0;     // seconds since 1970
    int m_nMilliseconds = 0; // 0..999

    double Seconds() const { return static_cast<double>(m_nTime) + m_nMilliseconds / 1000.0; }
};

KxClock KxNow();

// The clock KxNow() reads; tests replace it to fix the time. nullptr restores
// the system clock. Not for use while other threads read the clock.
using KxClockSource = KxClock (*)();
void SetClockSource(KxClockSource source);
