#pragma once
// The Preferences sheet without its widgets: which pages it has for the
// edition and the detected source, every page's values filled from the
// document, the checks made when OK is pressed, and the write-back into the
// document. The page widgets edit these values and call the rules; nothing
// reaches the document before Apply, so Cancel changes nothing.
// UI thread only (the document is the UI thread's).

#include "settings/CPrefsSampling.h"
#include "settings/CPrefsUsb.h"
#include "stimulator/CStimPageValues.h"

#include <string>
#include <vector>

class CKymaDoc;

class CPrefsSheet {
public:
    enum class Kind { Serial, Ni, Usb };
    enum class Page {
        Sampling, // "Sampling", template 103
        Channels1, // "Channel 1- 8", template 104
        Channels9, // "Channel 9 - 16", template 105
        Stimulator, // "Stimulator", template 106
        Functions, // "Functions", template 163
        Network, // "Network", template 190
        UsbChannels, // "Channels", template 224
        UsbSampling, // "Sampling", template 215
        UsbStimulator, // "Stimulator", template 229
    };
    enum { kRows = 16, kRowsPerPage = 8 };

    // One channel row of a channel page.
    struct Row {
        std::string m_strTitle;
        std::string m_strUnits = "Volts";
        float m_fPoint2Units = 0.0f; // calibration point 2: m_fPoint2Volts -> units
        float m_fPoint1Units = 1.0f; // calibration point 1: m_fPoint1Volts -> units
        float m_fPoint1Volts = 1.0f;
        float m_fPoint2Volts = 0.0f;
        float m_fYMax = 5.0f;
        float m_fYMin = -5.0f;
        int m_bEnabled = 0;
        int m_nMode = 0; // USB sheet: 0 display only, 1 record, 1-4 a range code
        int m_nFunction = 0; // USB sheet: the channel's function code
    };
    // "Stimulator" page of the serial sheet.
    struct Stimulator {
        int m_nType = 0; // 0 off, 1 low voltage (pulses), 3 constant voltage
        float m_fAmplitude = 0.0f;
        float m_fPulseWidth = 5.0f;
        int m_nPulses = 1;
        float m_fDelay = 0.0f;
        float m_fFrequency = 100.0f;
    };
    struct Functions {
        int m_bZeroFromFirstPoints = 0;
        float m_fIntegralReset = 30.0f;
        int m_nThreshold = 50;
        int m_nTolerance = 1;
        int m_nZeroPoints = 10;
    };
    struct Network {
        unsigned m_nPort = 1024;
        unsigned m_nTtl = 1;
        std::string m_strGroupAddress = "224.0.0.0";
        int m_bTransmit = 0;
    };

    // The sheet for the source the last hardware search detected.
    static Kind KindFor(int detectedSource);
    // Pages in tab order; the first is shown first.
    static std::vector<Page> Pages(Kind kind, int edition);
    static const char* Caption(Page page);

    CPrefsSheet(Kind kind, int edition);

    // Every page's values from the document (and the process-wide state).
    void Fill(CKymaDoc& doc);

    // The count typed on the Sampling page, after its caps, goes to the
    // channel pages: their rows up to it are enabled. False (after the
    // message) when no channel page holds the count's last row.
    bool PublishChannelCount(int count);

    // "Amplitude" changed on the serial sheet's Stimulator page.
    void StimulatorAmplitudeChanged();

    // The checks of OK, in page order: the framework's ranges and the
    // values the stimulator cannot be programmed with. Empty when OK may
    // go on; otherwise the message to show and, in page, where.
    std::string Check(Page* page = nullptr) const;
    // The same for one page (when it is left).
    std::string CheckPage(Page page) const;

    // OK: every page's values into the document.
    void Apply(CKymaDoc& doc) const;
    // After the sheet has closed: accepted brings the settings record up to
    // date with what Apply changed and asks the views to put it in force
    // (they write "\cur_set.kxs" and program the unit). Either way the
    // record is appended to the diagnostic log.
    static void Close(CKymaDoc& doc, bool accepted);

    Kind GetKind() const { return m_kind; }
    int Edition() const { return m_nEdition; }
    bool HasPage(Page page) const;

    CPrefsSampling m_sampling;
    Row m_aRows[kRows];
    Stimulator m_stim;
    Functions m_functions;
    Network m_network;
    CPrefsUsb m_usb;
    CStimPageValues m_stimPage;

private:
    void FillRows(CKymaDoc& doc, int count);
    void ApplyRows(CKymaDoc& doc, int count) const;
    void ApplyUsb(CKymaDoc& doc) const;

    Kind m_kind;
    int m_nEdition;
    std::vector<Page> m_pages;
    // Speed when filled; OK sets the rate only when it changed.
    int m_nOldSpeed = 0;
    int m_nOldChannels = 0;
};
