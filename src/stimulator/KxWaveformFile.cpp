/*
 * Reads and writes stimulus protocols as whitespace-separated text and converts them to and from
 * the stimulator record. The file and text readers both feed ReadWaveforms, which takes one
 * protocol at a time through a word reader. A protocol stores the time at which each point ends,
 * counted from its start, while the record stores durations; ApplyWaveform takes differences and
 * WaveformOf sums them again.
 */
#include "stimulator/KxWaveformFile.h"

#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxSafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kx {
namespace {

// Whitespace-separated words of the file, each read whole.
class CWords {
public:
    explicit CWords(std::istream& in)
        : m_in(in)
    {
    }
    bool Word(std::string& w) { return static_cast<bool>(m_in >> w); }
    bool Int(long lo, long hi, long& v)
    {
        std::string w;
        if (!Word(w))
            return false;
        // strtol sets errno only on failure, so it is cleared first. The end test makes the whole
        // word count: "12x" is refused rather than read as 12. v may be overwritten even when the
        // result is false.
        errno = 0;
        char* end = nullptr;
        v = std::strtol(w.c_str(), &end, 10);
        return errno == 0 && end && !*end && v >= lo && v <= hi;
    }
    bool Float(float& v)
    {
        std::string w;
        if (!Word(w))
            return false;
        double d = 0.0;
        int used = 0;
        // %n reports how many characters were used, so "1.5x" fails with 3 of 4.
        if (KxSscanf(w.c_str(), "%lf%n", &d, &used) != 1 || used != static_cast<int>(w.size()) || !std::isfinite(d)
            || std::fabs(d) > 1e9)
            return false;
        v = static_cast<float>(d);
        return true;
    }

private:
    std::istream& m_in;
};

std::string Spaced(std::string s, char from, char to)
{
    std::replace(s.begin(), s.end(), from, to);
    return s;
}

bool ReadProtocol(CWords& words, KxWaveform& w, std::string& error)
{
    std::string begin, name;
    if (!words.Word(begin) || begin != "Begin" || !words.Word(name)) {
        error = "a protocol does not start with \"Begin\" and its name";
        return false;
    }
    // A name has to be a single word in the file, so '^' stands for a space; a real '^' therefore
    // comes back as a space.
    w.m_strName = Spaced(name, '^', ' ');
    long points = 0, repeats = 0;
    if (!words.Float(w.m_fStartDelay) || !words.Int(0, 100000, points) || !words.Int(0, 100000, repeats)) {
        error = "the delay, point count or repeat count of \"" + w.m_strName + "\" is not a number in range";
        return false;
    }
    w.m_nRepeatCount = static_cast<int>(repeats);
    w.m_nPointCount = static_cast<int>(std::min<long>(points, StimSettings::kMaxSegments));
    float previous = 0.0f;
    // Points beyond the record's capacity are still read and checked, though not kept, so that the
    // next word is the closing "End".
    for (long i = 0; i < points; ++i) {
        float level = 0.0f, time = 0.0f;
        if (!words.Float(level) || !words.Float(time)) {
            error = KxFormat("point %ld of \"%s\" is missing or not a number", i + 1, w.m_strName.c_str());
            return false;
        }
        // Equal times pass and become a segment of 0 ms. As previous starts at 0, a negative first
        // time is refused.
        if (time < previous) {
            error = KxFormat("point %ld of \"%s\" lies before the point ahead of it", i + 1, w.m_strName.c_str());
            return false;
        }
        previous = time;
        if (i < StimSettings::kMaxSegments) {
            w.m_afLevel[i] = level;
            w.m_afTime[i] = time;
        }
    }
    std::string end;
    if (!words.Word(end) || end != "End") {
        error = "the protocol \"" + w.m_strName + "\" does not close with \"End\"";
        return false;
    }
    return true;
}

} // namespace

bool ReadWaveformFile(const std::string& path, std::vector<KxWaveform>& out, std::string& error)
{
    out.clear();
    std::ifstream in(path);
    if (!in) {
        error = "the file cannot be opened";
        return false;
    }
    return ReadWaveforms(in, out, error);
}

bool ReadWaveformText(const std::string& text, std::vector<KxWaveform>& out, std::string& error)
{
    std::istringstream in(text);
    return ReadWaveforms(in, out, error);
}

