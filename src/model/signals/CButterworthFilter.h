#pragma once
// The decimation filter: a 6th-order Butterworth low-pass built from three
// second-order sections, applied before averaging m scans into one sample so
// that what lies above the new sampling rate does not fold back into the
// signal. Double precision throughout; the cut-off is held in single
// precision, as the loaders have always designed it.
//
// Threads: an object belongs to whoever designed it; there is no shared state.

#include <cstddef>

// One second-order section, direct form I, numerator 1 + 2 z^-1 + z^-2.
class CBiquad {
public:
    double Step(double x)
    {
        const double y = m_b0 * x + m_b1 * m_x1 + m_b2 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
        m_x2 = m_x1;
        m_x1 = x;
        m_y2 = m_y1;
        m_y1 = y;
        return y;
    }
    void Reset() { m_x1 = m_x2 = m_y1 = m_y2 = 0.0; }

    double m_b0 = 1.0;
    double m_b1 = 2.0;
    double m_b2 = 1.0;
    double m_a1 = 0.0;
    double m_a2 = 0.0;
    double m_x1 = 0.0;
    double m_x2 = 0.0;
    double m_y1 = 0.0;
    double m_y2 = 0.0;
};

class CButterworthFilter {
public:
    enum { kSections = 3 };

    // Cut-off at 1/m of the scan rate (3 dB down there); m is the averaging
    // factor. At m = 2 the cut-off is the Nyquist frequency and the filter is
    // an exact pass-through; so it is for m < 2, where nothing is decimated.
    void Design(int m);
    // Cut-off as a fraction of the sampling rate (0 < f < 0.5; 0.5 or more passes unchanged), in double
    // precision; the down-sampling designs its filter this way.
    void DesignCutoff(double f);
    // Zeroes every section's history.
    void Reset();
    // One input through all sections, times the gain.
    double Filter(double x)
    {
        double y = x;
        for (CBiquad& s : m_sections)
            y = s.Step(y);
        return y * m_dGain;
    }
    // Filters n values in place, in order (the same as Filter on each).
    void FilterInPlace(double* x, std::size_t n);
    // Filters count rows of n values in place, each from reset sections, with
    // the same results as Reset() and FilterInPlace() row by row, several rows
    // at a time. Leaves this filter's own sections in an unspecified state.
    void FilterRowsInPlace(double* const* rows, int count, std::size_t n);

    int GetSectionCount() const { return m_nSections; }
    const CBiquad& GetSection(int i) const { return m_sections[i]; }
    double GetGain() const { return m_dGain; }

    int m_nSections = kSections;
    double m_adPoleRe[kSections] = {};
    double m_adPoleIm[kSections] = {};
    double m_adPoleMag2[kSections] = {};
    double m_dGain = 1.0;
    CBiquad m_sections[kSections];

private:
    void MakePassThrough();
    void FilterUnitNumerators(double* x, std::size_t n);
};
