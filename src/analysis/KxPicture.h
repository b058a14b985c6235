#pragma once
// Pictures of the analysis graph as files: a Windows bitmap (24 bits per
// pixel, no colour table, rows bottom-up and padded to four bytes, as the
// format lays them out) or a PNG through libpng. The window copies its
// graph region into a KxRgbImage; this encodes and writes it.
//
// Threads: any thread; nothing is shared.

#include <cstdint>
#include <string>
#include <vector>

struct KxRgbImage {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<uint32_t> pixels; // 0xRRGGBB, rows from the top
};

// The whole .bmp file: the 14-byte file header ("BM", file size, two zero
// reserved words, offset of the pixels), the 40-byte information header,
// then the pixel rows.
std::vector<uint8_t> KxEncodeBmp(const KxRgbImage& image);

// An 8-bit RGB, non-interlaced PNG at zlib's default compression; false
// with error set when libpng refuses.
bool KxEncodePng(const KxRgbImage& image, std::vector<uint8_t>& out, std::string& error);

// Encodes as .bmp (png false) or .png and writes path through a temporary
// that replaces it only when complete.
bool KxWritePicture(const KxRgbImage& image, bool png, const std::string& path, std::string& error);
