#pragma once
// The stimulator programs of the settings sent to the units, and the
// firing of the output at the start of a serial session. The bytes come
// from the stimulator's program builders (stimulator/KxStimProgram.h),
// which refuse a program the unit would play other than as set; a refused
// program sends nothing and tells the user why.
//
// Threads: the serial calls on the thread that owns the port at the time
// (the UI thread while idle); the USB calls on the thread that owns the unit
// (the transfer thread while recording). CStimulatorStarter's own thread only
// sleeps and writes one byte.

#include "model/StimSettings.h"

#include <atomic>
#include <functional>
#include <thread>

class CAcquisitionSession;
class CKymaDoc;
class CSerialUnit;
class CUsbLink;
class CUsbUnit;
class ISerialPort;

// Settings applied to a serial unit: Pulses at the settings' speed, Constant
// as the level; other modes send nothing. False when a program was refused.
bool KxProgramSerialStimulator(StimSettings& stim, ISerialPort& port, int rate);
// Session start at the oversampled rate: Pulses only.
bool KxProgramSerialPulses(StimSettings& stim, ISerialPort& port, int rate);
// The USB unit's table (stop request, 128 bytes to the output pipe) and
// parameters (0x50), built from a copy of the record: the transfer thread
// never writes the document. False, after a message that does not wait for
// the user, when the program was refused or the unit did not take it.
bool KxProgramUsbStimulator(StimSettings stim, CUsbUnit& unit);
// The stimulator panel's requests while recording: 1 the parameters, 2 the
// table and the parameters. The table goes to the pipe without the stop
// request that comes before it at START: on a streaming unit that request
// ends the stream, and the recording with it.
bool KxReprogramUsbStimulator(StimSettings stim, CUsbUnit& unit, int request);
// The same for the serial unit's recorder, at the unit's rate: request 2
// sends the program again (Pulses: the level and the timing; Constant: the
// level), then either request fires the output (`O` for Pulses, `A` for
// Constant) so it plays what the panel set. Other modes send nothing.
bool KxReprogramSerialStimulator(StimSettings stim, ISerialPort& port, int request, int rate);

// Fires the unit's output once the session runs: Pulses after the start
// delay, Constant at once; other modes fire nothing. The serial unit fires
// with `O` / `A`; a card starts its analog output through `fire`.
class CStimulatorStarter {
public:
    ~CStimulatorStarter() { Join(); }
    void Start(CAcquisitionSession& session, ISerialPort& port, const StimSettings& stim);
    void Start(CAcquisitionSession& session, const StimSettings& stim, std::function<void(int mode)> fire);
    void Join();
    // Any thread: the start thread has done with the port (fired, or had
    // nothing to fire, or the session stopped first).
    bool Done() const { return m_bDone.load(); }

private:
    std::thread m_thread;
    std::atomic<bool> m_bDone {true};
};

// Plugs the stimulator into the serial unit's discovery and source, and
// into the USB unit's source; the programs are read from doc.m_stim.
void KxAttachStimulator(CSerialUnit& unit, CKymaDoc& doc, CStimulatorStarter& starter);
void KxAttachStimulator(CUsbLink& link, CKymaDoc& doc);
