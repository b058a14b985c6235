/*
 * Serves wall-clock time from a replaceable function pointer, falling back to the system clock
 * while none is set.
 */
#include "base/KxClock.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<KxClockSource> g_clockSource{nullptr};

KxClock SystemNow()
{
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    KxClock c;
    // For example, 1234567 ms splits into 1234 s and 567 ms.
    c.m_nTime = ms / 1000;
    c.m_nMilliseconds = static_cast<int>(ms % 1000);
    return c;
}
} // namespace

KxClock KxNow()
{
    KxClockSource source = g_clockSource.load();
    return source ? source() : SystemNow();
}

void SetClockSource(KxClockSource source)
{
    g_clockSource.store(source);
}
