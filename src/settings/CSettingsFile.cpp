// The text form of one experiment record in a .kxs settings file.
//
// The reader copes with a user-edited file: every string is a bounded token,
// every number is range-checked, loops are bounded by the record's own limits
// or by the end of the file, and a field that cannot be read keeps its value.

#include "model/CSettings.h"

#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxText.h"
#include "stimulator/StimRecordHooks.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

struct ColumnKeyword {
    int m_nIndex;
    const char* m_pszWord;
};

const ColumnKeyword kColumnKeywords[] = {
    {0, "Title"},
    {1, "Value1"},
    {2, "Value2"},
    {3, "Time1"},
    {4, "Time2"},
    {5, "V2-V1"},
    {6, "T2-T1"},
    {7, "Max"},
    {8, "Min"},
    {9, "Mean"},
    {10, "Max-Min"},
    {11, "dV1/dt"},
    {12, "dV2/dt"},
    {13, "Max_dV/dt"},
    {14, "Min_dV/dt"},
    {15, "Mean_dV/dt"},
    {16, "Area"},
    {17, "Int"},
    {18, "Abs_Int"},
    {19, "Avg_Max"},
    {20, "Avg_Min"},
    {21, "Avg_Mean"},
    {22, "Avg_Max-Min"},
    {23, "Avg_Period"},
    {24, "Avg_Freq"},
    {50, "XY_Title"},
    {51, "XY_Y1"},
    {52, "XY_Y2"},
    {53, "XY_X1"},
    {54, "XY_X2"},
    {55, "XY_Y2-Y1"},
    {56, "XY_X2-X1"},
    {57, "XY_Slope"},
};

bool IsBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Formatted reading in the "C" locale with the white-space rules of the C
// library's scanning, but with bounded strings and checked numbers.
class CRecordScanner {
public:
    explicit CRecordScanner(FILE* file)
        : m_pFile(file)
    {
    }

    bool Int(int& value)
    {
        long v = 0;
        if (KxFscanf(m_pFile, "%ld", &v) != 1 || v < INT_MIN || v > INT_MAX)
            return false;
        value = static_cast<int>(v);
        return true;
    }

    bool Float(float& value)
    {
        float v = 0.0f;
        if (KxFscanf(m_pFile, "%f", &v) != 1 || !std::isfinite(v))
            return false;
        value = v;
        return true;
    }

    // A float in the file that stands for an integer field.
    bool IntFromFloat(int& value)
    {
        double v = 0.0;
        if (KxFscanf(m_pFile, "%lf", &v) != 1 || !std::isfinite(v) || v <= INT_MIN - 1.0
            || v >= INT_MAX + 1.0)
            return false;
        value = static_cast<int>(v);
        return true;
    }

    // One white-space-free token, "^" read as a space; characters past the
    // first kMaxToken are skipped with the rest of the token.
    bool Token(std::string& value)
    {
        SkipSpace();
        int c = std::getc(m_pFile);
        if (c == EOF)
            return false;
        std::string token;
        while (c != EOF && !IsBlank(c)) {
            if (token.size() < CSettings::kMaxToken)
                token.push_back(static_cast<char>(c));
            c = std::getc(m_pFile);
        }
        if (c != EOF)
            std::ungetc(c, m_pFile);
        value = KxReplaceAll(token, '^', ' ');
        return true;
    }

    // The rest of the current physical line (its first kMaxToken characters);
    // false at the end of the file.
    bool Line(std::string& line)
    {
        line.clear();
        int c = std::getc(m_pFile);
        if (c == EOF)
            return false;
        while (c != EOF && c != '\n') {
            if (line.size() < CSettings::kMaxToken)
                line.push_back(static_cast<char>(c));
            c = std::getc(m_pFile);
        }
        return true;
    }

    // Where the reading stands, to come back to it (-1 when the file cannot say).
    long Tell() { return std::ftell(m_pFile); }
    void Seek(long position) { std::fseek(m_pFile, position, SEEK_SET); }

    void SkipSpace()
    {
        int c = std::getc(m_pFile);
        while (c != EOF && IsBlank(c))
            c = std::getc(m_pFile);
        if (c != EOF)
            std::ungetc(c, m_pFile);
    }

private:
    FILE* m_pFile;
};

