/*
 * Encodes an image of 0xRRGGBB pixels, top row first, as BMP or PNG in memory and writes the
 * result to a file. KxWritePicture encodes before it opens the file, so a failed encoding never
 * touches the path, and it commits only once all bytes are written. A libpng error travels from
 * PngError through the message in PngSink back to EncodeRows, and KxEncodePng makes it the
 * caller's error text.
 */
#include "analysis/KxPicture.h"

#include "base/KxSafeFile.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
// Stores the low byte first whatever the host's byte order, as BMP requires: 0x1234 becomes 34 12.
// The vector must already reach past at + 1.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// One sink serves libpng as both its output and its error pointer. It does not own out, which must
// outlive the encoding.
struct PngSink {
    std::vector<uint8_t>* out;
    char message[200];
};

void PngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->out->insert(sink->out->end(), data, data + length);
}

// Output goes to memory, so there is nothing to flush.
void PngFlush(png_structp)
{
}

// libpng requires that an error handler does not return. The text is copied, cut to the buffer if
// need be, before the jump abandons the calls in between.
void PngError(png_structp png, png_const_charp message)
{
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

// Warnings are dropped and encoding goes on; without this handler libpng would print them to
// stderr.
void PngWarning(png_structp, png_const_charp)
{
}

// libpng reports errors by longjmp: everything this frame holds is plain
// data, so nothing is skipped that needed destroying.
bool EncodeRows(PngSink& sink, int width, int height, png_bytep* rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, PngError, PngWarning);
    if (!png) {
        std::snprintf(sink.message, sizeof sink.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(sink.message, sizeof sink.message, "out of memory");
        return false;
    }
    // PngError lands here with a nonzero value, so this must come before the calls below. png and
    // info do not change between here and a jump, which keeps them valid for the cleanup.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, PngWrite, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
        PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
} // namespace

std::vector<uint8_t> KxEncodeBmp(const KxRgbImage& image)
{
    // Negative sizes count as 0, which gives a file of the 54 header bytes alone.
    const int w = std::max(0, image.nWidth), h = std::max(0, image.nHeight);
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, and (15 + 3) with its
    // low two bits cleared is 16. The padding stays zero from the vector's construction.
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
    const size_t offset = 14 + 40;
    const size_t size = offset + stride * static_cast<size_t>(h);
    std::vector<uint8_t> b(size, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(size));
    Put32(b, 10, static_cast<uint32_t>(offset));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(w));
    Put32(b, 22, static_cast<uint32_t>(h)); // positive: the last row comes first
    Put16(b, 26, 1); // planes
    Put16(b, 28, 24); // bits per pixel
    Put32(b, 30, 0); // BI_RGB
    Put32(b, 34, static_cast<uint32_t>(stride * static_cast<size_t>(h)));
    Put32(b, 38, 3780); // 96 dots per inch, in dots per metre
    Put32(b, 42, 3780);
    for (int y = 0; y < h; ++y) {
        // Rows are stored bottom up: with h = 3, image row 0 goes to file row 2.
        uint8_t* row = b.data() + offset + stride * static_cast<size_t>(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
            // Pixels missing from a short array come out black instead of being read past its end.
            const uint32_t p = i < image.pixels.size() ? image.pixels[i] : 0;
            row[3 * x] = static_cast<uint8_t>(p); // blue, green, red
            row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(p >> 16);
        }
    }
    return b;
}

bool KxEncodePng(const KxRgbImage& image, std::vector<uint8_t>& out, std::string& error)
{
    const int w = image.nWidth, h = image.nHeight;
    // PngWrite appends, so bytes from an earlier use would end up before the PNG signature.
    out.clear();
    if (w <= 0 || h <= 0) {
        error = "The picture is empty.";
        return false;
    }
    // Widened before multiplying: 20000 x 40000 pixels need 2.4 billion bytes, more than an int
    // holds.
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        uint8_t* row = rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 3;
        // rows points into rgb, so rgb must not be resized until EncodeRows returns.
        rows[static_cast<size_t>(y)] = row;
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
            const uint32_t p = i < image.pixels.size() ? image.pixels[i] : 0;
            // PNG wants red first, the reverse of the BMP order: 0x112233 is stored as 11 22 33.
            row[3 * x] = static_cast<uint8_t>(p >> 16);
            row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(p);
        }
    }
    PngSink sink {&out, {}};
    if (!EncodeRows(sink, w, h, rows.data())) {
        error = std::string("The PNG picture could not be made: ") + sink.message;
        // A failure midway may have left part of a PNG in out.
        out.clear();
        return false;
    }
    return true;
}

bool KxWritePicture(const KxRgbImage& image, bool png, const std::string& path, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (png) {
        if (!KxEncodePng(image, bytes, error))
            return false;
    } else {
        bytes = KxEncodeBmp(image);
    }
    CKxSafeFile file;
    if (!file.Open(path, error))
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        // write may accept fewer bytes than asked, so each pass goes on from done.
        ssize_t n = ::write(file.Fd(), bytes.data() + done, bytes.size() - done);
        // A signal interrupted the call before anything was written; the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so it is reported as a full disk.
            error = std::string("Cannot write the picture: ") + std::strerror(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return file.Commit(error);
}
