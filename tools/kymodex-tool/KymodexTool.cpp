/*
 * Implements the command line tool: it picks a command by name and argument count, reads the
 * recording into a document and prints it as JSON, prints the raw samples of one channel or
 * exports the whole recording. Results go to the out stream and complaints to the err stream, both
 * supplied by the caller, so output can be piped and tests can capture it. Reading goes through
 * ReadOrReport, and successful commands other than help end in FinishOutput, which turns a failed
 * write into an error code. JSON is written directly as the document is walked, with CJson keeping
 * track of commas and indentation.
 */
#include "KymodexTool.h"

#include "analysis/KxRecordingExport.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxUtf8.h"
#include "model/CKymaDoc.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cmath>

namespace {
const char kUsage[] = "usage: kymodex-tool info FILE.kxd\n"
                      "       kymodex-tool samples FILE.kxd BLOCK CHANNEL\n"
                      "       kymodex-tool export FILE.kxd [--edf OUT.edf] [--csv OUT.csv]\n"
                      "\n"
                      "info     describes the recording as JSON: header, blocks with their channels,\n"
                      "         the template block, marks and the stimulator record.\n"
                      "samples  prints the raw converter counts of one channel, one per line.\n"
                      "         BLOCK and CHANNEL count from 0, as the \"index\" fields of info.\n"
                      "export   writes the whole recording as EDF+ (one file per block, named\n"
                      "         OUT_1.edf, OUT_2.edf, ... when there are several) with the marks as\n"
                      "         annotations, and/or as a comma-separated table of calibrated values\n"
                      "         with a time column.\n"
                      "\n"
                      "Exit codes: 0 done, 1 the file cannot be read as a recording, 2 bad arguments.\n";

// JSON text: stored strings are bytes, shown as UTF-8 (Windows-1252 when they are not).
std::string Quote(const std::string& bytes)
{
    std::string s = KxTextForDisplay(bytes);
    std::string out = "\"";
    for (char ch : s) {
        // Where char is signed, the bytes of a UTF-8 sequence are negative. 0xC3 would be -61,
        // fall below 0x20 and be escaped as a control character.
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20)
                out += KxFormat("\\u%04x", c);
            else
                out += ch;
        }
    }
    return out + "\"";
}

// Shortest text that reads back to the same value (float or double); whole
// numbers without an exponent. JSON has no NaN or infinity.
std::string Num(double v, bool isFloat = true)
{
    if (!std::isfinite(v))
        return "null";
    // Whole numbers below 1e15 are held exactly by a double, so %.0f prints them without loss.
    if (v == std::trunc(v) && std::fabs(v) < 1e15)
        return KxFormat("%.0f", v);
    // Tries more and more digits until the text reads back to the same value; 17 significant
    // digits are enough for any double. For 0.1f, whose value as a double is about
    // 0.100000001490116, the first try "0.1" already gives the same float.
    for (int precision = 1; precision <= 17; ++precision) {
        std::string text = KxFormat("%.*g", precision, v);
        double back = 0.0;
        KxSscanf(text.c_str(), "%lf", &back);
        // A float is compared after narrowing. Compared as a double, 0.1f would need many digits
        // that carry no information.
        if (isFloat ? static_cast<float>(back) == static_cast<float>(v) : back == v)
            return text;
    }
    return KxFormat("%.17g", v);
}

// Writes indented JSON straight to a stream it does not own. It does not check nesting: the caller
// must pair each Open with a Close of the matching bracket, pass keys inside objects and nullptr
// inside arrays.
class CJson {
public:
    explicit CJson(FILE* out)
        : m_out(out)
    {
    }
    // The bracket follows the key, and the first-member flag is raised last because Key has just
    // cleared it. Without that, the first member inside would start with a comma.
    void Open(const char* key, char bracket)
    {
        Key(key);
        std::fputc(bracket, m_out);
        ++m_nDepth;
        m_bFirst = true;
    }
    // The depth drops before the indent is written, so the bracket lines up with the line that
    // opened it. Clearing the flag makes the next member of the outer level start with a comma,
    // even when the closed container was empty.
    void Close(char bracket)
    {
        --m_nDepth;
        std::fputc('\n', m_out);
        Indent();
        std::fputc(bracket, m_out);
        m_bFirst = false;
    }
    // The value is written as it stands, so it must already be valid JSON. The typed helpers below
    // see to that, and PrintInfo passes a ready-made array.
    void Field(const char* key, const std::string& raw)
    {
        Key(key);
        std::fputs(raw.c_str(), m_out);
    }
    void Int(const char* key, long long v) { Field(key, KxFormat("%lld", v)); }
    void Float(const char* key, float v) { Field(key, Num(v)); }
    void Double(const char* key, double v) { Field(key, Num(v, false)); }
    void Text(const char* key, const std::string& v) { Field(key, Quote(v)); }

private:
    // Writes what comes before a member: a comma if it is not the first, a new line and the
    // indent. At depth 0 there is nothing to separate, so the outermost bracket starts the output.
    // Two fields a and b in an object thus give "{", a new line with a, a comma, and a new line
    // with b.
    void Key(const char* key)
    {
        if (m_nDepth > 0) {
            std::fputs(m_bFirst ? "\n" : ",\n", m_out);
            Indent();
        }
        if (key)
            std::fprintf(m_out, "%s: ", Quote(key).c_str());
        m_bFirst = false;
    }
    void Indent()
    {
        for (int i = 0; i < m_nDepth; ++i)
            std::fputs("  ", m_out);
    }
    FILE* m_out;
    int m_nDepth = 0;
    bool m_bFirst = true;
};