// Reads channel row i of the record into target; true when every field of
// the row was read.
bool ReadChannelRow(CRecordScanner& in, int version, CSettings& target, int i)
{
    DisplaySettings& d = target.m_display;
    bool ok = in.Token(target.m_astrTitle[i]);
    ok = in.Token(target.m_astrUnits[i]) && ok;
    ok = in.Token(target.m_astrFunctionUnits[i]) && ok;
    ok = ok && in.Int(target.m_abEnabled[i]);
    ok = ok && in.Float(target.m_afUnitsPerVolt[i]) && in.Float(target.m_afUnitsOffset[i]);
    ok = ok && in.Float(target.m_afFunctionScale[i]) && in.Float(target.m_afFunctionOffset[i]);
    ok = ok && in.Float(d.m_afDisplayMax[i]) && in.Float(d.m_afDisplayMin[i]);
    ok = ok && in.Int(d.m_anFunction[i]) && in.Int(d.m_anSourceChannel[i]);
    if (version > 1)
        ok = ok && in.Int(d.m_anStripBottom[i]);
    if (version > 4)
        ok = ok && in.Float(d.m_afFilterHigh[i]) && in.Float(d.m_afFilterLow[i]);
    d.m_afUserMax[i] = d.m_afDisplayMax[i];
    d.m_afUserMin[i] = d.m_afDisplayMin[i];
    return ok;
}

void ReadStimulatorRecord(CRecordScanner& in, StimSettings& s)
{
    if (!in.Int(s.m_nMode))
        return;
    switch (s.m_nMode) {
    case StimSettings::Off:
    case StimSettings::Pulses:
    case StimSettings::Constant:
        in.Float(s.m_fAmplitude) && in.Float(s.m_fPulseWidth) && in.Float(s.m_fInterval)
            && in.Int(s.m_nPulseCount) && in.Float(s.m_fStartDelay);
        // A zero period would make the frequency infinite; keep it as it was.
        if (s.m_nMode == StimSettings::Pulses && s.m_fPulseWidth + s.m_fInterval > 0.0f)
            s.m_fFrequency = 1000.0f / (s.m_fPulseWidth + s.m_fInterval);
        break;
    case StimSettings::Trains:
        in.Float(s.m_fAmplitude) && in.Float(s.m_fPulseWidth) && in.Float(s.m_fInterval)
            && in.Int(s.m_nPulseCount) && in.Float(s.m_fStartDelay) && in.Int(s.m_nTrainCount)
            && in.IntFromFloat(s.m_nTrainInterval) && in.Float(s.m_fFrequency);
        break;
    case StimSettings::Step:
        in.Float(s.m_fAmplitude) && in.Float(s.m_fEndAmplitude) && in.Float(s.m_fStepWidth)
            && in.Float(s.m_fInterStepWidth) && in.Int(s.m_nStepCount) && in.Float(s.m_fStartDelay)
            && in.Float(s.m_fHoldingPotential);
        break;
    case StimSettings::Custom:
        if (in.Float(s.m_fStartDelay))
            in.Token(s.m_strWaveformFile);
        StimLoadCustomWaveform(s);
        break;
    default: // a newer program's type: nothing follows it that this one knows
        break;
    }
    StimRecalcDerived(s);
}

// Sets the columns named in a functions line; false when no word matched.
bool ReadColumns(const std::string& line, int* columns)
{
    bool matched = false;
    std::string copy = line;
    char* save = nullptr;
    for (char* word = strtok_r(copy.data(), " ,\t\n\r", &save); word;
         word = strtok_r(nullptr, " ,\t\n\r", &save)) {
        int index = -1;
        if (std::strcmp(word, "XY_Area") == 0)
            index = 57;
        for (const ColumnKeyword& k : kColumnKeywords)
            if (std::strcmp(word, k.m_pszWord) == 0)
                index = k.m_nIndex;
        if (index >= 0) {
            columns[index] = 1;
            matched = true;
        }
    }
    return matched;
}

bool BeginsWithFunctions(const std::string& line)
{
    size_t start = line.find_first_not_of(" \t");
    return start != std::string::npos && line.compare(start, 9, "FUNCTIONS") == 0;
}

// A string as one white-space-free token. The format has no empty token, so
// an empty string is written as placeholder.
std::string Encode(const std::string& text, const char* placeholder = "^")
{
    if (text.empty())
        return placeholder;
    std::string out = text;
    for (char& c : out)
        if (IsBlank(static_cast<unsigned char>(c)))
            c = '^';
    return out;
}

