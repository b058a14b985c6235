#pragma once
// The stretch the analysis window shows, written to a file: a tab-separated
// text table, or the applet data file (.kxp) a web player reads, whose
// second line (the channel descriptions) is scrambled with a fixed letter
// substitution. Also the names these exports and the pictures are written
// under. No widgets; the analysis window gathers the stretch and asks.
//
// Numbers are written with "%f" in the "C" locale whatever the user's
// locale, so a German desktop does not write 1,500000.
//
// Threads: any thread; nothing is shared.

#include <functional>
#include <string>
#include <vector>

// What the export reads: every document channel's displayed values over the
// stretch, read in pieces (a whole hour of sixteen channels is never held).
struct KxSelection {
    int nChannels = 0; // document channels, each with nSamples values
    int nSamples = 0;
    int nRate = 1; // samples per second
    double dStartTime = 0.0; // time of the first sample, seconds
    // Per document channel: shown in the graph, title, units, display range.
    std::vector<bool> displayed;
    std::vector<std::string> titles;
    std::vector<std::string> units;
    std::vector<float> displayMax;
    std::vector<float> displayMin;
    // Values offset .. offset + n - 1 of channel into out.
    std::function<void(int channel, int offset, int n, float* out)> read;
};

// Export types, in the dialog's order.
enum KxExportType { kExportText = 0, kExportApplet = 1, kExportBitmap = 2, kExportPng = 3 };

// The file an export of type writes for the name the user gave: ".txt" or
// ".kxp" appended unless the name ends in exactly that; for the pictures the
// file name's own extension (the last dot of the last component, never a
// folder's) replaced by ".bmp" or ".png". A relative name is taken in folder.
std::string KxExportFileName(int type, const std::string& name, const std::string& folder);

// Told the fraction done (0..1); false cancels.
using KxSelectionProgress = std::function<bool(double)>;

// The text table: with channelInfo a header line ("Time\t" when time is also
// set, then "Channel %d \t" for channels 0 ..), then one line per sample with
// the time ("%f \t") when asked and every channel's value ("%f \t").
// Written through a temporary that replaces path only when complete; error
// says why not.
bool KxWriteSelectionText(const KxSelection& sel, bool channelInfo, bool time, const std::string& path,
    std::string& error, const KxSelectionProgress& progress = {});

// The applet data file: "ostrand_applet_data \n", the scrambled description
// line (displayed channels, rate, samples, then each displayed channel's
// title and units with "^" for spaces and its display maximum and minimum),
// then one line per sample with the displayed channels' values, no time.
bool KxWriteAppletData(const KxSelection& sel, const std::string& path, std::string& error,
    const KxSelectionProgress& progress = {});

// The description line as written before scrambling.
std::string KxAppletDescription(const KxSelection& sel);

// The substitution of the applet line and its inverse: each character of
// the 65-character plain alphabet (capitals, small letters, space, digits,
// "-", ".") maps to the one at the same place in the substitution alphabet;
// any other byte is kept.
std::string KxAppletScramble(const std::string& line);
std::string KxAppletUnscramble(const std::string& line);

// What the Export Selection dialog chose.
struct KxExportChoice {
    int nType = kExportText;
    bool bChannelInfo = false;
    bool bTime = false;
    std::string strName; // the file name as the edit holds it
    // The file the save dialog named, which it already asked to replace;
    // empty when the name was typed.
    std::string strChosen;
};

// The file the export writes, and whether to ask before replacing it: it
// exists and is not the very file the save dialog confirmed.
std::string KxExportTarget(const KxExportChoice& choice, const std::string& folder, bool& askReplace);