void PrintChannel(CJson& j, int index, const CChannel& c)
{
    j.Open(nullptr, '{');
    j.Int("index", index);
    j.Text("title", c.m_strTitle);
    j.Text("units", c.m_strUnits);
    j.Int("samples", c.GetSampleCount());
    j.Float("volts_per_count", c.m_fVoltsPerCount);
    j.Float("volts_offset", c.m_fVoltsOffset);
    j.Float("scale", c.m_fScale);
    j.Float("offset", c.m_fOffset);
    j.Float("units_low", c.m_fUnitsLow);
    j.Float("units_high", c.m_fUnitsHigh);
    j.Float("volts_low", c.m_fVoltsLow);
    j.Float("volts_high", c.m_fVoltsHigh);
    j.Text("function_units", c.m_strFunctionUnits);
    j.Float("function_scale", c.m_fFunctionScale);
    j.Float("function_offset", c.m_fFunctionOffset);
    j.Close('}');
}

// Serves both the list of blocks and the template block. List entries have no key but an index;
// the template has a key and passes -1, which leaves the index out.
void PrintBlock(CJson& j, const char* key, int index, const CBlock& b)
{
    j.Open(key, '{');
    if (index >= 0)
        j.Int("index", index);
    j.Int("rate", b.m_nRate);
    j.Int("channels", b.m_nChannels);
    j.Int("display_channels", b.m_nDisplayChannels);
    j.Int("shown_channels", b.m_nShownChannels);
    // Counts the samples present in the first channel, while stored_samples below is the block's
    // own counter. Printing both lets a difference between them be seen. A block without channels
    // reports 0.
    int samples = b.m_channels.empty() ? 0 : b.m_channels[0].GetSampleCount();
    j.Int("samples", samples);
    j.Int("stored_samples", b.m_nSamples.load());
    // A rate of 0 reports a duration of 0 and avoids the division. The cast keeps the fraction:
    // 1500 samples at 1000 a second are 1.5 s.
    j.Double("duration", b.m_nRate > 0 ? static_cast<double>(samples) / b.m_nRate : 0.0);
    j.Float("start_time", b.m_fStartTime);
    j.Text("title", b.m_strTitle);
    j.Float("dac_offset", b.m_fDacOffset);
    j.Float("dac_scale", b.m_fDacScale);
    j.Int("marker_samples", static_cast<long long>(b.m_markerSamples.size()));
    j.Open("channel_list", '[');
    for (size_t i = 0; i < b.m_channels.size(); ++i)
        PrintChannel(j, static_cast<int>(i), b.m_channels[i]);
    j.Close(']');
    j.Close('}');
}

