/*
 * Carries the Preferences values from the document to the pages and back. The kind and edition fix
 * the page list at construction; Fill then loads the value structs, the widgets edit them, Check
 * walks the pages for the first bad value, and Apply writes everything to the document. Fill has
 * to come before Apply, which compares against the speed and channel count Fill remembered. Scope
 * mode and multicast transmit are process-wide flags, read by Fill and written by Apply. Close
 * works on the document alone and runs after OK and Cancel alike.
 */
#include "settings/CPrefsSheet.h"

#include "base/KxGlobals.h"
#include "base/KxMessenger.h"
#include "base/KxText.h"
#include "model/CKymaDoc.h"
#include "settings/KxPrefsText.h"

#include <algorithm>

namespace {
using Page = CPrefsSheet::Page;

// The channel at index i of block, or nullptr past its channels.
CChannel* ChannelAt(CBlock& block, int i)
{
    return i >= 0 && i < static_cast<int>(block.m_channels.size()) ? &block.m_channels[static_cast<size_t>(i)]
                                                                   : nullptr;
}

// Gives milliseconds; a speed of 0 or less yields 0 instead of a division by zero.
double TimeOfPoints(int points, int speed)
{
    // In floating point: 500 points at 1000 per second are 500 ms, not 0.
    return speed > 0 ? points * 1000.0 / speed : 0.0;
}
} // namespace

CPrefsSheet::Kind CPrefsSheet::KindFor(int detectedSource)
{
    // The numbers match CPrefsSampling::Source. Sources without a sheet of their own, such as Demo
    // and TcpipPlayer, get the serial one.
    if (detectedSource == 0)
        return Kind::Ni;
    if (detectedSource == 4)
        return Kind::Usb;
    return Kind::Serial;
}

// The order matters twice: it is the tab order, and Check reports the first failing page in it.
// The USB set ignores the edition and has neither a Network page nor the two numbered channel
// pages, so code that depends on those asks HasPage or the kind.
std::vector<Page> CPrefsSheet::Pages(Kind kind, int edition)
{
    std::vector<Page> pages;
    if (kind == Kind::Usb)
        return {Page::UsbChannels, Page::UsbSampling, Page::UsbStimulator, Page::Functions};
    pages = {Page::Sampling, Page::Channels1};
    // The maker's units have at most eight inputs.
    if (edition != 1)
        pages.push_back(Page::Channels9);
    if (kind == Kind::Serial)
        pages.push_back(Page::Stimulator);
    pages.push_back(Page::Functions);
    if (kind == Kind::Serial)
        pages.push_back(Page::Network);
    return pages;
}

const char* CPrefsSheet::Caption(Page page)
{
    switch (page) {
    case Page::Sampling:
    case Page::UsbSampling:
        return "Sampling";
    case Page::Channels1:
        return "Channel 1- 8";
    case Page::Channels9:
        return "Channel 9 - 16";
    case Page::Stimulator:
    case Page::UsbStimulator:
        return "Stimulator";
    case Page::Functions:
        return "Functions";
    case Page::Network:
        return "Network";
    case Page::UsbChannels:
        return "Channels";
    }
    return "";
}

CPrefsSheet::CPrefsSheet(Kind kind, int edition)
    : m_kind(kind)
    , m_nEdition(edition)
    , m_pages(Pages(kind, edition))
{
    // These titles stand only for rows whose channel does not exist in the block; FillRows
    // overwrites the others.
    for (int i = 0; i < kRows; ++i)
        m_aRows[i].m_strTitle = "Channel " + std::to_string(i + 1);
}

bool CPrefsSheet::HasPage(Page page) const
{
    return std::find(m_pages.begin(), m_pages.end(), page) != m_pages.end();
}