std::string StimulatorText(const StimSettings& s)
{
    switch (s.m_nMode) {
    case StimSettings::Off:
    case StimSettings::Pulses:
    case StimSettings::Constant:
        return KxFormat("%d \t %f \t %f \t %f \t %d \t %f\n", s.m_nMode, s.m_fAmplitude, s.m_fPulseWidth,
            s.m_fInterval, s.m_nPulseCount, s.m_fStartDelay);
    case StimSettings::Trains:
        return KxFormat("%d \t %f \t %f \t %f \t %d \t %f", s.m_nMode, s.m_fAmplitude, s.m_fPulseWidth,
                   s.m_fInterval, s.m_nPulseCount, s.m_fStartDelay)
            + KxFormat("\t%d \t %f \t %f\n", s.m_nTrainCount, static_cast<double>(s.m_nTrainInterval),
                s.m_fFrequency);
    case StimSettings::Step:
        return KxFormat("%d \t %f \t %f \t %f \t %f \t %d\t %f \t %f\n", s.m_nMode, s.m_fAmplitude,
            s.m_fEndAmplitude, s.m_fStepWidth, s.m_fInterStepWidth, s.m_nStepCount, s.m_fStartDelay,
            s.m_fHoldingPotential);
    case StimSettings::Custom:
        return KxFormat("%d \t %f \t ", s.m_nMode, s.m_fStartDelay) + Encode(s.m_strWaveformFile) + " \n";
    default:
        return KxFormat("%d\n", s.m_nMode);
    }
}

} // namespace

void CSettings::ReadSettings(FILE* file, int version)
{
    if (version > 5) {
        g_bNewerVersionSeen = true;
        return;
    }
    CRecordScanner in(file);
    DisplaySettings& d = m_display;

    // Identity line.
    in.Token(m_strName);
    in.Token(m_strHelpFile);
    long long rows = m_nChannelRows;
    int value = 0;
    if (in.Int(m_nSpeed) && in.Float(m_fDisplayTime) && in.Int(value)) {
        rows = value;
        m_nChannelRows = std::clamp(value, 0, static_cast<int>(kChannels));
        if (in.Int(value))
            m_nChannels = std::clamp(value, 1, static_cast<int>(kChannels));
    }
    in.SkipSpace();

    // Function line: one physical line, parsed on its own.
    std::string line;
    if (in.Line(line)) {
        long zero = 0, constant = 0, tolerance = 0, threshold = 0, zeroPoints = 0;
        float reset = 0.0f;
        int n = KxSscanf(line.c_str(), "%ld %ld %f %ld %ld %ld", &zero, &constant, &reset, &tolerance,
            &threshold, &zeroPoints);
        auto fits = [](long v) { return v >= INT_MIN && v <= INT_MAX; };
        if (n >= 1)
            d.m_bZeroFromFirstPoints = zero != 0;
        if (n >= 3 && std::isfinite(reset))
            d.m_fIntegralReset = reset;
        if (n >= 4 && fits(tolerance))
            d.m_nTolerance = static_cast<int>(tolerance);
        if (n >= 5 && fits(threshold))
            d.m_nThreshold = static_cast<int>(threshold);
        if (n >= 6 && fits(zeroPoints))
            d.m_nZeroPoints = static_cast<int>(zeroPoints);
    }
    d.m_bParamsSet = 1;

    // Channel rows. Rows past the sixteenth are read and dropped, so the rest
    // of the record stays in step; a row that does not read whole ends that.
    bool anyEnabled = false;
    bool rowOk = true;
    for (int i = 0; i < m_nChannelRows; ++i) {
        rowOk = ReadChannelRow(in, version, *this, i);
        if (m_abEnabled[i] > 0)
            anyEnabled = true;
    }
    if (rows > kChannels && rowOk) {
        CSettings scratch;
        for (long long i = kChannels; i < rows && ReadChannelRow(in, version, scratch, 0); ++i) { }
    }
    if (!anyEnabled)
        for (int i = 0; i < m_nChannelRows; ++i)
            m_abEnabled[i] = 1;
    if (version <= 1)
        d.SetDefaultStripBottoms(m_nChannels);
    if (version < 5)
        for (int i = 0; i < kChannels; ++i) {
            d.m_afFilterLow[i] = 0.0f;
            d.m_afFilterHigh[i] = 0.5f;
        }

    // Mode line and stimulator record.
    if (version > 1) {
        in.Int(m_nScopeMode) && in.Int(m_nStopAfterPoints);
        if (version > 4)
            in.Int(m_nStartMode) && in.Int(m_nStopMode) && in.Int(d.m_nTriggerSource)
                && in.Int(d.m_nTriggerBelow) && in.Int(d.m_nTriggerAbove) && in.Int(d.m_nSweepMode)
                && in.Int(d.m_nPretriggerPoints);
        ReadStimulatorRecord(in, m_stim);
    }

    // Functions line: the line that begins with FUNCTIONS, after what is
    // left of the stimulator's line and any blank lines. Any other line ends
    // the search and is left for what follows: a record damaged before its
    // functions line must not take the lines of the experiments after it.
    std::fill(d.m_anColumn, d.m_anColumn + DisplaySettings::kColumns, 0);
    bool matched = false;
    if (version >= 3) {
        bool restOfLine = true;
        for (long at = in.Tell(); in.Line(line); at = in.Tell()) {
            if (BeginsWithFunctions(line)) {
                matched = ReadColumns(line, d.m_anColumn);
                break;
            }
            const bool blank = line.find_first_not_of(" \t\r\v\f") == std::string::npos;
            if (!restOfLine && !blank) {
                if (at >= 0)
                    in.Seek(at);
                break;
            }
            restOfLine = false;
        }
    }
    if (!matched)
        std::fill(d.m_anColumn, d.m_anColumn + 10, 1);

    // Modes line.
    if (version > 3)
        in.Int(m_nStartMode) && in.Int(m_nStopMode);
}

