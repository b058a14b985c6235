#pragma once
// What the scope view's Export writes as text: the shown stretch of the
// selected sweeps as a tab-separated table (a header of the sweeps' block
// names with "Channel Information", a time column with "Time"). The file
// names, the applet data and the pictures are the analysis window's export
// (KxSelectionExport, KxPicture). Numbers in the "C" locale. Plain C++.
//
// Threads: any.

#include <string>
#include <vector>

struct KxScopeExportData {
    std::vector<std::string> names; // the selected sweeps' block names, ascending
    std::vector<std::vector<float>> values; // their shown values in the channel's units
    int count = 0; // shown points
    double firstTime = 0.0; // time of the first shown point, seconds
    int rate = 1;
};

// The text table: with channelInfo a header line ("Time\t" with time, then
// "%s \t" per sweep), then per point "%f \t" with its time (with time) and
// each sweep's value. Points a sweep does not reach are written as 0.
std::string KxScopeTextTable(const KxScopeExportData& data, bool channelInfo, bool time);

// Writes text to path through a temporary that replaces it only when
// complete; false (and nothing left behind) when it cannot.
bool KxScopeWriteText(const std::string& path, const std::string& text);