void CPrefsSheet::FillRows(CKymaDoc& doc, int count)
{
    CBlock& block = doc.GetCurrentBlock();
    for (int i = 0; i < count; ++i) {
        const CChannel* c = ChannelAt(block, i);
        // Channels are stored without gaps, so the first missing one ends the loop and later rows
        // keep what they held.
        if (!c)
            break;
        Row& row = m_aRows[i];
        row.m_strTitle = c->m_strTitle;
        row.m_fYMax = doc.m_display.m_afDisplayMax[i];
        row.m_fYMin = doc.m_display.m_afDisplayMin[i];
        row.m_bEnabled = c->m_bHasData;
        row.m_nFunction = doc.m_display.m_anFunction[i];
        // Function 0 shows the channel's own two calibration points. Other functions store only a
        // scale and an offset, so two points on that line are made up at 1 V and 0 V: scale 2 and
        // offset 3 show as 5 and 3 units.
        if (row.m_nFunction == 0) {
            row.m_fPoint1Volts = KxRound3(c->m_fVoltsHigh);
            row.m_fPoint1Units = KxRound3(c->m_fUnitsHigh);
            row.m_fPoint2Volts = KxRound3(c->m_fVoltsLow);
            row.m_fPoint2Units = KxRound3(c->m_fUnitsLow);
            row.m_strUnits = c->m_strUnits;
        } else {
            row.m_fPoint1Volts = 1.0f;
            row.m_fPoint1Units = c->m_fFunctionScale + c->m_fFunctionOffset;
            row.m_fPoint2Volts = 0.0f;
            row.m_fPoint2Units = c->m_fFunctionOffset;
            row.m_strUnits = c->m_strFunctionUnits;
        }
    }
}