std::string CSettings::ToText(int version)
{
    const DisplaySettings& d = m_display;
    std::string t;
    int rows = std::clamp(m_nChannelRows, 0, static_cast<int>(kChannels));
    // Strings go in whole rather than through "%s", which would stop at a NUL.
    t += Encode(m_strName) + " \t " + Encode(m_strHelpFile, "none") + " \t ";
    t += KxFormat("%d\t %f\t %d\t %d\n", m_nSpeed, m_fDisplayTime, rows, m_nChannels);
    t += KxFormat("%d \t", d.m_bZeroFromFirstPoints);
    t += KxFormat("%d \t", 1);
    t += KxFormat(
        "%f \t %d \t %d \t %d \n", d.m_fIntegralReset, d.m_nTolerance, d.m_nThreshold, d.m_nZeroPoints);
    for (int i = 0; i < rows; ++i) {
        t += Encode(m_astrTitle[i]) + " \t ";
        t += Encode(m_astrUnits[i]) + " \t ";
        t += Encode(m_astrFunctionUnits[i]) + " \t ";
        t += KxFormat("%d \t", m_abEnabled[i]);
        t += KxFormat("%f \t %f \t", m_afUnitsPerVolt[i], m_afUnitsOffset[i]);
        t += KxFormat("%f \t %f \t", m_afFunctionScale[i], m_afFunctionOffset[i]);
        t += KxFormat("%f \t %f \t", d.m_afDisplayMax[i], d.m_afDisplayMin[i]);
        t += KxFormat("%d \t %d \t", d.m_anFunction[i], d.m_anSourceChannel[i]);
        if (version > 1)
            t += KxFormat("%d \t", d.m_anStripBottom[i]);
        if (version > 4)
            t += KxFormat("%f \t %f", d.m_afFilterHigh[i], d.m_afFilterLow[i]);
        t += "\n";
    }
    if (version > 1) {
        t += KxFormat("%d \t %d \t", m_nScopeMode, m_nStopAfterPoints);
        if (version > 4)
            t += KxFormat("\t %d \t %d \t %d \t %d \t %d \t %d \t %d", m_nStartMode, m_nStopMode,
                d.m_nTriggerSource, d.m_nTriggerBelow, d.m_nTriggerAbove, d.m_nSweepMode,
                d.m_nPretriggerPoints);
        t += "\n";
        t += StimulatorText(m_stim);
    }
    if (version > 2) {
        t += KxFormat("%s \t", "FUNCTIONS");
        for (const ColumnKeyword& k : kColumnKeywords)
            if (d.m_anColumn[k.m_nIndex] == 1)
                t += KxFormat("%s \t", k.m_pszWord);
        t += "\n";
    }
    if (version > 3) {
        t += KxFormat("%d \t %d \t", m_nStartMode, m_nStopMode);
        t += "\n";
    }
    m_display.m_bParamsSet = 1;
    return t;
}

void CSettings::WriteSettings(FILE* file, int version)
{
    std::string text = ToText(version);
    std::fwrite(text.data(), 1, text.size(), file);
}
