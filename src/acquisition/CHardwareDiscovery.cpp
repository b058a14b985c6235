/*
 * Finds the acquisition hardware (a card, a USB unit or a serial unit), records its identity and
 * raw scale, and keeps the serial unit's calibration, the hardware profile and the hardware state
 * in step. A search tries USB first and then the serial ports, and a serial unit found has its
 * identity repaired if needed before its offsets are read. Stage copies the shared state aside and
 * Commit publishes it to the document and g_hardware. The data source steers most steps: 0 is a
 * card, 1 serial, 2 the Demo, 4 USB. The serial steps here open the port for one exchange and
 * close it again, except CheckOstrandHardware, which works on a port its caller has opened.
 */
#include "acquisition/CHardwareDiscovery.h"

#include "acquisition/KxHardwareProfile.h"
#include "acquisition/KxSerialUnit.h"
#include "model/CKymaDoc.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"

#include <algorithm>
#include <filesystem>

namespace {
const char* const kUpgradeMessage
    = "Firmware upgrade is available \n Try Help->Update Firmware \n Or Contact Ostrand for more info \n";
const char* const kOpenPortMessage
    = " Error Opening Port:\n  Check that the Ostrand Data Acquisition Device is \n "
      "powered on and connected to the right port";
const char* const kCommunicationMessage
    = " Error Communicating with the Ostrand Hardware\n Check Power and Connections";
const char* const kBusyMessage = " Error stopping Hardware, Please Reset and try again";
// With the offset below, a serial count of 0 is -5 V, 4096 is 0 V and 8192 would be +5 V; the USB
// scale spreads the same 10 V over 65535 counts.
const float kSerialVoltsPerCount = 10.0f / 8192.0f;
const float kSerialVoltsOffset = -5.0f;
const float kUsbVoltsPerCount = 10.0f / 65535.0f;

void LoadIdentityFromProfile(KxHardwareState& hw)
{
    hw.m_nYear = HardwareProfileInt("Year", 2000);
    hw.m_nBatch = HardwareProfileInt("Batch", 1);
    hw.m_nSerialNumber = HardwareProfileInt("SerialNumber", 100);
}
} // namespace

std::string SerialPermissionHint(const std::string& device)
{
    return " Permission denied opening " + device
        + "\n Add your user to the dialout group (sudo usermod -aG dialout $USER)\n and log in again";
}

CHardwareDiscovery::CHardwareDiscovery(CKymaDoc& doc, ISerialPort& port)
    : m_doc(doc)
    , m_port(port)
{
}

// Keeps just the file name: "/data/a.dat" with model "None" gives "a.dat - None".
std::string CHardwareDiscovery::HardwareTitle(const std::string& pathName, const std::string& model)
{
    if (pathName.empty())
        return "untitled - " + model;
    return std::filesystem::path(pathName).filename().string() + " - " + model;
}

void CHardwareDiscovery::UpdateTitle()
{
    // A staged run's title follows at Commit.
    if (m_pStaged)
        return;
    m_doc.SetTitle(HardwareTitle(m_doc.GetPathName(), g_hardware.m_strModel));
}

// While a run is staged the scale is only noted, and Commit applies it. KxRawScale::None matches
// neither branch and leaves the template block's calibration as it is.
void CHardwareDiscovery::SetRawScale(KxRawScale scale)
{
    if (m_pStaged) {
        m_pStaged->m_eScale = scale;
        return;
    }
    if (scale == KxRawScale::Serial)
        m_doc.m_templateBlock.SetHardwareCalibration(kSerialVoltsPerCount, kSerialVoltsOffset);
    else if (scale == KxRawScale::Usb)
        m_doc.m_templateBlock.SetHardwareCalibration(kUsbVoltsPerCount, kSerialVoltsOffset);
}

void CHardwareDiscovery::SetCardRawScale(float voltsPerCount, float voltsOffset)
{
    if (m_pStaged) {
        m_pStaged->m_fCardVoltsPerCount = voltsPerCount;
        m_pStaged->m_fCardVoltsOffset = voltsOffset;
        m_pStaged->m_eScale = KxRawScale::Card;
        return;
    }
    m_doc.m_templateBlock.SetHardwareCalibration(voltsPerCount, voltsOffset);
}

