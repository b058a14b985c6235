#pragma once
// The arithmetic of a strip's scale and of the two-point units conversion:
// autoscale limits with their minimum span and margin, the checks that
// refuse a scale or a conversion, and the conversion's values at the cursors.
//
// Plain functions; any thread.

#include <string>

class CChannel;

// Smallest span an autoscale leaves: 0.2 V in the channel's units (0.02 V
// for the USB unit of model 3 and above, whose inputs are finer).
float KxAutoScaleSpan(float unitsPerVolt, int unitModel);

// Limits of an autoscale from the data's maximum and minimum: a span below
// minSpan is widened around its centre, then a margin of 0.5 % of the span
// goes on top and a little more below (computed from the widened top).
void KxAutoScaleLimits(float dataMax, float dataMin, float minSpan, float& max, float& min);

// Limits of a raw channel at full scale: the converter's +-5 V in its units.
void KxFullScaleLimits(const CChannel& channel, float& max, float& min);

// A Set Scale entry: the message that refuses it, empty when it is usable.
std::string KxCheckScale(float yMax, float yMin);

// Mean of the volts of samples sample - n .. sample + n of a channel, the
// window held inside the recorded samples (n < 0 counts as 0).
double KxMeanVolts(const CChannel& channel, int sample, int n);

// The two-point conversion: at the cursors the readings r1, r2 (volts, or the
// function signal before its scaling) are to read t1, t2. Returns the message
// that refuses it, empty when it can be done.
std::string KxCheckConversion(double r1, double r2, double t1, double t2);

// Scale and offset of a function channel's conversion (checked first).
void KxFunctionConversion(double r1, double r2, double t1, double t2, float& scale, float& offset);

// A value shown in the units after a conversion, from the value shown before:
// the display limits keep what they showed. Volts-to-units lines a (units per
// volt) and b (offset) before and after; a before of 0 leaves the value.
float KxConvertLimit(float value, float aBefore, float bBefore, float aAfter, float bAfter);
