#pragma once
// The Preview window's arithmetic: volts of the serial unit's and the USB
// unit's stream words, how many serial samples a tick takes, the AutoScale
// and FullScale ranges, and the value read-out text. Plain functions.
//
// Threads: any.

#include <cstdint>
#include <string>

// Serial stream word: the channel tag in the top four bits is ignored and no
// zero offset is applied (0x0800 reads 0 V, 0x0FFF 4.998 V).
double PreviewSerialVolts(uint16_t word);
// USB stream word: 0 reads -5 V, 65535 reads +5 V.
double PreviewUsbVolts(uint16_t word);
// Samples a serial tick takes when waiting bytes are queued: whole hundreds,
// and only when more than 200 bytes wait (250 -> 100, 200 -> 0).
int PreviewSerialSamplesToTake(int waiting);

struct KxPreviewRange {
    double m_dMin = -5.0;
    double m_dMax = 5.0;
};
// FullScale: -5 .. +5 V.
KxPreviewRange PreviewFullScale();
// AutoScale from the data's minimum and maximum: a span below minSpan is
// centred and widened to it, then 5 % is added at the top and 5 % of the
// new span at the bottom.
KxPreviewRange PreviewAutoScale(double min, double max, double minSpan);
// The smallest AutoScale span: 0.05 V for the USB unit, else 0.5 V.
double PreviewMinSpan(bool usbUnit);
// The value read-out: "%6.3f" (decimals 3) or "%6.4f" (decimals 4), in the
// "C" notation.
std::string PreviewValueText(double volts, int decimals);