void CPrefsSheet::Fill(CKymaDoc& doc)
{
    CBlock& block = doc.GetCurrentBlock();
    // Both old values let Apply tell a real change from an untouched field, so they are taken
    // before any page can be edited.
    m_nOldSpeed = block.m_nRate;
    m_nOldChannels = doc.m_nChannels;
    // Once a block is recorded, Chart and Scope can no longer be exchanged.
    const bool switchAllowed = doc.GetBlockCount() == 0;

    m_functions.m_bZeroFromFirstPoints = doc.m_display.m_bZeroFromFirstPoints;
    m_functions.m_fIntegralReset = doc.m_display.m_fIntegralReset;
    m_functions.m_nThreshold = doc.m_display.m_nThreshold;
    m_functions.m_nTolerance = doc.m_display.m_nTolerance;
    m_functions.m_nZeroPoints = doc.m_display.m_nZeroPoints;

    m_network.m_strGroupAddress = doc.m_strGroupAddress;
    m_network.m_nPort = static_cast<unsigned>(doc.m_nPort);
    m_network.m_nTtl = static_cast<unsigned>(doc.m_nTtl);
    m_network.m_bTransmit = g_bMulticastTransmit.load() ? 1 : 0;

    // Rows past the channel count keep their channel's values too, so
    // raising the count does not replace titles with defaults.
    FillRows(doc, kRows);

    if (m_kind == Kind::Usb) {
        CPrefsUsb& u = m_usb;
        u.m_bKdq650 = g_hardware.m_strModel == "KDQ650";
        u.m_nSpeedIndex = CPrefsUsb::SpeedIndexOf(block.m_nRate);
        u.m_fDisplayTime = doc.m_fDisplayTime;
        u.m_nChannels = std::clamp(doc.m_nChannels, 1, static_cast<int>(CPrefsUsb::kRows));
        for (int i = 0; i < CPrefsUsb::kRows; ++i) {
            // On this sheet m_bHasData holds a mode code, not just a flag. The number of modes
            // depends on the model and the channel, so a stored code is clamped to the list: with
            // two choices, a stored 4 becomes 1.
            const int choices = static_cast<int>(CPrefsUsb::ModeChoices(u.m_bKdq650, i).size());
            const CChannel* c = ChannelAt(block, i);
            u.m_anMode[i] = std::clamp(c ? c->m_bHasData : 0, 0, choices - 1);
            u.m_anFunction[i] = doc.m_display.m_anFunction[i];
        }
        u.m_nMaxSpeedIndex = CPrefsUsb::kSpeedCount - 1;
        u.m_bModeSwitchAllowed = switchAllowed ? 1 : 0;
        u.m_nMode = g_bScopeMode.load() ? 1 : 0;
        u.m_nStopMode = doc.m_nStopMode;
        // Scope mode needs a limit, so anything but points or time becomes a points stop here,
        // while the Sampling page of the other sheets falls back to a time stop.
        if (u.m_nMode == 1 && (u.m_nStopMode < 1 || u.m_nStopMode > 2))
            u.m_nStopMode = 1;
        // Six start choices, 0 to 5. ApplyUsb subtracts 2 to get the trigger source, so the clamp
        // also bounds that value to -2 to 3.
        u.m_nStartIndex = std::clamp(doc.m_nStartMode, 0, 5);
        u.m_nDataSource = doc.m_nDataSource;
        for (int k = 0; k < CPrefsUsb::kTriggerChannels; ++k)
            if (const CChannel* c = ChannelAt(block, k)) {
                u.m_afSlope[k] = c->m_fScale;
                u.m_afOffset[k] = c->m_fOffset;
            }
        u.m_nTriggerBelow = doc.m_display.m_nTriggerBelow;
        u.m_nTriggerAbove = doc.m_display.m_nTriggerAbove;
        // Called once the slopes, offsets and stored limits are in place; ApplyUsb fetches the
        // limits back through TriggerBelowCounts and TriggerAboveCounts.
        u.ShowTriggerLevels();
        // One field serves both stop modes, so its unit depends on the mode: 500 points at 250 per
        // second show as 500 in points mode and as 2000 ms in time mode. ApplyUsb must read it
        // with the same mode.
        if (u.m_nStopMode == 1)
            u.m_fStopValue = static_cast<float>(doc.m_nStopAfterPoints);
        else if (u.m_nStopMode == 2)
            u.m_fStopValue = static_cast<float>(TimeOfPoints(doc.m_nStopAfterPoints, block.m_nRate));
        u.m_nPretriggerPoints = doc.m_display.m_nPretriggerPoints;
        // The document stores only the count; the check box is derived from it, and an unticked
        // box is written back as a count of 0.
        u.m_bPretrigger = u.m_nPretriggerPoints > 0 ? 1 : 0;
        u.m_nSweepMode = doc.m_display.m_nSweepMode;
        m_stimPage.Fill(doc.m_stim);
        // The serial and NI values below stay at their defaults on a USB sheet, and Apply does not
        // read them there.
        return;
    }

    CPrefsSampling& s = m_sampling;
    s.m_nChannels = doc.m_nChannels;
    s.m_fDisplayTime = doc.m_fDisplayTime;
    s.m_nSpeed = block.m_nRate;
    s.m_nDataSource = doc.m_nDataSource;
    s.m_nNiDevice = doc.m_nNiDevice;
    s.m_nComPort = doc.m_nComPort;
    s.m_nStartMode = doc.m_nStartMode;
    s.m_nStopMode = doc.m_nStopMode;
    // A points limit without a stop mode is a points stop (a time stop keeps
    // its points too).
    if (s.m_nStopMode == 0 && doc.m_nStopAfterPoints > 0)
        s.m_nStopMode = 1;
    s.m_nMode = g_bScopeMode.load() ? 1 : 0;
    s.m_bModeSwitchAllowed = switchAllowed ? 1 : 0;
    s.m_nStopAfterPoints = doc.m_nStopAfterPoints;
    // Derived from the points and the rate, not from the document's stored stop time, so the two
    // fields agree when the page opens.
    s.m_dStopAfterTime = TimeOfPoints(doc.m_nStopAfterPoints, block.m_nRate);

    if (m_kind == Kind::Serial) {
        const StimSettings& st = doc.m_stim;
        m_stim.m_nType = st.m_nMode;
        m_stim.m_fAmplitude = st.m_fAmplitude;
        m_stim.m_fPulseWidth = st.m_fPulseWidth;
        m_stim.m_nPulses = st.m_nPulseCount;
        m_stim.m_fDelay = st.m_fStartDelay;
        // The document keeps the gap between pulses, the page a frequency. A 5 ms pulse with a 15
        // ms interval has a period of 20 ms, shown as 50 per second. With a period of 0 the stored
        // frequency is shown.
        const float period = st.m_fPulseWidth + st.m_fInterval;
        m_stim.m_fFrequency = period > 0 ? 1000.0f / period : st.m_fFrequency;
        // The Network page hides its Transmit box and switches transmit off
        // (at OK).
        m_network.m_bTransmit = 0;
    }
    // Copied only after the serial branch has cleared it, since the speed list and channel caps
    // depend on it. OnOpen comes last because it corrects the filled values and looks up the list
    // entry for the speed.
    s.m_bTransmit = m_network.m_bTransmit != 0;
    s.OnOpen();
}

