#pragma once
// The block a scope session keeps: the last sweep loaded into the session's
// block, named "Sweep %d" and marked, as the scope view finds its sweeps (every block a
// sweep, its name in m_strTitle, a mark with the same text at the middle of
// the sweep and, with the stimulator on, "Stimulator" at the stimulus).
// Also the USB unit's sweep arithmetic.
//
// Threads: KxFinishSweepBlock on the UI thread; the rest anywhere.

#include "acquisition/CSweepMailbox.h"

#include <cstdint>
#include <string>
#include <vector>

class CAcquisitionSession;
class CKymaDoc;

// "Sweep %d" of the block at index (from 0) of the document.
std::string KxSweepName(int blockIndex);
// Sample of the stimulus: trunc(speed x delay x 0.001).
int KxStimulusSample(int speed, float delayMs);

// Loads sweep into the document's block at blockIndex with LoadSweep; with
// at least one scan, names the block and adds its marks. False (the block
// empty, unnamed) when no sweep was finished.
bool KxFinishSweepBlock(CKymaDoc& doc, int blockIndex, const KxScopeSweep* sweep);

// Both units' scope sessions, on the UI thread: the newest finished sweep to
// the session's view (at the status tick), and the end of the session (the
// kept sweep shown and loaded into the session's block, the mailbox
// released, the view's comment cleared and its Mark button back).
void KxShowNewSweep(CSweepMailbox& sweeps, CAcquisitionSession& s);
void KxEndScopeSweeps(CSweepMailbox& sweeps, CAcquisitionSession& s);

// The USB unit's sweep: words holds scansIn scans of wordsPerScan words (the
// enabled channels in order, then the marker word when marker is set).
// Averages each whole group of average scans into one scan of channels words
// appended to sweep (from sweep.m_nScans on; enabled[k] is the channel of
// stream word k; channels not enabled read 0), followed by the group's last
// marker word. Appends no more than sweep.m_words has room for; returns the
// scans appended.
int KxUsbSweepWords(const uint16_t* words, int64_t scansIn, int wordsPerScan, int average,
    const std::vector<int>& enabled, bool marker, KxScopeSweep& sweep);
