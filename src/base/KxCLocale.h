#pragma once
// Formatted text I/O that always uses the "C" numeric locale, whatever the
// user's locale is, so files stay portable (a German locale would otherwise
// write 10,000000). Safe to call from any thread.

#include <cstdarg>
#include <cstdio>
#include <string>

// Makes the calling thread use the "C" locale until destroyed.
class KxCLocaleScope {
public:
    KxCLocaleScope();
    ~KxCLocaleScope();
    KxCLocaleScope(const KxCLocaleScope&) = delete;
    KxCLocaleScope& operator=(const KxCLocaleScope&) = delete;

private:
    void* m_pPrevious;
};

std::string KxFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string KxVFormat(const char* fmt, va_list args);
int KxFprintf(FILE* file, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int KxFscanf(FILE* file, const char* fmt, ...) __attribute__((format(scanf, 2, 3)));
int KxSscanf(const char* text, const char* fmt, ...) __attribute__((format(scanf, 2, 3)));
