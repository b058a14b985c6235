#pragma once
// The arithmetic of the measurement table: the 24 numeric columns of a region
// of one channel's displayed values between two cursors, and the XY columns
// of two points of an XY plot. The region is read through a reader in chunks,
// so a region of millions of samples costs a chunk of memory, not the region.
// Plain arithmetic in doubles; callable from any thread.

#include <functional>

// Column numbers of the normal table (the caption indices).
enum KxColumn {
    kKxTitle = 0,
    kKxValue1,
    kKxValue2,
    kKxTime1,
    kKxTime2,
    kKxV2V1,
    kKxT2T1,
    kKxMax,
    kKxMin,
    kKxMean,
    kKxMaxMin,
    kKxDv1Dt,
    kKxDv2Dt,
    kKxMaxDvDt,
    kKxMinDvDt,
    kKxMeanDvDt,
    kKxArea,
    kKxInt,
    kKxAbsInt,
    kKxAvgMax,
    kKxAvgMin,
    kKxAvgMean,
    kKxAvgMaxMin,
    kKxAvgPeriod,
    kKxAvgFreq,
    kKxNormalColumns
};

// Fills out[0 .. n) with the region's values from offset (0-based inside the
// region) on.
using KxRegionReader = std::function<void(int offset, int n, float* out)>;

struct KxMeasureInput {
    double t1 = 0.0; // absolute times of the cursors, seconds
    double t2 = 0.0;
    int rate = 1; // samples per second
    int threshold = 50; // cycle level, percent of max - min
    int tolerance = 1; // half-width of the cycle band, percent of max - min
    bool derivatives = true; // columns 11-18 wanted
    bool cycles = true; // columns 19-24 wanted
};

struct KxRegionMeasures {
    double value[kKxNormalColumns] = {};
    // False where the region cannot give the value (no sample, or one sample
    // for the derivatives) or where it was not asked for.
    bool valid[kKxNormalColumns] = {};
    int cycleCount = 0;
};

// Measures n values (n >= 0).
void KxMeasureRegion(const KxRegionReader& read, int n, const KxMeasureInput& in, KxRegionMeasures& out);
void KxMeasureRegion(const float* x, int n, const KxMeasureInput& in, KxRegionMeasures& out);

// Values read per chunk by KxMeasureRegion.
constexpr int kKxMeasureChunk = 65536;

// The XY columns: the two cursor points and the slope between them, which is
// undefined (slopeValid false) when the points share their X.
struct KxXYMeasures {
    double y1 = 0.0, y2 = 0.0, x1 = 0.0, x2 = 0.0;
    double slope = 0.0;
    bool slopeValid = false;
};
KxXYMeasures KxMeasureXY(double y1, double y2, double x1, double x2);
