/*
 * Turns the stimulator settings into bytes for the serial or USB unit and fires the output when a
 * session starts. A program is built or checked before anything is written, so a refused one
 * leaves the unit as it was. The attach functions hang these calls on the units' hooks; requests
 * made during recording bring their own copy of the settings. CStimulatorStarter waits out the
 * start delay on its own thread, fires once and then reports that it has finished with the port.
 */
#include "acquisition/KxStimulatorLink.h"

#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CSerialUnit.h"
#include "acquisition/CUsbLink.h"
#include "acquisition/ISerialPort.h"
#include "acquisition/KxSerialUnit.h"
#include "acquisition/KxUsbProtocol.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"
#include "model/CKymaDoc.h"
#include "stimulator/KxStimProgram.h"

#include <chrono>

namespace {
// Stops at the first byte the port does not take, so false can also mean that part of the program
// went out. The debug text appears only after the whole program was written.
bool Send(ISerialPort& port, const kx::KxSerialProgram& program)
{
    if (!program.m_bOk) {
        KxMessage(program.m_strError);
        return false;
    }
    for (uint8_t b : program.m_bytes)
        if (!port.WriteByte(b))
            return false;
    if (g_bDebugMode.load() && !program.m_strDebug.empty())
        KxMessage(program.m_strDebug);
    return true;
}
} // namespace

bool KxProgramSerialPulses(StimSettings& stim, ISerialPort& port, int rate)
{
    // Having nothing to send counts as success here, so false is left to mean a refused program or
    // a failed write.
    if (stim.m_nMode != StimSettings::Pulses)
        return true;
    // The work is done on a copy, so after a failure the caller's record still describes the last
    // program that went out whole, including its m_nLastProgrammed mark.
    StimSettings program = stim;
    if (!Send(port, kx::BuildSerialPulses(program, g_hardware.m_nFirmware, rate, g_hardware.m_nOutputZero)))
        return false;
    // Let the unit take the timing before anything else is sent.
    KxSleepMs(10);
    program.m_nLastProgrammed = 1;
    stim = program;
    return true;
}

bool KxProgramSerialStimulator(StimSettings& stim, ISerialPort& port, int rate)
{
    if (stim.m_nMode == StimSettings::Pulses)
        return KxProgramSerialPulses(stim, port, rate);
    if (stim.m_nMode != StimSettings::Constant)
        return true;
    if (!Send(port, kx::BuildSerialLevel(stim, g_hardware.m_nOutputZero)))
        return false;
    stim.m_nLastProgrammed = 1;
    return true;
}

namespace {
bool SendUsbParameters(const StimSettings& stim, CUsbUnit& unit)
{
    uint16_t value = 0, index = 0;
    kx::UsbParameters(stim, value, index);
    return unit.UsbVendorCmdWrite(kUsbReqStimulator, value, index);
}

// Builds the table on a copy and hands it back through stim only once the pipe took it. Callers
// send the parameters after this call, so those are computed from the same record as the table.
bool SendUsbTable(StimSettings& stim, CUsbUnit& unit, bool stopFirst)
{
    std::string why;
    StimSettings program = stim;
    if (!kx::BuildTable(program, why)) {
        // On the transfer thread: a box that waited would hold up the stream.
        KxNotify(why);
        WriteLogF("%s\n", why.c_str());
        return false;
    }
    // The stop request comes after the build, so a refused table does not stop the unit.
    if (stopFirst && !unit.UsbVendorCmdWrite(kUsbReqStop, kUsbStopValue, 0))
        return false;
    const auto table = kx::UsbTableBytes(program);
    if (!unit.UsbDataWritePipe(table.data(), static_cast<int>(table.size()))) {
        KxNotify("UsbDataWritePipe Failed");
        return false;
    }
    stim = program;
    return true;
}
} // namespace

// Off returns false here, whereas the serial functions return true for it. The && keeps the
// parameters from going out when the table did not.
bool KxProgramUsbStimulator(StimSettings stim, CUsbUnit& unit)
{
    if (stim.m_nMode == StimSettings::Off)
        return false;
    return SendUsbTable(stim, unit, true) && SendUsbParameters(stim, unit);
}

bool KxReprogramUsbStimulator(StimSettings stim, CUsbUnit& unit, int request)
{
    if (stim.m_nMode == StimSettings::Off)
        return false;
    if (request == 2)
        return SendUsbTable(stim, unit, false) && SendUsbParameters(stim, unit);
    if (request == 1) {
        std::string why;
        // Request 1 sends no table, so the record is checked here instead of by the table build.
        if (!kx::CheckUsbProgram(stim, why)) {
            KxNotify(why);
            return false;
        }
        return SendUsbParameters(stim, unit);
    }
    return false;
}

