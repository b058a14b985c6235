/*
 * Works out read packet size and screen width from the sampling speed.
 */
#include "acquisition/KxSessionMath.h"

#include <algorithm>
#include <cmath>

int KxScansPerRead(int speed, int acqChannels)
{
    int scans = speed > 500 ? speed / 5 : speed / 10;
    scans = std::max(scans, 1);
    return std::min(scans, 2000 / std::max(acqChannels, 1));
}

KxScreenPoints KxPointsPerScreen(int speed, float displayTime)
{
    speed = std::max(speed, 1);
    double points = std::trunc(static_cast<double>(speed) * displayTime);
    // Clamping before the cast avoids int overflow; 10 samples/s for 0.5 s becomes 10 points
    // spanning 1 s.
    int n = static_cast<int>(std::clamp(points, 10.0, 100000.0));
    return {n, static_cast<float>(static_cast<double>(n) / speed)};
}