bool CPrefsSheet::PublishChannelCount(int count)
{
    // Rows are only switched on here; lowering the count leaves the higher ones enabled. With just
    // the first channel page, a count of 9 enables 8 rows and then answers false with the message.
    bool answered = false;
    if (HasPage(Page::Channels1)) {
        for (int i = 0; i < std::min(count, static_cast<int>(kRowsPerPage)); ++i)
            m_aRows[i].m_bEnabled = 1;
        answered = count <= kRowsPerPage;
    }
    if (HasPage(Page::Channels9)) {
        for (int i = kRowsPerPage; i < std::min(count, static_cast<int>(kRows)); ++i)
            m_aRows[i].m_bEnabled = 1;
        answered = true;
    }
    if (!answered)
        KxMessage("You need to enable the channels in the channel page");
    return answered;
}

void CPrefsSheet::StimulatorAmplitudeChanged()
{
    // Only type 1 is held to 5 V either way; an amplitude entered under another type passes
    // unchanged.
    if (m_stim.m_nType != 1)
        return;
    if (m_stim.m_fAmplitude > 5.0f) {
        m_stim.m_fAmplitude = 5.0f;
        KxMessage(" Max Amplitude = 5V");
    } else if (m_stim.m_fAmplitude < -5.0f) {
        m_stim.m_fAmplitude = -5.0f;
        KxMessage(" Min Amplitude = -5V");
    }
}

std::string CPrefsSheet::CheckPage(Page page) const
{
    switch (page) {
    case Page::Sampling:
        return m_sampling.RangeMessage();
    case Page::UsbChannels:
        return m_usb.RangeMessage();
    case Page::Functions:
        if (m_functions.m_nThreshold < 0 || m_functions.m_nThreshold > 100)
            return KxIntRangeMessage(0, 100);
        if (m_functions.m_nTolerance < 0 || m_functions.m_nTolerance > 50)
            return KxIntRangeMessage(0, 50);
        return std::string();
    case Page::Stimulator:
        // Frequency and pulse width matter only for pulses, so another type may keep a pair that
        // would fail this check.
        if (m_stim.m_nType == StimSettings::Pulses)
            return KxStimPulseCheck(m_stim.m_fFrequency, m_stim.m_fPulseWidth);
        return std::string();
    case Page::UsbStimulator:
        return m_stimPage.Check();
    // The remaining pages have no range check at this point and always pass.
    default:
        return std::string();
    }
}

std::string CPrefsSheet::Check(Page* page) const
{
    for (Page p : m_pages) {
        std::string message = CheckPage(p);
        if (!message.empty()) {
            // The page is written only on failure, so a caller may pass null and must not read it
            // after an empty answer.
            if (page)
                *page = p;
            return message;
        }
    }
    return std::string();
}

void CPrefsSheet::ApplyRows(CKymaDoc& doc, int count) const
{
    CBlock& current = doc.GetCurrentBlock();
    CBlock& tmpl = doc.m_templateBlock;
    for (int i = 0; i < count; ++i) {
        const Row& row = m_aRows[i];
        doc.m_display.m_afDisplayMax[i] = row.m_fYMax;
        doc.m_display.m_afDisplayMin[i] = row.m_fYMin;
        // The row shows the calibration of the function it was filled with.
        for (CChannel* c : {ChannelAt(current, i), ChannelAt(tmpl, i)}) {
            if (!c)
                continue;
            c->m_strTitle = row.m_strTitle;
            // The function code is the one the row was filled with, not a newly picked one,
            // because the points on the row belong to that calibration. Mind the argument order:
            // SetUnits takes point 2 before point 1 and units before volts, while
            // SetFunctionScaling starts with point 1 and pairs volts with units.
            if (row.m_nFunction == 0)
                c->SetUnits(row.m_fPoint2Units, row.m_fPoint1Units, row.m_fPoint2Volts, row.m_fPoint1Volts,
                    row.m_strUnits);
            else
                c->SetFunctionScaling(row.m_fPoint1Volts, row.m_fPoint1Units, row.m_fPoint2Volts,
                    row.m_fPoint2Units, row.m_strUnits);
            // The current block can be the template itself; stopping here avoids applying the same
            // calibration twice.
            if (&current == &tmpl)
                break;
        }
        // Goes to the template only, so the flags of a recorded current block keep describing its
        // data. On a USB sheet the value is the mode code.
        if (CChannel* c = ChannelAt(tmpl, i))
            c->m_bHasData = m_kind == Kind::Usb ? m_usb.m_anMode[i] : row.m_bEnabled;
        // The other sheets do not edit function codes, so theirs stay as the document has them.
        if (m_kind == Kind::Usb)
            doc.m_display.m_anFunction[i] = m_usb.m_anFunction[i];
    }
}

