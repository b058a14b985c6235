/*
 * Turns a document's blocks into EDF+ files or one comma-separated table. BlockColumns decides for
 * both which channels and how many samples count, and a block it leaves empty is skipped. The EDF+
 * path writes each block to a temporary, checks the closed file against its own header, and
 * renames the temporaries over their targets only after the last block has succeeded. The table
 * path streams text through a buffer into one CKxSafeFile and commits it at the end. Errors travel
 * in KxExportResult, whose bOk is set as the last step.
 */
#include "analysis/KxRecordingExport.h"

#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxSafeFile.h"
#include "base/KxUtf8.h"
#include "model/CKymaDoc.h"

#include <edflib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The channels of a block that hold samples (a channel that recorded
// nothing is left out), and the samples each exports: the shortest channel
// decides, so every column has a value in every line.
struct Columns {
    std::vector<int> channels;
    int n = 0;
};

// Channels of 0, 1000 and 990 samples give the last two with n = 990. Callers divide by the rate
// and index up to n - 1, relying on the checks made here.
Columns BlockColumns(const CBlock& b)
{
    Columns cols;
    int count = std::min(b.m_nChannels, static_cast<int>(b.m_channels.size()));
    for (int c = 0; c < count; ++c) {
        int samples = b.m_channels[static_cast<size_t>(c)].GetSampleCount();
        if (samples <= 0)
            continue;
        cols.n = cols.channels.empty() ? samples : std::min(cols.n, samples);
        cols.channels.push_back(c);
    }
    // Without a positive rate there is no time axis, so the block counts as empty and no later
    // division sees a zero rate.
    if (b.m_nRate <= 0)
        cols = Columns();
    return cols;
}

// EDF header texts are printable ASCII; the few non-ASCII characters that
// are common in units and titles get their usual spelling.
std::string Ascii(const std::string& bytes)
{
    std::string text = KxTextForDisplay(bytes), out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        if (c < 0x80) {
            out += ' ';
            continue;
        }
        // One UTF-8 character: its lead byte and continuation bytes.
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        std::string ch = text.substr(i, len);
        i += len - 1;
        // Unicode has the micro sign and the Greek letter mu as separate characters; both become
        // u, so either spelling of microvolt gives uV.
        if (ch == "\xC2\xB5" || ch == "\xCE\xBC")
            out += 'u';
        else if (ch == "\xC2\xB0")
            out += "deg";
        else if (ch == "\xCE\x94")
            out += "D";
        else
            out += '_';
    }
    return out;
}

// A path beside target for writing before the rename over it, with the
// permissions the target keeps after it (mkstemp's 0600 would hide the
// export from everyone else in the lab).
std::string TempBeside(const std::string& target, std::string& error)
{
    std::string temp;
    int fd = KxCreateTempBeside(target, temp);
    if (fd < 0) {
        const int err = errno;
        error = "Cannot write " + target + ": " + std::strerror(err);
        return std::string();
    }
    // Just the name is needed from here: EDFlib opens the path itself, and the empty file keeps
    // the name taken meanwhile.
    close(fd);
    return temp;
}

// Owns the temporaries of one export: temps[i] goes to targets[i], so both lists must grow
// together. An early return runs the destructor, which deletes whatever has not been renamed.
struct TempFiles {
    std::vector<std::string> temps, targets;
    ~TempFiles()
    {
        for (const std::string& t : temps)
            std::remove(t.c_str());
    }
    bool Commit(std::string& error)
    {
        for (size_t i = 0; i < temps.size(); ++i) {
            if (std::rename(temps[i].c_str(), targets[i].c_str()) != 0) {
                error = "Cannot write " + targets[i] + ": " + std::strerror(errno);
                return false;
            }
            // A renamed entry is blanked, so if a later rename fails the destructor goes after the
            // remaining temporaries alone.
            temps[i].clear();
        }
        temps.clear();
        return true;
    }
};

// Seconds of the recording's time base: the wall clock of time 0.
bool StartDateTime(double when, std::tm& tm, int& subsecond)
{
    if (!(when > 0.0) || !std::isfinite(when))
        return false;
    double whole = std::floor(when);
    std::time_t t = static_cast<std::time_t>(whole);
    if (!localtime_r(&t, &tm))
        return false;
    // EDF stores the year in two digits, read as 1985 to 2084, so other years cannot be expressed.
    if (tm.tm_year + 1900 < 1985 || tm.tm_year + 1900 > 2084)
        return false;
    // EDFlib advises 100 us resolution.
    subsecond = static_cast<int>(std::floor((when - whole) * 10000.0)) * 1000;
    // The unit is 100 ns: a fraction of 0.25 s gives 2500 steps of 100 us and so 2500000. The
    // clamp keeps the value below one full second.
    subsecond = std::clamp(subsecond, 0, 9999000);
    return true;
}