void CHardwareDiscovery::SetSerialRawScale()
{
    SetRawScale(KxRawScale::Serial);
}

// Starts from the current values, so whatever the run does not touch is committed unchanged. The
// scale starts as None, so a run that finds nothing to scale does not alter the calibration.
void CHardwareDiscovery::Stage()
{
    m_staged.m_nDataSource = m_doc.m_nDataSource;
    m_staged.m_nDetectedSource = m_doc.m_nDetectedSource;
    m_staged.m_nComPort = m_doc.m_nComPort;
    m_staged.m_eScale = KxRawScale::None;
    m_staged.m_hardware = g_hardware;
    m_pStaged = &m_staged;
}

void CHardwareDiscovery::Commit()
{
    if (!m_pStaged)
        return;
    // Cleared before the calls below: while it is set, SetRawScale and SetCardRawScale would only
    // note the scale again and UpdateTitle would return at once.
    m_pStaged = nullptr;
    m_doc.m_nDataSource = m_staged.m_nDataSource;
    m_doc.m_nDetectedSource = m_staged.m_nDetectedSource;
    m_doc.m_nComPort = m_staged.m_nComPort;
    g_hardware = m_staged.m_hardware;
    if (m_staged.m_eScale == KxRawScale::Card)
        SetCardRawScale(m_staged.m_fCardVoltsPerCount, m_staged.m_fCardVoltsOffset);
    else
        SetRawScale(m_staged.m_eScale);
    UpdateTitle();
}

// Keeps the first refused device of a search and shows nothing yet, as a search can try nine ports
// and a later one may still answer.
void CHardwareDiscovery::NotePortRefused()
{
    if (m_port.LastOpenError() == KxPortError::Permission && !m_bPortRefused) {
        m_bPortRefused = true;
        m_strRefusedDevice = m_port.LastDevice();
    }
}

// On success the port is left open and the caller must close it. A null failureMessage silences
// the general message, but a permission refusal is still explained.
bool CHardwareDiscovery::OpenUnitPort(const char* failureMessage)
{
    m_port.Close();
    if (m_port.Open(ComPort(), ISerialPort::kDefaultBaud))
        return true;
    if (failureMessage)
        KxMessage(failureMessage);
    if (m_port.LastOpenError() == KxPortError::Permission)
        KxMessage(SerialPermissionHint(m_port.LastDevice()));
    return false;
}

std::string CHardwareDiscovery::OnFindHardware()
{
    WriteLogLine("Entering CKymaView OnFindHardware\n");
    std::string model = FindHardware();
    KxMessage("Hardware found =" + model);
    WriteLogLine("Exiting CKymaView OnFindHardware\n");
    return model;
}

std::string CHardwareDiscovery::FindHardware()
{
    std::string model;
    if (g_nSoftwareType == 1) {
        model = FindOstrandHardware();
    } else if (m_fnFindNIHardware) {
        float slope = 0.0f, offset = 0.0f;
        const bool found = m_fnFindNIHardware(model, slope, offset);
        // Without a card the source falls back to 2, and the model becomes "None" whatever the
        // callback wrote into it.
        DataSource() = found ? 0 : 2;
        DetectedSource() = found ? 0 : 2;
        if (found)
            SetCardRawScale(slope, offset);
        else
            model = "None";
    } else {
        DataSource() = 2;
        DetectedSource() = 2;
        model = "None";
    }
    Hw().m_strModel = model;
    UpdateTitle();
    return model;
}