namespace {
// Has to run before ApplyRows: a row whose channel is not yet in the template would be skipped and
// its title and calibration lost.
void SetChannelCount(CKymaDoc& doc, int count, int oldCount)
{
    if (count != oldCount)
        doc.m_bLayoutChanged = 1;
    CBlock& tmpl = doc.m_templateBlock;
    // The template only grows. Going from 8 to 4 channels leaves 8 in its array and sets the shown
    // count to 4.
    if (tmpl.m_nChannels < count) {
        tmpl.m_nChannels = count;
        tmpl.SetChannelArraySize(count);
    }
    doc.m_nChannels = count;
    tmpl.m_nShownChannels = count;
}
} // namespace

void CPrefsSheet::Apply(CKymaDoc& doc) const
{
    if (m_kind == Kind::Usb) {
        ApplyUsb(doc);
    } else {
        const CPrefsSampling& s = m_sampling;
        SetChannelCount(doc, s.m_nChannels, m_nOldChannels);
        doc.m_fDisplayTime = s.m_fDisplayTime;
        // Falls back to the time of ten samples at the old speed, 0.01 s at 1000 per second; the
        // lower bound of 1 prevents a division by zero.
        if (doc.m_fDisplayTime <= 0)
            doc.m_fDisplayTime = 10.0f / std::max(1, m_nOldSpeed);
        doc.m_nComPort = s.m_nComPort;
        if (s.m_nSpeed != m_nOldSpeed)
            doc.m_templateBlock.m_nRate = s.m_nSpeed;
        doc.m_nNiDevice = s.m_nNiDevice;
        doc.m_nStartMode = s.m_nStartMode;
        doc.m_nDataSource = s.m_nDataSource;
        doc.m_nStopMode = s.m_nStopMode;
        g_bScopeMode = s.m_nMode;
        // The page works in milliseconds, the document in seconds.
        doc.m_fStopAfterTime = static_cast<float>(s.m_dStopAfterTime * 0.001);
        // Cleared without a stop mode, because Fill takes a positive limit with mode 0 for a
        // points stop and would bring the old limit back the next time the sheet opens.
        doc.m_nStopAfterPoints = s.m_nStopMode > 0 ? s.m_nStopAfterPoints : 0;
        doc.m_templateBlock.m_nSamples = doc.m_nStopAfterPoints;

        // Limits the write to rows the sheet has pages for; with 12 channels and one channel page
        // only the first 8 are written.
        const int rows = HasPage(Page::Channels9) ? kRows : kRowsPerPage;
        ApplyRows(doc, std::clamp(s.m_nChannels, 0, rows));

        if (HasPage(Page::Stimulator)) {
            StimSettings& st = doc.m_stim;
            st.m_nMode = m_stim.m_nType;
            st.m_fAmplitude = m_stim.m_fAmplitude;
            st.m_fPulseWidth = m_stim.m_fPulseWidth;
            st.m_nPulseCount = m_stim.m_nPulses;
            st.m_fStartDelay = m_stim.m_fDelay;
            // Pulses were checked; other types keep an interval the
            // frequency cannot give.
            const float interval
                = m_stim.m_fFrequency > 0 ? 1000.0f / m_stim.m_fFrequency - m_stim.m_fPulseWidth : -1.0f;
            // Reverses the conversion in Fill: 50 per second with a 5 ms pulse gives 15 ms. A
            // frequency of 0, or a pulse longer than its period, gives a negative value, and then
            // the stored interval and frequency both stay, so they still fit each other.
            if (interval >= 0) {
                st.m_fInterval = interval;
                st.m_fFrequency = m_stim.m_fFrequency;
            }
        }
        if (HasPage(Page::Network)) {
            doc.m_strGroupAddress = m_network.m_strGroupAddress;
            doc.m_nPort = static_cast<int>(m_network.m_nPort);
            doc.m_nTtl = static_cast<int>(m_network.m_nTtl);
            g_bMulticastTransmit = m_network.m_bTransmit != 0;
        }
    }

    // Shared by all kinds, since each page list contains Functions.
    DisplaySettings& d = doc.m_display;
    d.m_bZeroFromFirstPoints = m_functions.m_bZeroFromFirstPoints ? 1 : 0;
    d.m_fIntegralReset = m_functions.m_fIntegralReset;
    d.m_nThreshold = m_functions.m_nThreshold;
    d.m_nTolerance = m_functions.m_nTolerance;
    d.m_nZeroPoints = m_functions.m_nZeroPoints;
    d.m_bParamsSet = 1;
}

