#pragma once
// The whole recording in the field's exchange formats: EDF+ (through EDFlib)
// for EEG and physiology readers, and a plain comma-separated table. No
// widgets; the File menu and kymodex-tool both call these.
//
// EDF+: one continuous (EDF+C) file per block. Blocks may differ in rate and
// channel count, which one file cannot hold, and EDFlib writes continuous
// files only; each file's start time keeps the gap between blocks. A
// recording of one block goes to the name asked for; with several blocks the
// name gets "_1", "_2", ... before its extension. Samples are the units'
// 16-bit counts, written as EDF's 16-bit digital values unchanged (count -
// 32768), with the physical range from the channel's calibration, so no
// precision is lost and BDF is not needed. Data records last one second; the
// last record of a block is filled up with the block's last sample.
// Marks become annotations at their sample's time.

#include <functional>
#include <string>
#include <vector>

class CKymaDoc;

struct KxExportResult {
    bool bOk = false;
    std::string strError; // what went wrong, for the user
    std::vector<std::string> files; // the files written
    int nMarksMoved = 0; // marks outside their block, put at its nearest end
};

// Told the fraction done (0..1); returning false cancels the export, which
// then leaves no partial file behind.
using KxExportProgress = std::function<bool(double)>;

// The names the EDF+ export of doc to path writes, one per block with samples.
std::vector<std::string> KxEdfFileNames(const CKymaDoc& doc, const std::string& path);

KxExportResult KxExportEdf(
    const CKymaDoc& doc, const std::string& path, const KxExportProgress& progress = {});

// One header line ("Time (s)" and each channel's "title (units)"), then one
// line per sample: the time on the recording's time base and each channel's
// calibrated value, in the "C" locale. Blocks follow one another; a block
// whose channels differ from the one before starts with its own header line.
KxExportResult KxExportCsv(
    const CKymaDoc& doc, const std::string& path, const KxExportProgress& progress = {});