std::string CHardwareDiscovery::FindOstrandHardware()
{
    // The result of an empty search is set up front, so each later step only has to overwrite it
    // when it finds something.
    DataSource() = 2;
    DetectedSource() = 2;
    Hw().m_strModel = "None";
    Hw().m_nModel = -1;
    m_bPortRefused = false;

    if (UsbDiscovery()) {
        if (m_fnCloseUsb)
            m_fnCloseUsb();
        DetectedSource() = 4;
    } else {
        bool damaged = false;
        // The port in use goes first and keeps its number if it answers. The loop then runs from 8
        // down to 1, so a port in that range that failed here is tried once more.
        bool found = TryPort(ComPort(), damaged);
        for (int p = 8; p >= 1 && !found; --p) {
            if (TryPort(p, damaged)) {
                ComPort() = p;
                found = true;
            }
        }
        // Must come before the calibration: the repair takes the offsets from the profile, and
        // CalibrateInputOffsets overwrites those profile entries with what it reads from the unit.
        if (found && damaged)
            RepairIdentity();
        if (found) {
            CalibrateInputOffsets();
            DaqOutputZeroValueRead();
        } else if (m_bPortRefused) {
            KxMessage(SerialPermissionHint(m_strRefusedDevice));
        }
    }
    UpdateTitle();
    WriteLogF(
        "End FindOstrandHardware Hardware = %s, Firmware = %d\n", Hw().m_strModel.c_str(), Hw().m_nFirmware);
    return Hw().m_strModel;
}

// Returns true once a unit answers, even if its identity bytes are implausible; damaged is then
// set, and it is never cleared here, so the caller starts it at false. The port is closed again on
// every path, which lets the later steps open it themselves.
bool CHardwareDiscovery::TryPort(int port, bool& damaged)
{
    m_port.Close();
    if (!m_port.Open(port, ISerialPort::kDefaultBaud)) {
        NotePortRefused();
        return false;
    }
    KxSerialIdentity id;
    if (!SerialIdentify(m_port, KxIdentifyStyle::Discovery, id)) {
        m_port.Close();
        return false;
    }
    // Set here because the offset steps that follow return at once unless the source is 1.
    DataSource() = 1;
    DetectedSource() = 1;
    SetSerialRawScale();
    Hw().m_nModel = id.m_nModel;
    Hw().m_strModel = id.m_strModel;
    Hw().m_nFirmware = id.m_nFirmware;
    // Model 4 is used but not stored, so the profile keeps its earlier model.
    if (id.m_nModel >= 0 && id.m_nModel <= 3)
        WriteHardwareProfileInt("Model", id.m_nModel);
    // Firmware up to 5, or none reported, takes year, batch and serial number from the profile.
    // From 6 on the unit's own values are used and stored, provided they are plausible: 5 reads
    // the profile, 6 trusts the unit.
    if (!id.m_bFirmwareByte || id.m_nFirmware <= 5) {
        KxMessage(kUpgradeMessage);
        LoadIdentityFromProfile(Hw());
    } else if (SerialIdentityPlausible(id)) {
        WriteHardwareProfileInt("Batch", id.m_nBatch);
        WriteHardwareProfileInt("SerialNumber", id.m_nSerialNumber);
        WriteHardwareProfileInt("Year", id.m_nYear);
        Hw().m_nYear = id.m_nYear;
        Hw().m_nBatch = id.m_nBatch;
        Hw().m_nSerialNumber = id.m_nSerialNumber;
    } else {
        damaged = true;
    }
    m_port.Close();
    return true;
}

// Collects identity and offsets from the profile into the hardware state, then sends them to the
// unit. The state has to be complete before WriteSerialIdentity, which sends what it finds there.
void CHardwareDiscovery::RepairIdentity()
{
    Hw().m_nOutputZero = HardwareProfileInt("daq_output_zero", 0);
    LoadIdentityFromProfile(Hw());
    for (int c = 0; c < 8; ++c)
        Hw().m_anInputZero[c] = HardwareProfileInt(KxFormat("daq_input_zero_%d", c), 0);
    // A unit that names a real model keeps it (a model-4 unit must not become
    // the profile's model); a model byte that is itself damaged is restored
    // from the profile like the rest.
    int model = Hw().m_nModel;
    if (model < 0 || model > 4) {
        model = HardwareProfileInt("Model", 0);
        Hw().m_nModel = model;
        Hw().m_strModel = SerialModelString(model);
    }
    WriteSerialIdentity(model);
}

