#pragma once
// Raising the calling thread's scheduling priority, best effort: real-time
// round-robin scheduling where the system permits it, otherwise the lowest
// nice value (highest priority) the thread may take; when neither is
// permitted the thread stays as it was. Nothing fails: the caller logs what
// was granted. Callable from any thread; affects only the calling thread.

#include <string>

// Tries real-time scheduling at rtPriority (1-99; a moderate value keeps the
// kernel's own threads above it), then nice values from -20 up to the
// thread's current one. Returns what the thread runs at now, e.g.
// "real-time round-robin 20", "nice -5" or "normal (nice 0, no higher
// priority permitted)".
std::string KxRaiseThreadPriority(int rtPriority);