// Expects a document that has been read successfully. The file version and the scope mode are
// taken from globals and not from the document, unlike the fields around them.
void PrintInfo(FILE* out, const std::string& path, CKymaDoc& doc)
{
    CJson j(out);
    j.Open(nullptr, '{');
    j.Text("file", path);
    j.Int("version", g_nFileVersion);
    j.Open("header", '{');
    j.Int("current_block", doc.m_nCurrentBlock);
    j.Int("ni_device", doc.m_nNiDevice);
    j.Int("data_source", doc.m_nDataSource);
    j.Float("total_time", doc.m_fTotalTime);
    j.Float("display_time", doc.m_fDisplayTime);
    j.Int("cursor_sample", doc.m_nCursorSample);
    j.Float("start_time", doc.m_fStartTime);
    j.Int("channels", doc.m_nChannels);
    j.Float("left_time", doc.m_fLeftTime);
    j.Int("blocks", doc.GetBlockCount());
    j.Close('}');
    j.Open("blocks", '[');
    for (int i = 0; i < doc.GetBlockCount(); ++i)
        PrintBlock(j, nullptr, i, doc.m_blocks[static_cast<size_t>(i)]);
    j.Close(']');
    PrintBlock(j, "template", -1, doc.m_templateBlock);
    j.Open("marks", '[');
    for (size_t i = 0; i < doc.m_comments.size(); ++i) {
        const CComment& c = doc.m_comments[i];
        j.Open(nullptr, '{');
        j.Int("index", static_cast<long long>(i));
        j.Int("block", c.m_nBlock);
        j.Double("time", c.m_dTime);
        j.Text("time_text", c.GetTimeString());
        j.Text("text", c.m_strText);
        j.Int("label_y", c.m_nLabelY);
        j.Int("label_strip", c.m_nLabelStrip);
        j.Int("label_pos", c.m_nLabelPos);
        j.Int("label_width", c.m_nLabelWidth);
        j.Int("label_height", c.m_nLabelHeight);
        j.Close('}');
    }
    j.Close(']');
    const StimSettings& s = doc.m_stim;
    j.Open("stimulator", '{');
    j.Int("mode", s.m_nMode);
    j.Float("amplitude", s.m_fAmplitude);
    j.Float("start_delay_ms", s.m_fStartDelay);
    j.Float("interval_ms", s.m_fInterval);
    j.Int("train_count", s.m_nTrainCount);
    j.Int("pulse_count", s.m_nPulseCount);
    j.Int("train_interval_ms", s.m_nTrainInterval);
    j.Float("pulse_width_ms", s.m_fPulseWidth);
    j.Float("step_width_ms", s.m_fStepWidth);
    j.Float("inter_step_width_ms", s.m_fInterStepWidth);
    j.Float("end_amplitude", s.m_fEndAmplitude);
    j.Int("step_count", s.m_nStepCount);
    j.Text("waveform_file", s.m_strWaveformFile);
    j.Float("frequency_hz", s.m_fFrequency);
    j.Open("segments", '[');
    // Prints every slot of the table, used or not, as a [level, duration] pair, so the array has
    // the same length for each recording.
    for (int i = 0; i < StimSettings::kMaxSegments; ++i)
        j.Field(nullptr, "[" + Num(s.m_afSegmentLevel[i]) + ", " + Num(s.m_afSegmentDuration[i]) + "]");
    j.Close(']');
    j.Float("holding_potential", s.m_fHoldingPotential);
    j.Close('}');
    j.Int("scope_mode", g_bScopeMode.load());
    j.Int("start_mode", doc.m_nStartMode);
    j.Int("stop_mode", doc.m_nStopMode);
    // Bytes after the last block: a file cut or appended to shows them.
    j.Int("trailing_bytes", static_cast<long long>(doc.m_nTrailingBytes));
    j.Close('}');
    std::fputc('\n', out);
}

// Accepts plain decimal digits filling the whole argument. "12x" stops before the end, an empty
// text and a number too large for int report an error, and "-1" is parsed but rejected by the sign
// check. The value may have been changed even on failure, so use it only after true.
bool ParseIndex(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && p == end && value >= 0;
}

// Output that could not be written (a full disk, a closed pipe) is an error,
// said as one.
int FinishOutput(FILE* out, FILE* err)
{
    // Flushing brings out errors in data still buffered, and ferror reports earlier failed writes
    // because the stream keeps its error flag. That is why the writes before this need no checks
    // of their own.
    if (std::fflush(out) == 0 && !std::ferror(out))
        return kToolOk;
    std::fprintf(err, "kymodex-tool: the output could not be written: %s\n", std::strerror(errno));
    return kToolBadFile;
}

