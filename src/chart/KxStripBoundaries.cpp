/*
 * Fills, drags and checks the cumulative percentages that divide the chart into strips. A drag
 * changes pointer values held as doubles; KxCommitPointers then turns them into the whole
 * boundaries that KxStripBoundariesUsable tests.
 */
#include "chart/KxStripBoundaries.h"

#include "model/DisplaySettings.h"

#include <algorithm>

void KxEqualStrips(int* b, int n)
{
    if (n < 1)
        n = 1;
    for (int k = 0; k < n && k < kKxMaxStrips; ++k)
        b[k] = DisplaySettings::DefaultStripBottom(k, n);
    b[std::min(n, static_cast<int>(kKxMaxStrips)) - 1] = 100;
}

double KxDragPointer(KxPointerValues& p, int n, int k, double value)
{
    if (k < 1 || k > n - 1)
        return value;
    const double old = p[k];
    if (k == 1 && value < 5) {
        p[1] = kKxMinStrip;
        return p[1];
    }
    p[k] = value;
    if (value > old) {
        // The last strip keeps its 4 % as well, as every other strip does.
        if (k == n - 1 && p[k] > 100 - kKxMinStrip)
            p[k] = 100 - kKxMinStrip;
        // With four strips and pointers 20, 50, 75, dragging the first to 95 gives 88, 92, 96:
        // each limit leaves 4 % for every strip below.
        for (int j = k + 1; j <= n - 1; ++j) {
            if (p[j] < p[j - 1] + kKxMinStrip) {
                p[j] = p[j - 1] + kKxMinStrip;
                double limit = 100 - kKxMinStrip * (n - j);
                if (p[j] > limit) {
                    p[j] = limit;
                    p[j - 1] = limit - kKxMinStrip;
                }
            }
        }
    } else if (value < old) {
        // The mirror case: dragging the third of those pointers to 5 gives 4, 8, 12.
        for (int j = k - 1; j >= 1; --j) {
            if (p[j] > p[j + 1] - kKxMinStrip) {
                p[j] = p[j + 1] - kKxMinStrip;
                if (p[j] < kKxMinStrip * j) {
                    p[j] = kKxMinStrip * j;
                    p[j + 1] = kKxMinStrip * j + kKxMinStrip;
                }
            }
        }
    }
    return p[k];
}

void KxCommitPointers(const KxPointerValues& p, int n, int* b)
{
    n = std::clamp(n, 1, static_cast<int>(kKxMaxStrips));
    // Pointers at least 4 apart still rise strictly after truncation.
    for (int k = 1; k <= n - 1; ++k)
        b[k - 1] = static_cast<int>(p[k]);
    b[n - 1] = 100;
}

bool KxStripBoundariesUsable(const int* b, int n)
{
    // n is tested first so that b[n - 1] is not read with an index out of range.
    if (n < 1 || n > kKxMaxStrips || b[n - 1] != 100 || b[0] <= 0)
        return false;
    for (int k = 1; k < n; ++k)
        if (b[k] <= b[k - 1])
            return false;
    return true;
}
