/*
 * Stateless arithmetic on stream words and voltage ranges, with each result computed from the
 * arguments alone.
 */
#include "analysis/KxPreviewMath.h"

#include "base/KxCLocale.h"

double PreviewSerialVolts(uint16_t word)
{
    return (static_cast<double>(word & 0x0FFF) * 0.0006103515625 - 1.25) * 4.0;
}

double PreviewUsbVolts(uint16_t word)
{
    return static_cast<double>(word) * 10.0 * (1.0 / 65535.0) - 5.0;
}

int PreviewSerialSamplesToTake(int waiting)
{
    return waiting > 200 ? (waiting / 200) * 100 : 0;
}

KxPreviewRange PreviewFullScale()
{
    return KxPreviewRange();
}

KxPreviewRange PreviewAutoScale(double min, double max, double minSpan)
{
    if (max - min < minSpan) {
        // The centre is saved before max changes, since min needs it too.
        const double c = (max + min) * 0.5;
        max = c + minSpan * 0.5;
        min = c - minSpan * 0.5;
    }
    KxPreviewRange r;
    r.m_dMax = max + 0.05 * (max - min);
    // Uses the raised m_dMax, so the top must be set first: data from 0 to 1 give 1.05 at the top
    // and -0.0525 at the bottom.
    r.m_dMin = min - 0.05 * (r.m_dMax - min);
    return r;
}

double PreviewMinSpan(bool usbUnit)
{
    return usbUnit ? 0.05 : 0.5;
}

std::string PreviewValueText(double volts, int decimals)
{
    return decimals >= 4 ? KxFormat("%6.4f", volts) : KxFormat("%6.3f", volts);
}
