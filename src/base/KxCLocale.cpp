/*
 * Switches the calling thread to one shared "C" locale for the length of a scope and runs the
 * printf and scanf families inside it. KxFormat gets its scope through KxVFormat; the file and
 * scan functions each open their own. uselocale acts on one thread, so the others keep their
 * locale.
 */
#include "base/KxCLocale.h"

#include <clocale>
#include <locale.h>
#include <vector>

namespace {
locale_t CLocale()
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}
} // namespace

// uselocale returns the locale it replaces, so nested scopes unwind correctly in reverse order.
KxCLocaleScope::KxCLocaleScope() : m_pPrevious(uselocale(CLocale())) {}

KxCLocaleScope::~KxCLocaleScope()
{
    uselocale(static_cast<locale_t>(m_pPrevious));
}

std::string KxVFormat(const char* fmt, va_list args)
{
    KxCLocaleScope c;
    va_list copy;
    // The first vsnprintf uses up its list, so it gets a copy and args stays fresh for the second
    // pass.
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    // n excludes the terminator: 255 still fits in small, 256 needs a 257-byte buffer.
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, args);
    return std::string(big.data(), static_cast<size_t>(n));
}

std::string KxFormat(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string s = KxVFormat(fmt, args);
    va_end(args);
    return s;
}

int KxFprintf(FILE* file, const char* fmt, ...)
{
    KxCLocaleScope c;
    va_list args;
    va_start(args, fmt);
    int n = std::vfprintf(file, fmt, args);
    va_end(args);
    return n;
}

int KxFscanf(FILE* file, const char* fmt, ...)
{
    KxCLocaleScope c;
    va_list args;
    va_start(args, fmt);
    int n = std::vfscanf(file, fmt, args);
    va_end(args);
    return n;
}

int KxSscanf(const char* text, const char* fmt, ...)
{
    KxCLocaleScope c;
    va_list args;
    va_start(args, fmt);
    int n = std::vsscanf(text, fmt, args);
    va_end(args);
    return n;
}