// Sends the identity and then, through DaqOutputZeroValueWrite, the output zero and the eight
// input offsets, so callers fill in all of these first. The port is closed in between because that
// method opens it for itself. If the port does not open, nothing is sent.
void CHardwareDiscovery::WriteSerialIdentity(int model)
{
    if (!OpenUnitPort(nullptr))
        return;
    SerialSend(m_port, SerialIdentityBytes(model, Hw().m_nYear, Hw().m_nBatch, Hw().m_nSerialNumber));
    KxSleepMs(100);
    m_port.Close();
    DaqOutputZeroValueWrite();
}

void CHardwareDiscovery::RestoreSerialUnit(int model, int year, int batch, int serial)
{
    WriteLogLine("Entering RestoreSerialUnit\n");
    // The profile keeps what the unit now holds, so a later repair restores
    // the same identity.
    WriteHardwareProfileInt("Model", model);
    WriteHardwareProfileInt("Year", year);
    WriteHardwareProfileInt("Batch", batch);
    WriteHardwareProfileInt("SerialNumber", serial);
    Hw().m_nYear = year;
    Hw().m_nBatch = batch;
    Hw().m_nSerialNumber = serial;
    // The offsets are not parameters: they come from the profile and go out together with the
    // identity.
    Hw().m_nOutputZero = HardwareProfileInt("daq_output_zero", 0);
    for (int c = 0; c < 8; ++c)
        Hw().m_anInputZero[c] = HardwareProfileInt(KxFormat("daq_input_zero_%d", c), 0);
    WriteSerialIdentity(model);
}

// Returns true with the USB unit still open, and the callers here close it through m_fnCloseUsb.
// On failure the data source is unchanged but the model is left at -1.
bool CHardwareDiscovery::UsbDiscovery()
{
    // Cleared first, so that a model left from an earlier search cannot pass the test for 3 or
    // more below.
    Hw().m_nModel = -1;
    if (!m_fnUsbDiscovery || !m_fnUsbDiscovery(Hw()) || Hw().m_nModel < 3)
        return false;
    DataSource() = 4;
    SetRawScale(KxRawScale::Usb);
    // Offsets left from a serial unit must not be carried over to the USB unit.
    std::fill(std::begin(Hw().m_anInputZero), std::end(Hw().m_anInputZero), 0);
    return true;
}

// Returns 1 for a USB unit whatever its model, the model number for a serial unit, and -1 when
// none answers. If USB fails, the serial port is asked instead. That path needs the port already
// open and leaves it open, also on failure.
int CHardwareDiscovery::CheckOstrandHardware()
{
    WriteLogLine("Entering CheckOstrandHardware\n");
    if (DataSource() == 4 && UsbDiscovery()) {
        if (m_fnCloseUsb)
            m_fnCloseUsb();
        return 1;
    }
    KxSerialIdentity id;
    if (!SerialIdentify(m_port, KxIdentifyStyle::Check, id))
        return -1;
    Hw().m_nModel = id.m_nModel;
    Hw().m_strModel = id.m_strModel;
    Hw().m_nFirmware = id.m_nFirmware;
    // Without identity bytes in the reply, the year, batch and serial number known so far stay in
    // force.
    if (id.m_bIdentity) {
        Hw().m_nYear = id.m_nYear;
        Hw().m_nBatch = id.m_nBatch;
        Hw().m_nSerialNumber = id.m_nSerialNumber;
    }
    SetSerialRawScale();
    return id.m_nModel;
}