// The channel's units at the converter's two ends, EDF's physical range.
void PhysicalRange(const CChannel& ch, double& lo, double& hi)
{
    // Count 0 is written as digital -32768 and 65535 as 32767, so readers recover the calibration
    // only if the range is taken at exactly these counts. A negative slope makes lo the greater
    // one.
    lo = ch.CountToUnits(0.0);
    hi = ch.CountToUnits(65535.0);
    // Equal ends would give every sample the same value, so the range falls back to raw counts.
    if (lo == hi || !std::isfinite(lo) || !std::isfinite(hi)) {
        lo = 0.0;
        hi = 65535.0;
    }
}

// The header keeps each end in 8 characters; EDFlib writes a wider number as
// a cut-off or garbled field, which readers take for another range.
bool FitsHeaderField(double v)
{
    // 99999999 and -9999999 are the widest whole numbers of 8 characters; the minus sign costs one
    // digit, hence the uneven limits. NaN fails as well.
    return v < 1e8 && v > -1e7;
}

// Reads an unsigned decimal from a fixed-width ASCII header field.
bool HeaderNumber(const char* field, size_t width, long long& value)
{
    std::string text(field, width);
    size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
    if (b == std::string::npos)
        return false;
    auto r = std::from_chars(text.data() + b, text.data() + e + 1, value);
    // Digits must fill the trimmed field to its end, so "12x" fails, and so does -1, which EDF
    // uses for a record count not yet known.
    return r.ec == std::errc() && r.ptr == text.data() + e + 1 && value >= 0;
}

