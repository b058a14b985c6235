/*
 * Opens, writes and closes the log under one mutex for each call, and reads the marker back from
 * its start. Appending and rewriting differ only in the fopen mode. WriteLogF formats first and
 * passes the result to WriteLogLine, so the lock is not held while formatting.
 */
#include "base/KxLog.h"

#include "base/KxCLocale.h"
#include "base/KxGlobals.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {
// Keeps lines from two threads from interleaving inside one write.
std::mutex& LogMutex()
{
    static std::mutex m;
    return m;
}

void WriteMode(const std::string& text, const char* mode)
{
    std::lock_guard<std::mutex> lock(LogMutex());
    FILE* f = std::fopen(KxLogPath().c_str(), mode);
    if (!f)
        return;
    // The text goes out as given, so a line break must already be part of it.
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}
} // namespace

std::string KxLogPath()
{
    return KxProgramFile("\\ostrand.log");
}

void WriteLogLine(const std::string& text)
{
    WriteMode(text, "ab");
}

void WriteLogF(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string s = KxVFormat(fmt, args);
    va_end(args);
    WriteLogLine(s);
}

void RewriteLog(const std::string& text)
{
    WriteMode(text, "wb");
}

int ReadRunMarker()
{
    FILE* f = std::fopen(KxLogPath().c_str(), "rb");
    if (!f)
        return 0;
    int marker = 0;
    if (KxFscanf(f, "%d", &marker) != 1)
        marker = 0;
    std::fclose(f);
    return marker;
}