// Reads three stored copies of the eight input offsets, lets SerialVoteOffset settle one value per
// channel, and writes the result to the unit, the profile and the hardware state. Returns false,
// with none of these changed, if the source is not serial or the unit cannot be opened or read.
bool CHardwareDiscovery::CalibrateInputOffsets()
{
    if (DataSource() != 1)
        return false;
    if (!OpenUnitPort(kOpenPortMessage))
        return false;
    uint8_t copies[24] = {};
    // Without the unit's own copies nothing is voted or written back: zeros
    // written now would wipe the unit's calibration.
    if (!SerialQuietWait(m_port)) {
        KxMessage(kBusyMessage);
        m_port.Close();
        return false;
    }
    if (!SerialReadInputCopies(m_port, copies)) {
        KxMessage(kCommunicationMessage);
        m_port.Close();
        return false;
    }
    int offsets[8] = {};
    bool missing = false;
    for (int c = 0; c < 8; ++c) {
        // The copies lie one after another in blocks of eight, so channel 2 is voted from bytes 2,
        // 10 and 18.
        KxOffsetVote vote = SerialVoteOffset(copies[c], copies[8 + c], copies[16 + c]);
        missing = missing || vote.m_bMissing;
        offsets[c] = vote.m_nOffset;
    }
    // Once, however many channels lack it: a freshly programmed unit lacks all
    // eight, and eight boxes in a row say nothing more than one.
    if (missing)
        KxMessage(" Missing Offset Calibration: Recalibrate ");
    KxSleepMs(100);
    m_port.PurgeRx();
    m_port.PurgeTx();
    // The command byte is followed by exactly eight offset bytes in channel order; the unit gets
    // no channel number, so none may be skipped.
    m_port.WriteByte(kSerialWriteInputZero);
    KxSleepMs(10);
    for (int c = 0; c < 8; ++c) {
        m_port.WriteByte(SerialOffsetByte(offsets[c]));
        KxSleepMs(1);
        WriteHardwareProfileInt(KxFormat("daq_input_zero_%d", c), offsets[c]);
        Hw().m_anInputZero[c] = offsets[c];
    }
    KxSleepMs(100);
    m_port.PurgeRx();
    m_port.Close();
    return true;
}

// Reads the output zero from the unit, writes the same value back and then records it in the state
// and the profile. Every failure returns before the write, so the values known so far survive.
void CHardwareDiscovery::DaqOutputZeroValueRead()
{
    WriteLogLine("Entering DaqOutputZeroValueRead\n");
    if (DataSource() != 1 || !OpenUnitPort(kOpenPortMessage))
        return;
    int offset = 0;
    if (!SerialQuietWait(m_port)) {
        KxMessage(kBusyMessage);
        m_port.Close();
        return;
    }
    if (!SerialReadOutputZero(m_port, offset)) {
        // Writing back a value that never came would overwrite the unit's.
        KxMessage(kCommunicationMessage);
        m_port.Close();
        return;
    }
    KxSleepMs(100);
    m_port.PurgeRx();
    m_port.PurgeTx();
    m_port.WriteByte(kSerialWriteOutputZero);
    m_port.WriteByte(SerialOffsetByte(offset));
    m_port.Close();
    Hw().m_nOutputZero = offset;
    WriteHardwareProfileInt("daq_output_zero", offset);
}

// Sends the calibration held in the hardware state, without asking the unit for its own. It does
// nothing unless the source is 1.
void CHardwareDiscovery::DaqOutputZeroValueWrite()
{
    WriteLogLine("DaqOutputZeroValueWrite\n");
    if (DataSource() != 1 || !OpenUnitPort(kOpenPortMessage))
        return;
    if (!SerialQuietWait(m_port)) {
        KxMessage(kBusyMessage);
        m_port.Close();
        return;
    }
    m_port.PurgeRx();
    m_port.PurgeTx();
    m_port.WriteByte(kSerialWriteOutputZero);
    m_port.WriteByte(SerialOffsetByte(Hw().m_nOutputZero));
    KxSleepMs(100);
    // The output zero is one command with one byte, the input zeros a second command with eight;
    // the pause above keeps the two apart.
    m_port.WriteByte(kSerialWriteInputZero);
    for (int c = 0; c < 8; ++c)
        m_port.WriteByte(SerialOffsetByte(Hw().m_anInputZero[c]));
    KxSleepMs(1000);
    m_port.PurgeRx();
    m_port.Close();
}

