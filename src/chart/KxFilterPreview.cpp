/*
 * Computes the band curve and cut-off texts of a filter dialog, and the edges of a mains notch as
 * fractions of the rate.
 */
#include "chart/KxFilterPreview.h"

#include "base/KxCLocale.h"

int KxFilterTop(int rate)
{
    return rate > 0 ? rate / 2 : 0;
}

void KxFilterPreview(int low, int high, int top, std::vector<float>& x, std::vector<float>& y)
{
    x.resize(100);
    y.resize(100);
    for (int i = 0; i < 100; ++i) {
        // Integer division puts x on whole hertz: top 125 at i = 1 gives 1.
        x[static_cast<size_t>(i)] = static_cast<float>(top * i / 100);
        const bool pass = high > low ? (i >= low && i < high) : (i < high || i >= low);
        y[static_cast<size_t>(i)] = pass ? 100.0f : 0.0f;
    }
}

std::string KxLowFilterText(int hz)
{
    return KxFormat("Low Filter = %d Hz", hz);
}

std::string KxHighFilterText(int hz)
{
    return KxFormat("High Filter = %d Hz", hz);
}

bool KxMainsNotch(int rate, double mainsHz, float& low, float& high)
{
    // Both edges must lie strictly between 0 and half the rate. At 250 samples/s a 50 Hz notch
    // gives high 0.192 and low 0.208; at 100 it is refused.
    if (rate <= 0 || mainsHz - kKxMainsHalfWidth <= 0 || mainsHz + kKxMainsHalfWidth >= rate / 2.0)
        return false;
    high = static_cast<float>((mainsHz - kKxMainsHalfWidth) / rate);
    low = static_cast<float>((mainsHz + kKxMainsHalfWidth) / rate);
    return true;
}