void CPrefsSheet::ApplyUsb(CKymaDoc& doc) const
{
    const CPrefsUsb& u = m_usb;
    SetChannelCount(doc, u.m_nChannels, m_nOldChannels);
    const int speed = u.Speed();
    // A time of 0.001 s or less is replaced by that of ten samples at the new speed.
    doc.m_fDisplayTime = u.m_fDisplayTime <= 0.001f ? 10.0f / speed : u.m_fDisplayTime;
    if (speed != m_nOldSpeed)
        doc.m_templateBlock.m_nRate = speed;
    doc.m_nDataSource = u.m_nDataSource;
    doc.m_nStartMode = u.m_nStartIndex;
    doc.m_nStopMode = u.m_nStopMode;
    g_bScopeMode = u.m_nMode;
    doc.m_nStopAfterPoints = u.StopPoints();
    doc.m_templateBlock.m_nSamples = doc.m_nStopAfterPoints;
    // Only in time mode does the shared field hold milliseconds; in points mode this would turn a
    // count into a time.
    if (u.m_nStopMode == 2)
        doc.m_fStopAfterTime = u.m_fStopValue * 0.001f;
    doc.m_display.m_nPretriggerPoints = u.m_bPretrigger ? std::max(0, u.m_nPretriggerPoints) : 0;

    ApplyRows(doc, std::clamp(u.m_nChannels, 0, static_cast<int>(CPrefsUsb::kRows)));

    doc.m_display.m_nTriggerSource = u.m_nStartIndex - 2;
    doc.m_display.m_nTriggerBelow = u.TriggerBelowCounts();
    doc.m_display.m_nTriggerAbove = u.TriggerAboveCounts();
    doc.m_display.m_nSweepMode = u.m_nSweepMode;
    m_stimPage.Apply(doc.m_stim);

    // With no Network page on this sheet, the values Fill read normally go back as they were.
    doc.m_strGroupAddress = m_network.m_strGroupAddress;
    doc.m_nPort = static_cast<int>(m_network.m_nPort);
    doc.m_nTtl = static_cast<int>(m_network.m_nTtl);
    g_bMulticastTransmit = m_network.m_bTransmit != 0;
}

void CPrefsSheet::Close(CKymaDoc& doc, bool accepted)
{
    if (accepted) {
        // On OK the display limits also become the user limits; after Cancel those stay as they
        // were.
        for (int i = 0; i < DisplaySettings::kChannels; ++i) {
            doc.m_display.m_afUserMax[i] = doc.m_display.m_afDisplayMax[i];
            doc.m_display.m_afUserMin[i] = doc.m_display.m_afDisplayMin[i];
        }
    }
    // The refresh comes first, so the assignments below have the last word on these fields. This
    // part runs after Cancel too, when the document still holds its former values.
    doc.RefreshSettingsRecord();
    doc.m_settings.m_fDisplayTime = doc.m_fDisplayTime;
    doc.m_settings.m_nChannels = doc.m_nChannels;
    // The record carries the start and stop modes to the next New.
    doc.m_settings.m_nStartMode = doc.m_nStartMode;
    doc.m_settings.m_nStopMode = doc.m_nStopMode;
    if (accepted) {
        // Both flags are set before UpdateAllViews, the call that lets the views act on them;
        // after Cancel the views are updated without a request to apply settings.
        doc.m_bApplySettings = 1;
        doc.m_bViewChanged = 1;
    }
    doc.LogSettings("KymaDoc Settings \n");
    doc.UpdateAllViews();
}
