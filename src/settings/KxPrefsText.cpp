/*
 * Formats and parses numbers for edit fields and builds the messages shown for bad input. The
 * parsers return false and leave the caller's value untouched when the text is refused.
 */
#include "settings/KxPrefsText.h"

#include "base/KxCLocale.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

const char kKxEnterInteger[] = "Please enter an integer.";
const char kKxEnterNumber[] = "Please enter a number.";

std::string KxIntRangeMessage(int low, int high)
{
    return KxFormat("Please enter an integer between %d and %d.", low, high);
}

std::string KxRealRangeMessage(const char* low, const char* high)
{
    return std::string("Please enter a number between ") + low + " and " + high + ".";
}

int KxTruncToInt(double value)
{
    // The range tests come before the cast because casting NaN or an out-of-range double to int is
    // undefined.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(std::trunc(value));
}

namespace {
bool OnlyBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return *p == '\0';
}
} // namespace

bool KxParseInt(const std::string& text, int& value)
{
    const char* start = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse good text. "12 " is accepted; "12abc" and an empty field are not.
    errno = 0;
    long parsed = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX || !OnlyBlanks(end))
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool KxParseFloat(const std::string& text, float& value)
{
    double parsed = 0;
    int used = 0;
    // %n stores how many characters were consumed and is not counted in the result, so the rest
    // can be checked for stray text. The 3.0e38 bound keeps the cast below within float range.
    if (KxSscanf(text.c_str(), " %lf%n", &parsed, &used) != 1 || !OnlyBlanks(text.c_str() + used)
        || !std::isfinite(parsed) || std::fabs(parsed) > 3.0e38)
        return false;
    value = static_cast<float>(parsed);
    return true;
}

std::string KxFloatText(double value)
{
    return KxFormat("%.6g", value);
}
