#pragma once
// The page model of chart printing, without widgets: one display window per
// page, and the mapping of the view's client area onto the printable page.
// Plain arithmetic; any thread.

#include <vector>

// Windows of displayTime seconds needed for a recording of totalLength
// seconds, the last one partly filled: 0 when the recording is shorter than
// one window (it cannot be printed). A length that is a whole number of
// windows (within rounding) takes exactly that many.
int KxPrintPageCount(double totalLength, double displayTime);

// The left edges, in seconds, of the pages to print: every page with all,
// else pages from..to (1-based, held to 1..count); page p starts at
// (p - 1) x displayTime.
std::vector<double> KxPrintPageStarts(int count, double displayTime, bool all, int from, int to);

// Screen rectangles of the view mapped onto the page at one scale for both
// axes, the largest that fits the whole client area into the page, so no
// strip is cut off whatever the printer's resolution or orientation.
struct KxPageMap {
    double m_dScale = 1.0;
    double m_dLeft = 0.0; // page coordinates of the client area's origin
    double m_dTop = 0.0;

    // Maps a client rectangle (x, y, width, height) into out (page units).
    void Map(double x, double y, double w, double h, double out[4]) const
    {
        out[0] = m_dLeft + x * m_dScale;
        out[1] = m_dTop + y * m_dScale;
        out[2] = w * m_dScale;
        out[3] = h * m_dScale;
    }
};
KxPageMap KxMapViewToPage(
    int viewWidth, int viewHeight, double pageLeft, double pageTop, double pageWidth, double pageHeight);
