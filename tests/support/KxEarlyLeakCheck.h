#pragma once
// Runs LeakSanitizer's check at the end of main, while the threads Qt keeps
// (its thread pool, helpers of plugins) are idle, instead of at exit, where
// static destructors are just ending those threads: LeakSanitizer's tracer
// now and then crashes on a thread caught half way out ("Tracer caught
// signal 11") after every test has passed. The check at exit is then skipped.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
inline void KxEarlyLeakCheck()
{
    __lsan_do_leak_check();
}
#else
inline void KxEarlyLeakCheck() {}
#endif