// Request 1 with Constant writes the single byte 'A'. Request 2 with Pulses writes the whole
// program, waits 10 ms and then writes 'O'. A failed write returns before the firing byte, so a
// partly sent program is not started.
bool KxReprogramSerialStimulator(StimSettings stim, ISerialPort& port, int request, int rate)
{
    const int mode = stim.m_nMode;
    if ((mode != StimSettings::Pulses && mode != StimSettings::Constant) || (request != 1 && request != 2))
        return false;
    if (request == 2) {
        const kx::KxSerialProgram program = mode == StimSettings::Pulses
            ? kx::BuildSerialPulses(stim, g_hardware.m_nFirmware, rate, g_hardware.m_nOutputZero)
            : kx::BuildSerialLevel(stim, g_hardware.m_nOutputZero);
        if (!program.m_bOk) {
            // On the recorder: a box that waited would let the unit's queue fill.
            KxNotify(program.m_strError);
            WriteLogF("%s\n", program.m_strError.c_str());
            return false;
        }
        for (uint8_t b : program.m_bytes)
            if (!port.WriteByte(b))
                return false;
        // Let the unit take the timing before it fires.
        KxSleepMs(10);
    }
    return port.WriteByte(mode == StimSettings::Pulses ? 'O' : 'A');
}

void CStimulatorStarter::Start(CAcquisitionSession& session, ISerialPort& port, const StimSettings& stim)
{
    // The lambda keeps a reference to the port, which must therefore stay alive until Join
    // returns.
    Start(session, stim, [&port](int mode) { port.WriteByte(mode == StimSettings::Pulses ? 'O' : 'A'); });
}

void CStimulatorStarter::Start(CAcquisitionSession& session, const StimSettings& stim, std::function<void(int)> fire)
{
    // Assigning to a std::thread that is still joinable ends the process, so the previous run is
    // joined first. This also leaves m_bDone true for the modes that return early below.
    Join();
    const int mode = stim.m_nMode;
    if (mode != StimSettings::Pulses && mode != StimSettings::Constant)
        return;
    // Whole milliseconds, truncated: a delay of 2.9 waits 2 ms. Constant ignores the delay.
    const int delayMs = mode == StimSettings::Pulses && stim.m_fStartDelay > 0.0f
        ? static_cast<int>(stim.m_fStartDelay) : 0;
    // Must be cleared before the thread exists; cleared afterwards, it could overwrite the
    // thread's own true and Done() would stay false.
    m_bDone.store(false);
    // The session is held by reference and must outlive the thread. Its m_bRunning has to be set
    // before Start is called, otherwise the thread finishes without firing.
    m_thread = std::thread([this, &session, fire = std::move(fire), mode, delayMs] {
        // The delay is waited in short pieces so a STOP meanwhile fires nothing.
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
        while (session.m_bRunning.load() && std::chrono::steady_clock::now() < due)
            KxSleepMs(1);
        // The loop ends on a stop as well as on the due time, so the flag is tested again.
        if (session.m_bRunning.load())
            fire(mode);
        // Set after fire returns, so Done() does not report true while the byte is still being
        // written.
        m_bDone.store(true);
    });
}

void CStimulatorStarter::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

// The hooks hold references to doc and starter, so both must outlive their use by the unit.
// Settings are read when a hook runs, not when it is attached.
void KxAttachStimulator(CSerialUnit& unit, CKymaDoc& doc, CStimulatorStarter& starter)
{
    unit.m_discovery.m_fnProgramStimulator = [&doc](ISerialPort& port) {
        KxProgramSerialStimulator(doc.m_stim, port, doc.m_templateBlock.m_nRate);
    };
    unit.m_source.m_fnProgramPulses = [&doc](ISerialPort& port, int rate) {
        KxProgramSerialPulses(doc.m_stim, port, rate);
    };
    unit.m_source.m_fnStartStimulator = [&doc, &starter](CAcquisitionSession& s, ISerialPort& port) {
        starter.Start(s, port, doc.m_stim);
    };
    unit.m_source.m_fnStimulatorReady = [&starter] { return starter.Done(); };
    unit.m_source.m_fnReprogram = [](ISerialPort& port, int request, const StimSettings& stim, int rate) {
        KxReprogramSerialStimulator(stim, port, request, rate);
    };
    // Between scope sweeps, when the panel asked: pulses, or the level, of the
    // record that came with the request.
    unit.m_source.m_fnReprogramSweep = [](ISerialPort& port, const StimSettings& request, int rate) {
        // The request is const and the programming call marks the record it is given, so the mark
        // lands in this copy and is dropped.
        StimSettings stim = request;
        KxProgramSerialStimulator(stim, port, rate);
    };
}

void KxAttachStimulator(CUsbLink& link, CKymaDoc& doc)
{
    (void)doc; // the source copies the document's record at START
    link.m_source.m_fnProgramStimulator
        = [](CUsbUnit& unit, const StimSettings& stim) { return KxProgramUsbStimulator(stim, unit); };
    link.m_source.m_fnReprogram = [](CUsbUnit& unit, int request, const StimSettings& stim) {
        KxReprogramUsbStimulator(stim, unit, request);
    };
}