bool ReadWaveforms(std::istream& in, std::vector<KxWaveform>& out, std::string& error)
{
    out.clear();
    CWords words(in);
    long version = 0, count = 0;
    if (!words.Int(0, 1000000, version) || !words.Int(0, 1000000, count)) {
        error = "the file does not start with its version and protocol count";
        return false;
    }
    count = std::min<long>(count, kMaxWaveformProtocols);
    for (long p = 0; p < count; ++p) {
        KxWaveform w;
        std::string why;
        if (!ReadProtocol(words, w, why)) {
            // Only a bad first protocol fails the read. A later one ends the list, keeps those
            // already read and returns true with error untouched, which is why the reason goes
            // into a local string.
            if (out.empty()) {
                error = why;
                return false;
            }
            break;
        }
        out.push_back(w);
    }
    if (out.empty()) {
        error = "the file holds no protocol";
        return false;
    }
    return true;
}

std::string WaveformText(const KxWaveform& w)
{
    // An empty name would leave no word for the reader, so "^" is written and reads back as one
    // space. Tabs and line breaks are replaced for the same reason.
    std::string name = Spaced(w.m_strName.empty() ? std::string("^") : w.m_strName, ' ', '^');
    name = Spaced(Spaced(Spaced(name, '\t', '^'), '\n', '^'), '\r', '^');
    std::string text = KxFormat("%d \n%d \n", 1, 1);
    text += "Begin " + name + " \n";
    text += KxFormat("%f \n%d \n%d \n", static_cast<double>(w.m_fStartDelay), w.m_nPointCount, w.m_nRepeatCount);
    for (int i = 0; i < w.m_nPointCount && i < StimSettings::kMaxSegments; ++i)
        text += KxFormat("%f \t %f \n", static_cast<double>(w.m_afLevel[i]), static_cast<double>(w.m_afTime[i]));
    text += "End \n";
    return text;
}

bool WriteWaveformFile(const std::string& path, const KxWaveform& w)
{
    const std::string text = WaveformText(w);
    CKxSafeFile file;
    std::string why;
    if (!file.Open(path, why))
        return false;
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from what was accepted. An error
    // returns before Commit is reached.
    while (done < text.size()) {
        ssize_t n = write(file.Fd(), text.data() + done, text.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return file.Commit(why);
}

void ApplyWaveform(const KxWaveform& w, StimSettings& stim)
{
    stim.m_nMode = StimSettings::Custom;
    stim.m_fStartDelay = w.m_fStartDelay;
    stim.m_nPointCount = std::clamp(w.m_nPointCount, 0, static_cast<int>(StimSettings::kMaxSegments));
    stim.m_nRepeatCount = w.m_nRepeatCount;
    float previous = 0.0f;
    // End times of 10, 30 and 35 ms become durations of 10, 20 and 5 ms. The loop covers the whole
    // array so that entries past the point count are zeroed. The repeat count and delay are copied
    // unchecked; BuildTable checks them for Custom.
    for (int i = 0; i < StimSettings::kMaxSegments; ++i) {
        const bool used = i < stim.m_nPointCount;
        stim.m_afSegmentDuration[i] = used ? w.m_afTime[i] - previous : 0.0f;
        stim.m_afSegmentLevel[i] = used ? w.m_afLevel[i] : 0.0f;
        if (used)
            previous = w.m_afTime[i];
    }
}

KxWaveform WaveformOf(const StimSettings& stim, const std::string& name)
{
    KxWaveform w;
    w.m_strName = name;
    w.m_fStartDelay = stim.m_fStartDelay;
    w.m_nPointCount = std::clamp(stim.m_nPointCount, 0, static_cast<int>(StimSettings::kMaxSegments));
    w.m_nRepeatCount = stim.m_nRepeatCount;
    float t = 0.0f;
    for (int i = 0; i < w.m_nPointCount; ++i) {
        // Running float sum, so a time may differ slightly from the one originally loaded.
        t += stim.m_afSegmentDuration[i];
        w.m_afTime[i] = t;
        w.m_afLevel[i] = stim.m_afSegmentLevel[i];
    }
    return w;
}

std::string WaveformPath(const std::string& name)
{
    // Keeps only what follows the last '/', so "sub/a" becomes "a.kds" in the program directory. A
    // name with nothing usable left gives an empty string, which callers must treat as no path.
    std::string base = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    if (base.empty() || base == "." || base == "..")
        return std::string();
    // The length test keeps the subtraction from wrapping. The comparison is case-sensitive, so
    // "a.KDS" becomes "a.KDS.kds".
    if (base.size() < 4 || base.compare(base.size() - 4, 4, ".kds") != 0)
        base += ".kds";
    return g_strProgramDir + "/" + base;
}

} // namespace kx
