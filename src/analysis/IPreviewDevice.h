#pragma once
// What the Preview window asks of a unit: be taken for the dialog's life,
// stream one channel, hand over the next chunk of volts, stop the stream,
// be given back. The serial unit (CPreviewSerial), the USB unit
// (CPreviewUsb) and a card (CPreviewCard) implement it.
//
// Threads: CPreviewMonitor calls everything on its reader thread (one reader
// at a time, handed over by joining it), except Release, which it calls on
// the UI thread once no reader runs. Messages go out as notices (KxNotify):
// the UI thread may be joining the reader, so the reader never waits for
// the user.

#include <atomic>
#include <vector>

class IPreviewDevice {
public:
    virtual ~IPreviewDevice() = default;

    // The unit taken for the dialog (the serial port opened, the unit made
    // quiet and given its timer). False, with a message where the unit is
    // missing, when no data can come.
    virtual bool Acquire() = 0;
    // Starts streaming channel (0-based); false when the unit did not start.
    virtual bool StartChannel(int channel) = 0;
    // Waits for the next chunk (boundedly, and less once stop is set) and
    // appends its volts to out; returns the values appended, 0 when none
    // were due, -1 when the stream failed (the reader then ends).
    virtual int ReadChunk(std::vector<float>& out, const std::atomic<bool>& running) = 0;
    // Ends the stream (also after a failed start or read).
    virtual void StopChannel() = 0;
    // Gives the unit back when the dialog closes.
    virtual void Release() = 0;

    // The strip's width in samples (its X axis), the smallest AutoScale span,
    // the read-out's decimals, and whether the read-out shows a chunk's first
    // value rather than its last.
    virtual int StripPoints() const = 0;
    virtual double MinSpan() const = 0;
    virtual int Decimals() const { return 3; }
    virtual bool ShowsFirstValue() const { return false; }
};
