/*
 * Turns measurements into table texts and lays them out as text lines or as rows of cells. The
 * normal and the XY columns share the same arrays, the XY ones starting at kXYFirst, and
 * FirstColumn and EndColumn bound the part in use. The function list holds the user's choice of
 * columns; SetColumnsFromList copies it to the shown flags and the attached display settings, and
 * FillFunctionList rebuilds it from those settings. The shown flags then steer both what Measure
 * asks for and what Line and Layout put out.
 */
#include "analysis/CMeasureTable.h"

#include "base/KxCLocale.h"
#include "model/DisplaySettings.h"

#include <algorithm>
#include <cmath>

namespace {

// The order is that of the measure indexes: Measure writes value i under caption i, so a column
// added or moved here has to change there too.
const char* const kNormalCaptions[CMeasureTable::kNormalColumns]
    = {"Title", "Value1", "Value2", "Time1", "Time2", "V2-V1", "T2-T1", "Max", "Min", "Mean", "Max-Min",
        "dv1/dt", "dv2/dt", "max_dv/dt", "min_dv/dt", "mean_dv/dt", "Area", "Int", "Abs_Int", "Avg_Max",
        "Avg_Min", "Avg_Mean", "Avg_Max-Min", "Avg_Period", "Avg_Freq"};
const char* const kXYCaptions[9] = {"Title", "Y1", "Y2", "X1", "X2", "Y2-Y1", "X2-X1", "Slope", "Area"};

// Columns that hold text, not a number: cut to the field like the captions.
bool IsTextColumn(int i)
{
    return i == 0 || i == CMeasureTable::kXYFirst;
}

} // namespace

CMeasureTable::CMeasureTable()
{
    for (int i = 0; i < kColumns; ++i)
        m_astrValue[i] = m_astrMean[i] = "0";
    for (int i = 0; i < kNormalColumns; ++i)
        m_astrCaption[i] = kNormalCaptions[i];
    for (int i = 0; i < 9; ++i)
        m_astrCaption[kXYFirst + i] = kXYCaptions[i];
    for (int i = 0; i < 10; ++i)
        m_abShown[i] = 1;
}

// The pointer is kept, and later column choices are written through it, so the settings must
// outlive their use here. With null, the columns in use come up unselected.
void CMeasureTable::Attach(DisplaySettings* display)
{
    m_pDisplay = display;
    FillFunctionList();
}

void CMeasureTable::FillFunctionList()
{
    m_functions.clear();
    const int from = FirstColumn(), to = EndColumn();
    for (int i = from; i < to; ++i) {
        CFunctionEntry e;
        e.column = i;
        e.caption = m_astrCaption[i];
        e.selected = m_pDisplay && m_pDisplay->m_anColumn[i] == 1;
        m_abShown[i] = e.selected ? 1 : 0;
        m_functions.push_back(e);
    }
}

// Flags go by place in the list, not by column number, and entries beyond the end of selected are
// switched off. The table itself changes only with SetColumnsFromList.
void CMeasureTable::SelectFunctions(const std::vector<bool>& selected)
{
    for (size_t k = 0; k < m_functions.size(); ++k)
        m_functions[k].selected = k < selected.size() && selected[k];
}

void CMeasureTable::SetColumnsFromList(bool transposed)
{
    m_bTransposed = transposed ? 1 : 0;
    const int from = FirstColumn(), to = EndColumn();
    // Only the columns in use are cleared, so the choice made for the other columns survives a
    // change of mode.
    for (int i = from; i < to; ++i) {
        m_abShown[i] = 0;
        if (m_pDisplay)
            m_pDisplay->m_anColumn[i] = 0;
    }
    for (const CFunctionEntry& e : m_functions) {
        if (!e.selected || e.column < from || e.column >= to)
            continue;
        m_abShown[e.column] = 1;
        if (m_pDisplay)
            m_pDisplay->m_anColumn[e.column] = 1;
    }
}

void CMeasureTable::SetMode(int mode)
{
    m_nMode = std::clamp(mode, 0, 2);
    // The list must be rebuilt before it is applied: the next call clears the columns in use and
    // sets them from the list, so a list left from the old mode would wipe the stored choice.
    FillFunctionList();
    SetColumnsFromList(m_bTransposed != 0);
}

void CMeasureTable::SetPrecision(int p)
{
    // By printf's rules a negative precision counts as none given, which would print six decimals.
    m_nPrecision = std::max(0, p);
}

std::string CMeasureTable::Number(double v) const
{
    return KxFormat("%12.*f", m_nPrecision, v);
}

// Includes column to, unlike the loops that stop before EndColumn.
bool CMeasureTable::AnyShown(int from, int to) const
{
    for (int i = from; i <= to; ++i)
        if (m_abShown[i])
            return true;
    return false;
}

void CMeasureTable::Measure(const std::string& title, const float* x, int n, double t1, double t2, int rate,
    int row, const DisplaySettings& display)
{
    // Wraps the array in a reader so that both forms share one path; a null x is passed on as zero
    // samples.
    Measure(
        title, [x](int offset, int k, float* to) { std::copy(x + offset, x + offset + k, to); }, x ? n : 0,
        t1, t2, rate, row, display);
}

