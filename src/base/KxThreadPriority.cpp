/*
 * Asks for round-robin scheduling and, when that is refused, searches the nice values, returning
 * the outcome as text.
 */
#include "base/KxThreadPriority.h"

#include "base/KxCLocale.h"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

std::string KxRaiseThreadPriority(int rtPriority)
{
    sched_param param {};
    param.sched_priority
        = std::clamp(rtPriority, sched_get_priority_min(SCHED_RR), sched_get_priority_max(SCHED_RR));
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0)
        return KxFormat("real-time round-robin %d", param.sched_priority);
    // On Linux a nice value belongs to the thread (its kernel task id).
    const id_t tid = static_cast<id_t>(syscall(SYS_gettid));
    // -1 is also a valid nice value, so only errno, cleared beforehand, reveals a failure.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (errno != 0)
        return "normal (its priority could not be read)";
    // Going upwards, the first value accepted is the best one permitted; from nice 0 it tries -20
    // to -1.
    for (int nice = -20; nice < current; ++nice)
        if (setpriority(PRIO_PROCESS, tid, nice) == 0)
            return KxFormat("nice %d", nice);
    return KxFormat("normal (nice %d, no higher priority permitted)", current);
}