// Checks that the unit can record with the present settings and closes the port again before
// returning. It may lower acqChannels, and it changes the sampling speed rather than refuse one
// that is too high. With model "None" it succeeds without touching the port.
bool CHardwareDiscovery::SerialPreStartCheck(int& acqChannels)
{
    if (Hw().m_strModel == "None")
        return true;
    bool scope = g_bScopeMode != 0;
    m_port.Close();
    if (!m_port.Open(ComPort(), ISerialPort::kDefaultBaud)) {
        KxMessage("Error: opening port:");
        if (m_port.LastOpenError() == KxPortError::Permission)
            KxMessage(SerialPermissionHint(m_port.LastDevice()));
        return false;
    }
    if (!SerialQuietWait(m_port)) {
        KxMessage(kBusyMessage);
        m_port.Close();
        return false;
    }
    int model = CheckOstrandHardware();
    // Comes before the speed check, so that the aggregate is worked out from the channels that
    // will really be used. Models 3 and 4 keep the requested count, and the minimum means the
    // count is never raised.
    if (model == 0 || model == 2 || model == 1)
        acqChannels = std::min(acqChannels, SerialChannelCap(model));
    if (model < 0 || model > 4) {
        KxMessage(" Error: Can't locate Ostrand Hardware");
        m_port.Close();
        return false;
    }
    if (Hw().m_nFirmware < 0) {
        KxMessage(
            " Older version of Firmware detected \n Contact your Ostrand Dealer to get updated Firmware");
        m_port.Close();
        return false;
    }
    int speed = m_doc.m_templateBlock.GetRate();
    int limit = scope ? kSerialMaxScopeAggregate : kSerialMaxAggregate;
    // The product is formed in 64 bits so it cannot overflow. With the limit of 4000 named in the
    // message, 4 channels at 1000 just pass, while 5 make 5000 and have the speed adjusted.
    if (static_cast<long long>(acqChannels) * speed > limit) {
        KxMessage(scope
                ? " Max aggregate sampling speed for serial devices in ScopeMode is 16000\n Speed has been "
                  "adjusted"
                : " Max aggregate sampling speed for serial devices is 4000 \n Speed has been adjusted");
        int adjusted = SerialAdjustedSpeed(acqChannels, scope);
        // The speed is held in both the settings and the template block, so both are changed
        // together.
        m_doc.m_settings.m_nSpeed = adjusted;
        m_doc.m_templateBlock.SetRate(adjusted);
    }
    // Batch 2 or later passes with any model; an earlier batch needs model 2 with firmware above
    // 3. So batch 1, model 2 passes with firmware 4 but not with 3.
    if (scope && !(Hw().m_nBatch >= 2 || (model == 2 && Hw().m_nFirmware > 3))) {
        KxMessage(" You need kdq620 and firmware > 3 for Scope mode");
        m_port.Close();
        return false;
    }
    m_port.Close();
    return true;
}

// Acts by data source: 2 gets the serial scale, 4 gets unit texts for its channels, 1 is checked
// and programmed over the port, and any other is left alone.
void CHardwareDiscovery::ApplySettingsToSerialUnit()
{
    if (g_nSoftwareType != 1)
        return;
    if (DataSource() == 2) {
        SetSerialRawScale();
        return;
    }
    // The USB unit's first two channels read in the units of their inputs:
    // the BNC input in volts, the filtered amplifier inputs in millivolts.
    if (DataSource() == 4) {
        for (int c = 0; c < 2 && c < m_doc.m_templateBlock.GetChannelCount(); ++c) {
            CChannel& channel = m_doc.m_templateBlock.GetChannel(c);
            // Used here as a mode number and not as a flag: 1 means volts, 2 to 4 millivolts, and
            // any other value leaves the channel's unit text as it was.
            const int mode = channel.m_bHasData;
            if (mode == 1)
                channel.SetUnitsText("Volts");
            else if (mode >= 2 && mode <= 4)
                channel.SetUnitsText("mV");
        }
        return;
    }
    if (DataSource() != 1)
        return;
    if (!OpenUnitPort(kOpenPortMessage))
        return;
    SetSerialRawScale();
    // Makes sure the unit answers, and refreshes the model and firmware in the hardware state,
    // before the stimulator is programmed.
    if (CheckOstrandHardware() < 0) {
        KxMessage(kCommunicationMessage);
        m_port.Close();
        return;
    }
    // The callback is optional. It gets the port open, and the port is closed here afterwards.
    if (m_fnProgramStimulator)
        m_fnProgramStimulator(m_port);
    m_port.Close();
}