// EDFlib writes through stdio and ignores failed writes, so a full disk or a
// quota left a cut-off file that was reported as exported. The file is held
// to its own header instead, once its data have reached the disk.
bool EdfFileComplete(const std::string& path, std::string& error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    if (!ok)
        error = std::strerror(errno);
    struct stat st {};
    ok = ok && ::fstat(fd, &st) == 0;
    long long headerBytes = 0, records = 0, signals = 0, perRecord = 0;
    std::vector<char> header(256);
    // Each test runs only if those before it passed. The header length must equal 256 bytes plus
    // 256 per signal, so 3 signals give 1024. This also bounds the resize below, as a
    // four-character signal count cannot pass 9999.
    ok = ok && ::pread(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size())
        && HeaderNumber(&header[184], 8, headerBytes) && HeaderNumber(&header[236], 8, records)
        && HeaderNumber(&header[252], 4, signals) && headerBytes == 256 * (signals + 1);
    if (ok) {
        header.resize(static_cast<size_t>(headerBytes));
        ok = ::pread(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
        // Each signal's samples per record, 8 characters, after 216 characters of other fields.
        for (long long s = 0; s < signals && ok; ++s) {
            long long n = 0;
            ok = HeaderNumber(&header[static_cast<size_t>(256 + signals * 216 + s * 8)], 8, n);
            perRecord += n;
        }
    }
    // EDF samples take two bytes: with a 1024-byte header, 10 records and 450 samples per record
    // the file must have 1024 + 10 * 450 * 2 = 10024 bytes. Annotation signals are in the count as
    // well.
    const long long expected = headerBytes + records * perRecord * 2;
    if (ok && st.st_size != expected) {
        ok = false;
        error = KxFormat("only %lld of its %lld bytes were written (is the disk full?)",
            static_cast<long long>(st.st_size), expected);
    } else if (!ok && error.empty()) {
        error = "its header was not written whole (is the disk full?)";
    }
    close(fd);
    return ok;
}

// Writes one block to path, a temporary the caller removes on failure. The block must be one that
// ExportedBlocks lists, since n and the rate have to be above zero. done and share place its
// progress within the whole export. Header settings come before the records because EDFlib accepts
// them only before the first samples.
bool WriteEdfBlock(const CKymaDoc& doc, int blockIndex, const std::string& path, double done, double share,
    const KxExportProgress& progress, KxExportResult& result)
{
    const CBlock& b = doc.m_blocks[static_cast<size_t>(blockIndex)];
    const Columns cols = BlockColumns(b);
    const int channels = static_cast<int>(cols.channels.size());
    const int n = cols.n;
    const int rate = b.m_nRate;
    // Rounds up: 1050 samples at 200 per second make 6 records, the last with 50 real samples.
    const int records = (n + rate - 1) / rate;

    std::vector<int> markSamples;
    std::vector<std::string> markTexts;
    for (const CComment& c : doc.m_comments) {
        if (c.m_nBlock != blockIndex)
            continue;
        double s = c.m_nSample >= 0 ? c.m_nSample : std::trunc(rate * (c.m_dTime - b.m_fStartTime));
        // In a block of 1000 samples a mark at 1000 moves to 999 and is counted as moved.
        double kept = std::clamp(s, 0.0, static_cast<double>(n - 1));
        if (kept != s)
            ++result.nMarksMoved;
        markSamples.push_back(static_cast<int>(kept));
        markTexts.push_back(KxTextForDisplay(c.m_strText));
    }
    // Each data record carries one annotation per annotation signal.
    int annotSignals = std::max(1, static_cast<int>((markSamples.size() + records - 1) / records));
    // 25 marks in 10 records need 3 annotation signals, rounded up from 2.5. One is asked for even
    // without marks, as EDF+ keeps each record's time in it.
    if (annotSignals > 64) {
        result.strError = KxFormat("Block %d has more marks (%d) than an EDF+ file of %d records can hold.",
            blockIndex + 1, static_cast<int>(markSamples.size()), records);
        return false;
    }

    for (int c = 0; c < channels; ++c) {
        const CChannel& ch = b.m_channels[static_cast<size_t>(cols.channels[static_cast<size_t>(c)])];
        double lo = 0.0, hi = 0.0;
        PhysicalRange(ch, lo, hi);
        if (!FitsHeaderField(lo) || !FitsHeaderField(hi)) {
            result.strError = KxFormat("%s of block %d spans %g to %g %s, more than an EDF+ header can hold "
                                       "(8 characters). Give the channel larger units and export again.",
                KxTextForDisplay(ch.m_strTitle).c_str(), blockIndex + 1, lo, hi,
                KxTextForDisplay(ch.m_strUnits).c_str());
            return false;
        }
    }

    int h = edfopen_file_writeonly(path.c_str(), EDFLIB_FILETYPE_EDFPLUS, channels);
    if (h < 0) {
        result.strError = KxFormat("Cannot write %s (EDFlib error %d).", path.c_str(), h);
        return false;
    }
    // From here on ok gates each step, so a failed call skips the rest but still reaches
    // edfclose_file.
    bool ok = edf_set_number_of_annotation_signals(h, annotSignals) == 0;
    for (int c = 0; c < channels && ok; ++c) {
        const CChannel& ch = b.m_channels[static_cast<size_t>(cols.channels[static_cast<size_t>(c)])];
        double lo = 0.0, hi = 0.0;
        PhysicalRange(ch, lo, hi);
        // The frequency equals the samples per record, as records last one second. The digital
        // range matches the count shift applied below.
        ok = edf_set_samplefrequency(h, c, rate) == 0 && edf_set_digital_minimum(h, c, -32768) == 0
            && edf_set_digital_maximum(h, c, 32767) == 0 && edf_set_physical_minimum(h, c, lo) == 0
            && edf_set_physical_maximum(h, c, hi) == 0
            && edf_set_label(h, c, Ascii(ch.m_strTitle).c_str()) == 0
            && edf_set_physical_dimension(h, c, Ascii(ch.m_strUnits).c_str()) == 0;
    }
    std::tm tm {};
    int subsecond = 0;
    double start = g_dTimeBase + static_cast<double>(b.m_fStartTime);
    // When the start cannot be expressed, a fixed date stands in; left unset, EDFlib would take
    // the current time as the start of the recording.
    if (ok && StartDateTime(start, tm, subsecond))
        ok = edf_set_startdatetime(
                 h, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec)
                == 0
            && edf_set_subsecond_starttime(h, subsecond) == 0;
    else if (ok)
        ok = edf_set_startdatetime(h, 1985, 1, 1, 0, 0, 0) == 0;
    if (ok)
        ok = edf_set_equipment(h, "Kymodex") == 0
            && edf_set_recording_additional(h, Ascii(b.m_strTitle).c_str()) == 0;

    // One second of all channels, one channel after another, which is the order the block write
    // expects.
    std::vector<short> record(static_cast<size_t>(channels) * static_cast<size_t>(rate));
    for (int r = 0; r < records && ok; ++r) {
        const int first = r * rate;
        const int count = std::min(rate, n - first);
        for (int c = 0; c < channels; ++c) {
            const CChannel& ch = b.m_channels[static_cast<size_t>(cols.channels[static_cast<size_t>(c)])];
            const uint16_t* src = ch.m_samples.data() + first;
            short* dst = record.data() + static_cast<size_t>(c) * static_cast<size_t>(rate);
            for (int i = 0; i < count; ++i)
                dst[i] = static_cast<short>(static_cast<int>(src[i]) - 32768);
            // For 1050 samples at 200 per second the last record gets 150 fill values; for a full
            // record the range is empty.
            std::fill(dst + count, dst + rate, count > 0 ? dst[count - 1] : short(0));
        }
        ok = edf_blockwrite_digital_short_samples(h, record.data()) == 0;
        // Progress is reported after every 16th record. Cancelling must close the handle itself,
        // because it leaves the function ahead of the common close.
        if (ok && progress && (r & 15) == 15 && !progress(done + share * (r + 1) / records)) {
            edfclose_file(h);
            result.strError = "Export cancelled.";
            return false;
        }
    }
    for (size_t k = 0; k < markSamples.size() && ok; ++k) {
        // Onsets are in units of 100 us: sample 300 at 200 per second lies at 1.5 s and gives
        // 15000. The duration of -1 means unspecified.
        long long onset = std::llround(markSamples[k] * 10000.0 / rate);
        ok = edfwrite_annotation_utf8(h, onset, -1, markTexts[k].c_str()) == 0;
    }
    // Closing comes even after a failure, to free the handle, and before the size check, because
    // EDFlib writes the annotations and the final record count as it closes.
    int closed = edfclose_file(h);
    if (!ok || closed != 0) {
        result.strError = "Cannot write " + path + ": the EDF+ writer failed.";
        return false;
    }
    std::string why;
    if (!EdfFileComplete(path, why)) {
        result.strError = "Cannot write " + path + ": " + why;
        return false;
    }
    return true;
}

// A write may take just part of the data, so the loop goes on from at; an interrupted call is
// repeated.
bool WriteAll(int fd, const std::string& data)
{
    size_t at = 0;
    while (at < data.size()) {
        ssize_t w = ::write(fd, data.data() + at, data.size() - at);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        at += static_cast<size_t>(w);
    }
    return true;
}

// Quotes a field only if it has a comma, quote or line break, doubling inner quotes: a "b", c
// becomes "a ""b"", c".
std::string CsvField(const std::string& bytes)
{
    std::string text = KxTextForDisplay(bytes);
    if (text.find_first_of(",\"\n\r") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string CsvHeader(const CBlock& b, const Columns& cols)
{
    std::string line = "Time (s)";
    for (int c : cols.channels) {
        const CChannel& ch = b.m_channels[static_cast<size_t>(c)];
        line += ',';
        line += CsvField(ch.m_strTitle + " (" + ch.m_strUnits + ")");
    }
    return line + "\n";
}
} // namespace

namespace {
std::vector<int> ExportedBlocks(const CKymaDoc& doc)
{
    std::vector<int> blocks;
    for (int i = 0; i < doc.GetBlockCount(); ++i)
        if (BlockColumns(doc.m_blocks[static_cast<size_t>(i)]).n > 0)
            blocks.push_back(i);
    return blocks;
}

std::vector<std::string> NamesFor(const std::string& path, int blockCount)
{
    if (blockCount <= 1)
        return {path};
    std::filesystem::path p(path);
    std::string ext = p.extension().string();
    std::string stem = (p.parent_path() / p.stem()).string();
    std::vector<std::string> names;
    for (int i = 1; i <= blockCount; ++i)
        names.push_back(stem + "_" + std::to_string(i) + ext);
    return names;
}
} // namespace

std::vector<std::string> KxEdfFileNames(const CKymaDoc& doc, const std::string& path)
{
    return NamesFor(path, static_cast<int>(ExportedBlocks(doc).size()));
}

KxExportResult KxExportEdf(const CKymaDoc& doc, const std::string& path, const KxExportProgress& progress)
{
    KxExportResult result;
    std::vector<int> blocks = ExportedBlocks(doc);
    long long total = 0;
    for (int i : blocks) {
        Columns cols = BlockColumns(doc.m_blocks[static_cast<size_t>(i)]);
        total += static_cast<long long>(cols.n) * static_cast<long long>(cols.channels.size());
    }
    if (blocks.empty()) {
        result.strError = "The recording has no samples to export.";
        return result;
    }
    std::vector<std::string> names = NamesFor(path, static_cast<int>(blocks.size()));
    // Declared before the loop so that every early return below cleans up the temporaries of all
    // blocks made so far.
    TempFiles files;
    double done = 0.0;
    for (size_t k = 0; k < blocks.size(); ++k) {
        std::string temp = TempBeside(names[k], result.strError);
        if (temp.empty())
            return result;
        files.temps.push_back(temp);
        files.targets.push_back(names[k]);
        Columns cols = BlockColumns(doc.m_blocks[static_cast<size_t>(blocks[k])]);
        double share = static_cast<double>(cols.n) * static_cast<double>(cols.channels.size())
            / static_cast<double>(total);
        if (!WriteEdfBlock(doc, blocks[k], temp, done, share, progress, result)) {
            // Name the target in errors, not the temporary.
            size_t at = result.strError.find(temp);
            if (at != std::string::npos)
                result.strError.replace(at, temp.size(), names[k]);
            return result;
        }
        done += share;
    }
    if (!files.Commit(result.strError))
        return result;
    result.files = names;
    result.bOk = true;
    return result;
}

KxExportResult KxExportCsv(const CKymaDoc& doc, const std::string& path, const KxExportProgress& progress)
{
    KxExportResult result;
    long long total = 0;
    for (const CBlock& b : doc.m_blocks)
        total += BlockColumns(b).n;
    if (total == 0) {
        result.strError = "The recording has no samples to export.";
        return result;
    }
    CKxSafeFile file;
    std::string why;
    if (!file.Open(path, why)) {
        result.strError = "Cannot write " + path + ": " + why;
        return result;
    }
    std::string chunk, header;
    chunk.reserve(1 << 17);
    long long written = 0;
    bool ok = true;
    for (const CBlock& b : doc.m_blocks) {
        const Columns cols = BlockColumns(b);
        const int n = cols.n;
        if (n == 0)
            continue;
        std::string h = CsvHeader(b, cols);
        // A block differing in rate but not in titles or units gets no new header, as the
        // comparison sees the header text alone.
        if (h != header)
            chunk += h;
        header = h;
        // Enough decimals to tell neighbouring samples apart.
        const int decimals = std::max(3, static_cast<int>(std::ceil(std::log10(b.m_nRate))) + 1);
        char num[64];
        for (int i = 0; i < n && ok; ++i) {
            double t = static_cast<double>(b.m_fStartTime) + static_cast<double>(i) / b.m_nRate;
            // The locale has no effect on to_chars. At 200 samples per second decimals is 4, and
            // the sample after time 0 reads 0.0050.
            auto r = std::to_chars(num, num + sizeof(num), t, std::chars_format::fixed, decimals);
            chunk.append(num, r.ptr);
            for (int c : cols.channels) {
                const CChannel& ch = b.m_channels[static_cast<size_t>(c)];
                // Seven digits: the precision of the float calibration.
                double v = ch.CountToUnits(ch.m_samples[static_cast<size_t>(i)]);
                chunk += ',';
                r = std::to_chars(num, num + sizeof(num), v, std::chars_format::general, 7);
                chunk.append(num, r.ptr);
            }
            chunk += '\n';
            // Written out in pieces of about 64 KB, so memory use does not grow with the
            // recording; progress and cancelling are handled at the same points.
            if (chunk.size() > (1 << 16)) {
                ok = WriteAll(file.Fd(), chunk);
                chunk.clear();
                if (progress && !progress(static_cast<double>(written + i) / total)) {
                    result.strError = "Export cancelled.";
                    return result;
                }
            }
        }
        written += n;
    }
    ok = ok && WriteAll(file.Fd(), chunk);
    if (!ok) {
        result.strError = "Cannot write " + path + ": " + std::strerror(errno);
        return result;
    }
    if (!file.Commit(why)) {
        result.strError = "Cannot write " + path + ": " + why;
        return result;
    }
    result.files = {path};
    result.bOk = true;
    return result;
}
