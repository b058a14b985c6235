/*
 * Small helpers for cutting numbers to three decimals, replacing characters and testing suffixes.
 */
#include "model/KxText.h"

#include <cmath>

float KxRound3(double value)
{
    // Cuts toward zero: 1.2349 gives 1.234, -1.2349 gives -1.234.
    return static_cast<float>(std::trunc(value * 1000.0) * 0.001);
}

std::string KxReplaceAll(std::string text, char from, char to)
{
    for (char& c : text)
        if (c == from)
            c = to;
    return text;
}

bool KxEndsWith(const std::string& text, const std::string& suffix)
{
    // The size test comes first because the unsigned subtraction would wrap for a shorter text.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}