int ReadOrReport(CKymaDoc& doc, const std::string& path, FILE* err)
{
    std::string error;
    CKymaDoc::ReadResult r = doc.ReadRecording(path, error);
    if (r == CKymaDoc::ReadResult::Ok)
        return kToolOk;
    if (r == CKymaDoc::ReadResult::CannotOpen)
        std::fprintf(err, "kymodex-tool: cannot open %s: %s\n", path.c_str(), error.c_str());
    else
        std::fprintf(err, "kymodex-tool: %s is not a readable recording: %s\n", path.c_str(), error.c_str());
    return kToolBadFile;
}
// Options come in pairs from the third argument on and are all checked before the recording is
// read, so a typing error costs no time and creates no file. The caller guarantees at least four
// arguments, hence at least one target. If an option is repeated, the last one counts.
int RunExport(const std::vector<std::string>& args, FILE* out, FILE* err)
{
    std::string edf, csv;
    for (size_t i = 2; i < args.size(); i += 2) {
        // The bounds test comes first so that args[i + 1] is not touched when an option has no
        // value.
        if (i + 1 >= args.size() || (args[i] != "--edf" && args[i] != "--csv") || args[i + 1].empty()) {
            std::fprintf(err, "kymodex-tool: export takes --edf OUT.edf and/or --csv OUT.csv\n%s", kUsage);
            return kToolUsage;
        }
        (args[i] == "--edf" ? edf : csv) = args[i + 1];
    }
    CKymaDoc doc;
    int rc = ReadOrReport(doc, args[1], err);
    if (rc != kToolOk)
        return rc;
    // EDF is written before CSV whatever the order of the options. A failure ends the command at
    // once, so a failed EDF export means no CSV is attempted.
    for (int pass = 0; pass < 2; ++pass) {
        const std::string& target = pass == 0 ? edf : csv;
        if (target.empty())
            continue;
        KxExportResult r = pass == 0 ? KxExportEdf(doc, target) : KxExportCsv(doc, target);
        if (!r.bOk) {
            std::fprintf(err, "kymodex-tool: %s\n", r.strError.c_str());
            return kToolBadFile;
        }
        // Moved marks are a notice, not a failure: the text goes to the err stream and the exit
        // code does not change.
        if (r.nMarksMoved > 0)
            std::fprintf(err,
                "kymodex-tool: %d mark(s) lay outside their block and were put at its nearest end\n",
                r.nMarksMoved);
        // One name per line, because an EDF export can produce several files.
        for (const std::string& f : r.files)
            std::fprintf(out, "%s\n", f.c_str());
    }
    return FinishOutput(out, err);
}
} // namespace

// The arguments start with the command; the program name is not among them. A known command with
// the wrong number of arguments falls through to the usage text at the end, just like an unknown
// command.
int RunKymodexTool(const std::vector<std::string>& args, FILE* out, FILE* err)
{
    // Stays in force until the function returns, so reading and printing use a decimal point
    // whatever the user's locale. With a decimal comma the JSON numbers would be invalid.
    KxCLocaleScope cLocale;
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, out);
        return kToolOk;
    }
    if (args.size() == 2 && args[0] == "info") {
        CKymaDoc doc;
        int rc = ReadOrReport(doc, args[1], err);
        if (rc != kToolOk)
            return rc;
        PrintInfo(out, args[1], doc);
        return FinishOutput(out, err);
    }
    if (args.size() == 4 && args[0] == "samples") {
        int block = 0, channel = 0;
        if (!ParseIndex(args[2], block) || !ParseIndex(args[3], channel)) {
            std::fprintf(err, "kymodex-tool: BLOCK and CHANNEL must be numbers from 0\n%s", kUsage);
            return kToolUsage;
        }
        CKymaDoc doc;
        int rc = ReadOrReport(doc, args[1], err);
        if (rc != kToolOk)
            return rc;
        // The index can be checked only after the file has been read, but it is still a wrong
        // argument and not a bad file, so the usage code is returned.
        if (block >= doc.GetBlockCount()) {
            std::fprintf(err, "kymodex-tool: %s has %d blocks; there is no block %d\n", args[1].c_str(),
                doc.GetBlockCount(), block);
            return kToolUsage;
        }
        const CBlock& b = doc.m_blocks[static_cast<size_t>(block)];
        if (channel >= static_cast<int>(b.m_channels.size())) {
            std::fprintf(err, "kymodex-tool: block %d has %d channels; there is no channel %d\n", block,
                static_cast<int>(b.m_channels.size()), channel);
            return kToolUsage;
        }
        const std::vector<uint16_t>& samples = b.m_channels[static_cast<size_t>(channel)].m_samples;
        // The largest value, 65535, takes 5 characters. to_chars may use 7 of the 8, which keeps
        // room for the line end and means the conversion cannot fail.
        char line[8];
        std::string chunk;
        chunk.reserve(64 * 1024);
        for (uint16_t v : samples) {
            auto [p, ec] = std::to_chars(line, line + sizeof(line) - 1, v);
            (void)ec;
            *p++ = '\n';
            chunk.append(line, p);
            // Writing in large pieces avoids a library call for each sample. A line adds at most 6
            // bytes, so the text never exceeds 61440 + 6 bytes and stays within the 65536
            // reserved, without reallocation.
            if (chunk.size() > 60 * 1024) {
                std::fwrite(chunk.data(), 1, chunk.size(), out);
                chunk.clear();
            }
        }
        // Writes the remainder below the threshold. For a channel without samples this is zero
        // bytes, and the command still succeeds with empty output.
        std::fwrite(chunk.data(), 1, chunk.size(), out);
        return FinishOutput(out, err);
    }
    if (args.size() >= 4 && args[0] == "export")
        return RunExport(args, out, err);
    // Usage shown because of wrong arguments goes to the err stream, whereas the requested help
    // above goes to out, so a pipe never receives it as data.
    std::fputs(kUsage, err);
    return kToolUsage;
}
