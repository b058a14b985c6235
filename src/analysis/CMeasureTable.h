#pragma once
// The measurement table of the analysis window (and, transposed, of the
// scope view): which columns are shown, their captions and formatted values,
// the "Table Functions" list that chooses them, and the title, value and
// mean lines the journal commands append. The chosen columns are the
// document's display settings (m_anColumn), so they travel with the
// settings file. No widget: a view shows Layout() in its list control and
// FunctionList() in its list box.
//
// Threads: UI thread only.

#include "analysis/KxMeasure.h"

#include <string>
#include <vector>

struct DisplaySettings;

class CMeasureTable {
public:
    enum { kColumns = 100, kNormalColumns = 25, kXYFirst = 50, kXYColumns = 8 };
    enum { kModeNormal = 0, kModeXY = 1, kModeNone = 2 };

    CMeasureTable();

    // Remembers the display settings whose m_anColumn holds the column
    // switches, then FillFunctionList().
    void Attach(DisplaySettings* display);

    // One entry of the "Table Functions" list.
    struct CFunctionEntry {
        int column = 0;
        std::string caption;
        bool selected = false;
    };
    // The list: the 25 normal captions (mode 0) or the XY captions 50-57
    // (mode 1), selected where m_anColumn says; the columns shown follow.
    void FillFunctionList();
    const std::vector<CFunctionEntry>& FunctionList() const { return m_functions; }
    // The user changed the list's selection (one flag per entry).
    void SelectFunctions(const std::vector<bool>& selected);
    // m_anColumn of the mode's columns := the list's selection; the shown
    // columns follow it. transposed chooses the scope view's layout.
    void SetColumnsFromList(bool transposed);
    // Only the layout (transposed: the scope view's); the document is not written.
    void SetTransposed(bool transposed) { m_bTransposed = transposed ? 1 : 0; }

    void SetMode(int mode);
    int GetMode() const { return m_nMode; }
    bool IsTransposed() const { return m_bTransposed != 0; }
    // Decimals of the values, 1 and up (the analysis window offers 1-4).
    void SetPrecision(int p);
    int GetPrecision() const { return m_nPrecision; }
    int GetColumnWidth() const { return m_nColumnWidth; }

    // The normal measurements of n displayed values (Value1 at x[0]) between
    // the cursor times t1 and t2 at rate samples per second; cycles use the
    // threshold and tolerance of display. Row 0 is the value row, row 1 the
    // transposed layout's mean row.
    void Measure(const std::string& title, const float* x, int n, double t1, double t2, int rate, int row,
        const DisplaySettings& display);
    // The same, reading the values in chunks.
    void Measure(const std::string& title, const KxRegionReader& read, int n, double t1, double t2, int rate,
        int row, const DisplaySettings& display);
    // The XY measurements: data holds count values per channel, one channel
    // after the other; Y from yBase, X from xBase, the points at c1 and c2.
    // Indices outside data leave the columns blank.
    void MeasureXY(const std::string& title, const float* data, int dataSize, int yBase, int xBase, int c1,
        int c2, int count, int row);
    // The same with the two points given.
    void MeasureXY(const std::string& title, double y1, double y2, double x1, double x2, int row);

    // One journal line: for each shown column of the mode, its caption,
    // value or mean-row string right-aligned in a field of 12 characters,
    // with nothing between the fields. Text longer than 12 characters is cut
    // to 12; a number longer than that widens its field instead, so no digit
    // is lost.
    std::string GetTitleLine() const;
    std::string GetValueLine() const;
    std::string GetMeanLine() const;

    // What the list control shows: the column captions and the rows.
    struct CLayout {
        std::vector<std::string> captions;
        std::vector<std::vector<std::string>> rows;
    };
    CLayout Layout() const;

    const std::string& Caption(int i) const { return m_astrCaption[Index(i)]; }
    const std::string& Value(int i) const { return m_astrValue[Index(i)]; }
    const std::string& Mean(int i) const { return m_astrMean[Index(i)]; }
    bool Shown(int i) const { return m_abShown[Index(i)] != 0; }
    // The last normal measurement, unformatted.
    const KxRegionMeasures& LastMeasures() const { return m_last; }

private:
    static size_t Index(int i) { return static_cast<size_t>(i < 0 ? 0 : (i >= kColumns ? kColumns - 1 : i)); }
    // First and end column of the mode's list.
    int FirstColumn() const { return m_nMode == kModeXY ? kXYFirst : 0; }
    int EndColumn() const
    {
        return m_nMode == kModeXY ? kXYFirst + kXYColumns : (m_nMode == kModeNormal ? kNormalColumns : 0);
    }
    bool AnyShown(int from, int to) const;
    std::string Number(double v) const;
    std::string Line(const std::string (&texts)[kColumns], bool captions) const;
    std::string* Row(int row) { return row == 0 ? m_astrValue : m_astrMean; }

    DisplaySettings* m_pDisplay = nullptr;
    int m_nColumnWidth = 80;
    int m_nMode = kModeNormal;
    unsigned char m_bTransposed = 0;
    std::string m_astrCaption[kColumns];
    std::string m_astrValue[kColumns];
    std::string m_astrMean[kColumns];
    unsigned char m_abShown[kColumns] = {};
    int m_nPrecision = 3;
    std::vector<CFunctionEntry> m_functions;
    KxRegionMeasures m_last;
};
