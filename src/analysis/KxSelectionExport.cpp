/*
 * Writes a stretch of channels as a tab-separated text table or as applet data, and works out the
 * target names of exports. Both writers open a CExportWriter, put their heading lines in its
 * buffer, let WriteRows pull samples through sel.read piece by piece, and commit at the end; a
 * false from any step returns before the commit. KxAppletScramble and KxAppletUnscramble are
 * inverse character mappings built from the same two alphabets.
 */
#include "analysis/KxSelectionExport.h"

#include "base/KxCLocale.h"
#include "base/KxSafeFile.h"
#include "base/KxText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {
// The pair the web player's reader knows: a fixed permutation of the plain
// alphabet, no character mapped to itself.
constexpr char kPlain[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz 0123456789-.";
constexpr char kSubst[] = "qN91DfBSXTM Qw7oRglhunc-VxIL30j25dsvEmYk6OJ.WyzaGeb8UAHKtPpCrZ4iF";
static_assert(sizeof kPlain == 66 && sizeof kSubst == 66, "65 characters each");

// Starts from the identity, so characters outside the alphabet, such as the line end and '^', pass
// unchanged. Swapping the two arguments gives the inverse table.
std::array<char, 256> Table(const char* from, const char* to)
{
    std::array<char, 256> t {};
    for (int c = 0; c < 256; ++c)
        t[static_cast<size_t>(c)] = static_cast<char>(c);
    for (size_t i = 0; from[i]; ++i)
        t[static_cast<unsigned char>(from[i])] = to[i];
    return t;
}

std::string Map(const std::string& line, const std::array<char, 256>& t)
{
    std::string out(line);
    for (char& c : out)
        c = t[static_cast<unsigned char>(c)];
    return out;
}

// Samples read per channel at a time: a few hundred kilobytes of floats
// for sixteen channels, however long the stretch.
constexpr int kPiece = 4096;

// Buffered writes to a safe file's descriptor, in the "C" locale.
class CExportWriter {
public:
    bool Open(const std::string& path, std::string& error)
    {
        if (!m_file.Open(path, error))
            return false;
        m_buf.reserve(kFlushAt + 256);
        return true;
    }
    void Text(const char* s) { m_buf += s; }
    void Text(const std::string& s) { m_buf += s; }
    // "%f " plus a tab, the table's cell.
    void Cell(double v)
    {
        char cell[64];
        // The returned length is the one snprintf wanted, which for a huge value exceeds the
        // buffer; the append is limited to the characters really stored.
        int n = std::snprintf(cell, sizeof cell, "%f \t", v);
        if (n > 0)
            m_buf.append(cell, std::min(static_cast<size_t>(n), sizeof cell - 1));
    }
    bool FlushIfFull(std::string& error) { return m_buf.size() < kFlushAt || Flush(error); }
    // The last part of the table is still in the buffer, so it must go out before the file is
    // committed.
    bool Commit(std::string& error) { return Flush(error) && m_file.Commit(error); }

private:
    bool Flush(std::string& error)
    {
        size_t done = 0;
        while (done < m_buf.size()) {
            ssize_t n = ::write(m_file.Fd(), m_buf.data() + done, m_buf.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // A write of zero bytes sets no errno, so it is reported as a full disk instead of
            // looping forever.
            if (n <= 0) {
                error = std::string("Cannot write the export file: ") + std::strerror(n < 0 ? errno : ENOSPC);
                return false;
            }
            done += static_cast<size_t>(n);
        }
        m_buf.clear();
        return true;
    }

    static constexpr size_t kFlushAt = 1 << 20;
    CKxSafeFile m_file;
    std::string m_buf;
    KxCLocaleScope m_locale;
};

// Writes the sample lines of the given channels, piece by piece.
bool WriteRows(CExportWriter& w, const KxSelection& sel, const std::vector<int>& channels, bool time,
    std::string& error, const KxSelectionProgress& progress)
{
    const int n = std::max(0, sel.nSamples);
    // A rate of zero or less counts as 1 to keep the time division valid.
    const int rate = std::max(1, sel.nRate);
    // Channel c owns the kPiece floats from c * kPiece, even in a shorter last piece: 10000
    // samples come as 4096, 4096 and 1808.
    std::vector<float> piece(channels.size() * kPiece);
    for (int first = 0; first < n; first += kPiece) {
        const int k = std::min(kPiece, n - first);
        for (size_t c = 0; c < channels.size(); ++c) {
            float* out = piece.data() + c * kPiece;
            // Zeroed before each read, so a missing reader or one that fills less gives 0 and not
            // the previous piece's samples.
            std::fill(out, out + k, 0.0f);
            if (sel.read)
                sel.read(channels[c], first, k, out);
        }
        for (int j = 0; j < k; ++j) {
            // In double: a float time drifts by a sample's worth within an hour.
            if (time)
                w.Cell(sel.dStartTime + static_cast<double>(first + j) / rate);
            for (size_t c = 0; c < channels.size(); ++c)
                w.Cell(piece[c * kPiece + static_cast<size_t>(j)]);
            w.Text("\n");
        }
        if (!w.FlushIfFull(error))
            return false;
        if (progress && !progress(static_cast<double>(first + k) / n)) {
            error = "Export cancelled.";
            return false;
        }
    }
    return true;
}

// The description separates its fields with spaces, so a title such as Left arm becomes Left^arm
// to remain one field.
std::string Field(const std::string& text)
{
    return KxReplaceAll(text, ' ', '^');
}

// Lists shorter than nChannels are allowed; the fallback stands in for the entries they lack.
template<class T> T At(const std::vector<T>& v, int i, T fallback)
{
    return i >= 0 && static_cast<size_t>(i) < v.size() ? v[static_cast<size_t>(i)] : fallback;
}

std::vector<int> DisplayedChannels(const KxSelection& sel)
{
    std::vector<int> shown;
    for (int c = 0; c < sel.nChannels; ++c)
        if (At(sel.displayed, c, false))
            shown.push_back(c);
    return shown;
}
} // namespace

std::string KxExportFileName(int type, const std::string& name, const std::string& folder)
{
    std::filesystem::path p(name);
    if (p.is_relative() && !folder.empty())
        p = std::filesystem::path(folder) / p;
    switch (type) {
    case kExportText:
    case kExportApplet: {
        const char* ext = type == kExportText ? ".txt" : ".kxp";
        std::string s = p.string();
        return KxEndsWith(s, ext) ? s : s + ext;
    }
    default:
        // Only the file name's extension: a dotted folder or a dated name
        // ("rat.2026.12.18") never loses its other dots.
        p.replace_extension(type == kExportBitmap ? ".bmp" : ".png");
        return p.string();
    }
}

bool KxWriteSelectionText(const KxSelection& sel, bool channelInfo, bool time, const std::string& path,
    std::string& error, const KxSelectionProgress& progress)
{
    CExportWriter w;
    if (!w.Open(path, error))
        return false;
    std::vector<int> channels;
    for (int c = 0; c < sel.nChannels; ++c)
        channels.push_back(c);
    if (channelInfo) {
        if (time)
            w.Text("Time\t");
        for (int c : channels)
            w.Text(KxFormat("Channel %d \t", c));
        w.Text("\n");
    }
    return WriteRows(w, sel, channels, time, error, progress) && w.Commit(error);
}

std::string KxAppletDescription(const KxSelection& sel)
{
    const std::vector<int> shown = DisplayedChannels(sel);
    std::string line = KxFormat("%d %d %d ", static_cast<int>(shown.size()), sel.nRate, sel.nSamples);
    for (int c : shown) {
        line += Field(At(sel.titles, c, std::string())) + " " + Field(At(sel.units, c, std::string())) + " ";
        line += KxFormat("%f %f ", static_cast<double>(At(sel.displayMax, c, 0.0f)),
            static_cast<double>(At(sel.displayMin, c, 0.0f)));
    }
    return line + "\n";
}

bool KxWriteAppletData(
    const KxSelection& sel, const std::string& path, std::string& error, const KxSelectionProgress& progress)
{
    CExportWriter w;
    if (!w.Open(path, error))
        return false;
    w.Text("ostrand_applet_data \n");
    // Only the description is scrambled; the first line and the rows stay plain. Rows use the same
    // DisplayedChannels list, so the columns match the order described.
    w.Text(KxAppletScramble(KxAppletDescription(sel)));
    return WriteRows(w, sel, DisplayedChannels(sel), false, error, progress) && w.Commit(error);
}

std::string KxAppletScramble(const std::string& line)
{
    static const std::array<char, 256> t = Table(kPlain, kSubst);
    return Map(line, t);
}

std::string KxAppletUnscramble(const std::string& line)
{
    static const std::array<char, 256> t = Table(kSubst, kPlain);
    return Map(line, t);
}

std::string KxExportTarget(const KxExportChoice& choice, const std::string& folder, bool& askReplace)
{
    const std::string target = KxExportFileName(choice.nType, choice.strName, folder);
    std::error_code ec;
    // True when the target exists and is not the file in strChosen: a choice of rat that turns
    // into an existing rat.txt still asks. A failed existence check counts as no file.
    askReplace = std::filesystem::exists(target, ec)
        && !(!choice.strChosen.empty() && KxSameFile(target, choice.strChosen));
    return target;
}
