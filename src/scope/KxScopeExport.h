#pragma once
// What the scope view's Export writes: the shown stretch of the selected
// sweeps as a tab-separated text table (a header of the sweeps' block names
// with "Channel Information", a time column with "Time"), and the file names
// the export types use. Numbers in the "C" locale. Plain C++, no widget.
//
// Threads: any.

#include <string>
#include <vector>

// The Export Selection dialog's answers.
struct KxScopeExportChoice {
    enum { kText = 0, kApplet = 1, kBitmap = 2, kPng = 3 };
    int type = kText;
    bool channelInfo = false;
    bool time = false;
    std::string fileName;
};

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

// The text file's name: ".txt" appended unless the name ends in it.
std::string KxScopeTextName(const std::string& name);
// A picture's name: the name without its extension (the part after the last
// dot of its last path component) plus ext (".bmp", ".png"); the folder,
// dots included, is kept.
std::string KxScopePictureName(const std::string& name, const std::string& ext);

// Writes text to path; false (and nothing left behind) when it cannot.
bool KxScopeWriteText(const std::string& path, const std::string& text);
