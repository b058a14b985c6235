#pragma once
// The Set Filter dialog's arithmetic: the band its preview draws from the two
// slider positions, the texts of its cut-offs, and the mains-hum presets, a
// narrow band-stop of the chart's filter around 50 or 60 Hz.
//
// Plain functions; any thread.

#include <string>
#include <vector>

// Half the rate, in whole hertz: the frequency the sliders' 100 stands for.
int KxFilterTop(int rate);

// The preview's 100 points: x = top * i / 100 Hz and y = 100 inside the pass
// band, 0 outside. With high > low the pass band is [low, high), otherwise
// [0, high) and [low, 100) (an empty stop band when they are equal).
void KxFilterPreview(int low, int high, int top, std::vector<float>& x, std::vector<float>& y);

// "Low Filter = %d Hz" and "High Filter = %d Hz".
std::string KxLowFilterText(int hz);
std::string KxHighFilterText(int hz);

// Half width of the mains notch, Hz: wide enough to take the mains frequency
// whatever the rate, narrow enough to leave what lies 10 Hz away.
constexpr double kKxMainsHalfWidth = 2.0;

// Cut-offs (fractions of the rate) of the band-stop around mainsHz: the pass
// band ends at high = (mains - half width) / rate and starts again at
// low = (mains + half width) / rate. False, leaving them, when the notch does
// not fit below half the rate.
bool KxMainsNotch(int rate, double mainsHz, float& low, float& high);
