#pragma once
// The values of the Preferences "Sampling" page of the serial and NI sheets
// and the rules that keep them inside what the hardware can do while the
// user types: the speed list, the channel caps, the Chart and Scope radios,
// and the points and time limits. Each rule corrects the values and shows
// its message through the messenger. Plain data and arithmetic; the page
// widget reads the values back after every rule. UI thread only.

#include <string>

class CPrefsSampling {
public:
    enum { kSpeedCount = 14, kDefaultSpeedIndex = 9 };
    enum Source { NiCard = 0, Serial = 1, Demo = 2, TcpipPlayer = 3, Usb = 4 };
    static const int kSpeeds[kSpeedCount];

    // Values in declaration order of the page.
    int m_bModeSwitchAllowed = 1; // no block recorded: Chart/Scope may change
    int m_nMode = 0; // 0 chart, 1 scope
    int m_nStopMode = 0; // 0 user, 1 after points, 2 after time
    int m_nStartMode = 0; // 0 user, 1 external trigger
    int m_nSpeed = 1000; // samples per second per channel
    int m_nDataSource = Demo;
    int m_nChannels = 4;
    float m_fDisplayTime = 10.0f; // seconds
    int m_nNiDevice = 1;
    int m_nComPort = 1;
    int m_nStopAfterPoints = 0;
    double m_dStopAfterTime = 1000.0; // milliseconds
    int m_nComboIndex = kDefaultSpeedIndex;

    // Multicast transmit as the Network page holds it (the speed list and
    // the channel caps depend on it).
    bool m_bTransmit = false;

    // The page opens: display time and stop mode made usable, the speed list's
    // selection found.
    void OnOpen();

    // Number of entries of the speed list: the first entries of kSpeeds, so
    // an entry's index is its table index; only the current speed (one entry,
    // not to be picked) when recorded sweeps fix it.
    int SpeedEntryCount() const;
    // Table index of speed, or kDefaultSpeedIndex when it is not in the table.
    static int SpeedIndexOf(int speed);

    // The user picked list entry index. False when the pick is ignored or
    // refused (the list then shows m_nComboIndex again).
    bool SelectSpeed(int index);

    // The channel count edit now reads count: the serial caps, then the count
    // that stands (m_nChannels).
    int ChannelCountChanged(int count);

    void ChooseChart();
    void ChooseScope();
    // Stop "After" points or "After" time chosen.
    void ChooseStopMode(int stopMode);

    // Time edit changed (or time mode chosen, or speed changed in time mode):
    // points and, in scope mode, the aggregate limit.
    void TimeRule();
    // Points edit changed (or speed changed in points mode).
    void PointsRule();

    // The framework's range checks of the page's fields; empty when all are
    // in range, else the message to show.
    std::string RangeMessage() const;

private:
    bool IsScope() const { return m_nMode == 1; }
};
