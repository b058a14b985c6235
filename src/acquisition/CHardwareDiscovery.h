#pragma once
// Finding the attached unit and keeping its calibration: discovery (USB
// first, then the configured serial port, then ports 8 to 1), identification
// before and after sessions, the input and output offset calibration, the
// pre-start check of the serial source, applying settings to a serial unit
// and the window title. Writes the process-wide g_hardware and the
// document's data source, detected source, port number and raw scale.
//
// Threads: the UI thread. An exchange may instead run on a helper thread
// between Stage() and Commit() (both on the UI thread): it then works on a
// copy of what it writes (data source, detected source, port number, the
// hardware state, the raw scale to set), which Commit applies, so the UI
// thread can paint meanwhile. Never while a session streams, except the
// identification inside the stop sequence.

#include "acquisition/ISerialPort.h"
#include "model/CKymaDoc.h"
#include "base/KxGlobals.h"

#include <functional>
#include <string>

class CHardwareDiscovery {
public:
    CHardwareDiscovery(CKymaDoc& doc, ISerialPort& port);

    // --- Hooks for the other device families and the stimulator -----------
    // They run on the discovery's thread and write only what they are given.
    // USB identification: fills the model (3 or 4 for a USB unit), model
    // string, firmware and identity; true when a unit answered. The discovery
    // then makes it the data source. Without a USB link: no USB unit.
    std::function<bool(KxHardwareState&)> m_fnUsbDiscovery;
    std::function<void()> m_fnCloseUsb;
    // Discovery in the edition for National Instruments cards: true with the
    // card's name and raw scale when a card is there; the discovery then
    // makes it the data source (0), else the simulation (2). Without it: no
    // card.
    std::function<bool(std::string& model, float& voltsPerCount, float& voltsOffset)> m_fnFindNIHardware;
    // Programs the stimulator from the settings on the open serial port, when
    // settings are applied to a serial unit.
    std::function<void(ISerialPort&)> m_fnProgramStimulator;

    // Tools > Find Hardware: discovery by edition, title, "Hardware found =".
    std::string OnFindHardware();
    // The discovery of the edition and the title, without the message (the
    // main view runs it when it is reset).
    std::string FindHardware();
    // Returns the model string ("None" when nothing answered).
    std::string FindOstrandHardware();
    // Identifies the unit on the already open port; model number or -1.
    int CheckOstrandHardware();
    // Reads the three offset copies from the unit, votes, writes the result
    // back to the unit and the profile. Serial source only; true when done.
    bool CalibrateInputOffsets();
    void DaqOutputZeroValueRead();
    void DaqOutputZeroValueWrite();
    // After a serial firmware download, which clears them: the identity (also
    // kept in the profile) sent with 'i', then the profile's offsets.
    void RestoreSerialUnit(int model, int year, int batch, int serial);
    // The serial source's pre-start check: identification, the model's channel
    // cap (lowers acqChannels) and the aggregate speed limit (lowers the
    // settings' speed). False, after its message, when the session may not start.
    bool SerialPreStartCheck(int& acqChannels);
    // Settings changed in the edition for the maker's units.
    void ApplySettingsToSerialUnit();
    void UpdateTitle();

    // Document title for a model: "untitled - " + model without a path, else
    // the file's name, then " - " + model (the name may hold " - " itself).
    static std::string HardwareTitle(const std::string& pathName, const std::string& model);

    // See Threads above.
    void Stage();
    void Commit();

private:
    enum class KxRawScale { None, Serial, Usb, Card };
    struct KxStaged {
        int m_nDataSource = 2;
        int m_nDetectedSource = 2;
        int m_nComPort = 1;
        KxRawScale m_eScale = KxRawScale::None;
        float m_fCardVoltsPerCount = 0.0f; // with KxRawScale::Card
        float m_fCardVoltsOffset = 0.0f;
        KxHardwareState m_hardware;
    };
    int& DataSource() { return m_pStaged ? m_pStaged->m_nDataSource : m_doc.m_nDataSource; }
    int& DetectedSource() { return m_pStaged ? m_pStaged->m_nDetectedSource : m_doc.m_nDetectedSource; }
    int& ComPort() { return m_pStaged ? m_pStaged->m_nComPort : m_doc.m_nComPort; }
    KxHardwareState& Hw() { return m_pStaged ? m_pStaged->m_hardware : g_hardware; }
    void SetRawScale(KxRawScale scale);
    void SetCardRawScale(float voltsPerCount, float voltsOffset);
    bool UsbDiscovery();

    bool TryPort(int port, bool& damaged);
    bool OpenUnitPort(const char* failureMessage);
    void RepairIdentity();
    void WriteSerialIdentity(int model);
    void SetSerialRawScale();
    void NotePortRefused();

    CKymaDoc& m_doc;
    ISerialPort& m_port;
    KxStaged m_staged;
    KxStaged* m_pStaged = nullptr;
    bool m_bPortRefused = false;
    std::string m_strRefusedDevice;
};

// Shown besides the open-failure message when the device exists but the user
// may not open it.
std::string SerialPermissionHint(const std::string& device);
