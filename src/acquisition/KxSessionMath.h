#pragma once
// The arithmetic a recording session fixes at START: how many scans one read
// packet moves, and how many points one screen of the live display holds.
// Plain functions, any thread.

// Scans per read packet: about a tenth of a second of data (a fifth above
// 500 samples/s), at least 1, and at most 2000 / channels so that one packet
// of every channel fits the readers' scratch buffers.
int KxScansPerRead(int speed, int acqChannels);

struct KxScreenPoints {
    int m_nPoints; // samples per channel on one screen, 10..100000
    float m_fDisplayTime; // the display time those points span, seconds
};

// Points per screen = speed x display time, truncated and kept within
// 10..100000; the display time is then recomputed from the points.
KxScreenPoints KxPointsPerScreen(int speed, float displayTime);
