#pragma once
// Colours as the program names them: 0x00BBGGRR values (blue in the high
// byte), the form every colour table of the program is written in.

#include <cstdint>

using KxColorRef = uint32_t;

constexpr KxColorRef KxRgb(int r, int g, int b)
{
    return static_cast<KxColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int KxRedOf(KxColorRef c)
{
    return static_cast<int>(c & 0xFF);
}
constexpr int KxGreenOf(KxColorRef c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int KxBlueOf(KxColorRef c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}

// The opaque 0xAARRGGBB pixel of a colour, as 32-bit images store it.
constexpr uint32_t KxPixelOf(KxColorRef c)
{
    return 0xFF000000u | (static_cast<uint32_t>(KxRedOf(c)) << 16)
        | (static_cast<uint32_t>(KxGreenOf(c)) << 8) | static_cast<uint32_t>(KxBlueOf(c));
}
