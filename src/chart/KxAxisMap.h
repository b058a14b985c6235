#pragma once
// Coordinate mapping between axis values and pixels, and tick placement.
// Plain arithmetic, callable from any thread.

#include <string>
#include <vector>

// Maps the axis range [min, max] onto the pixel range [p0, p1] (p1 may be
// below p0: a Y axis grows upwards). A range of zero width is shown as one
// unit around its value, so nothing ever divides by zero.
class CAxisMap {
public:
    CAxisMap() = default;
    CAxisMap(double min, double max, double p0, double p1);

    double ToPixel(double v) const { return m_dP0 + (v - m_dMin) * m_dScale; }
    double ToValue(double p) const { return m_dMin + (p - m_dP0) / m_dScale; }
    double PixelsPerUnit() const { return m_dScale; }
    double Min() const { return m_dMin; }
    double Max() const { return m_dMax; }

private:
    double m_dMin = 0.0;
    double m_dMax = 1.0;
    double m_dP0 = 0.0;
    double m_dScale = 1.0;
};

// Tick values for [min, max] on 1-2-5 steps, at most about maxTicks of them,
// every one inside the range; step receives the spacing. Empty for a range
// that is not finite.
std::vector<double> KxNiceTicks(double min, double max, int maxTicks, double* step = nullptr);

// Text of a tick value with as many decimals as the step needs ("0.25",
// "-5", "1e+06").
std::string KxTickText(double value, double step);

// Left edge of a tick label `textWidth` wide centred on pixel x, moved in
// as far as needed to stay whole within [0, width): the labels at the ends
// of an axis are not cut off.
int KxTickLabelLeft(int x, int textWidth, int width);