void CMeasureTable::Measure(const std::string& title, const KxRegionReader& read, int n, double t1, double t2,
    int rate, int row, const DisplaySettings& display)
{
    KxMeasureInput in;
    in.t1 = t1;
    in.t2 = t2;
    in.rate = rate;
    in.threshold = display.m_nThreshold;
    in.tolerance = display.m_nTolerance;
    // The derivative and cycle groups are asked for only when one of their columns is shown, so
    // the columns have to be chosen before measuring.
    in.derivatives = AnyShown(kKxDv1Dt, kKxAbsInt);
    in.cycles = AnyShown(kKxAvgMax, kKxAvgFreq);
    KxMeasureRegion(read, n, in, m_last);
    std::string* texts = Row(row);
    texts[kKxTitle] = title;
    // A value that is not valid leaves an empty text, which Line pads to a blank field so that
    // later columns stay under their captions.
    for (int i = 1; i < kNormalColumns; ++i)
        texts[i] = m_last.valid[i] ? Number(m_last.value[i]) : std::string();
}

void CMeasureTable::MeasureXY(const std::string& title, const float* data, int dataSize, int yBase, int xBase,
    int c1, int c2, int count, int row)
{
    // Checking against dataSize alone is not enough: with yBase 1000, count 1000 and 4000 values,
    // offset 1000 lies inside the array but past the values that belong to yBase.
    auto inside
        = [&](int base, int c) { return data && c >= 0 && c < count && base >= 0 && base + c < dataSize; };
    if (!inside(yBase, c1) || !inside(yBase, c2) || !inside(xBase, c1) || !inside(xBase, c2)) {
        std::string* texts = Row(row);
        texts[kXYFirst] = title;
        // Clears the old numbers, which would otherwise stand under the new title.
        for (int i = 1; i < kXYColumns; ++i)
            texts[kXYFirst + i].clear();
        return;
    }
    MeasureXY(title, data[yBase + c1], data[yBase + c2], data[xBase + c1], data[xBase + c2], row);
}

void CMeasureTable::MeasureXY(const std::string& title, double y1, double y2, double x1, double x2, int row)
{
    const KxXYMeasures m = KxMeasureXY(y1, y2, x1, x2);
    std::string* texts = Row(row);
    texts[kXYFirst] = title;
    texts[kXYFirst + 1] = Number(m.y1);
    texts[kXYFirst + 2] = Number(m.y2);
    texts[kXYFirst + 3] = Number(m.x1);
    texts[kXYFirst + 4] = Number(m.x2);
    texts[kXYFirst + 5] = Number(m.y2 - m.y1);
    texts[kXYFirst + 6] = Number(m.x2 - m.x1);
    texts[kXYFirst + 7] = m.slopeValid ? Number(m.slope) : std::string();
}

std::string CMeasureTable::Line(const std::string (&texts)[kColumns], bool captions) const
{
    std::string line;
    for (int i = FirstColumn(); i < EndColumn(); ++i) {
        if (!m_abShown[i])
            continue;
        const std::string& t = texts[i];
        // Numbers longer than the field are written whole, as cutting digits would show a
        // different value: 123456789.123 takes 13 characters and shifts the rest of its line by
        // one. Captions and titles are cut to 12.
        if (t.size() > 12 && !captions && !IsTextColumn(i))
            line += t;
        else
            line += KxFormat("%12.12s", t.c_str());
    }
    return line;
}

std::string CMeasureTable::GetTitleLine() const
{
    return Line(m_astrCaption, true);
}

std::string CMeasureTable::GetValueLine() const
{
    return Line(m_astrValue, false);
}

std::string CMeasureTable::GetMeanLine() const
{
    return Line(m_astrMean, false);
}

CMeasureTable::CLayout CMeasureTable::Layout() const
{
    CLayout layout;
    if (m_nMode == kModeNone)
        return layout;
    if (m_bTransposed) {
        layout.captions.push_back("DataFrom");
        // Each row starts with its own name under "DataFrom" and then gets one cell per shown
        // column, so rows and captions stay equally long. With Title and Max shown, there are
        // three captions and three cells in each row.
        layout.rows = {{"Channel"}, {"Mean"}};
        for (int i = 0; i < kNormalColumns; ++i) {
            if (!m_abShown[i])
                continue;
            layout.captions.push_back(m_astrCaption[i]);
            layout.rows[0].push_back(m_astrValue[i]);
            layout.rows[1].push_back(m_astrMean[i]);
        }
        return layout;
    }
    // This form has a single row, the values; the means are not part of it.
    layout.rows.emplace_back();
    for (int i = FirstColumn(); i < EndColumn(); ++i) {
        if (!m_abShown[i])
            continue;
        layout.captions.push_back(m_astrCaption[i]);
        layout.rows[0].push_back(m_astrValue[i]);
    }
    return layout;
}
