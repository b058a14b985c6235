/*
 * Tests the USB source first, then recording, then the idle stimulator mode, so each later test
 * can rely on the earlier ones not having returned.
 */
#include "stimulator/KxStimPanelChoice.h"

#include "model/StimSettings.h"

namespace {
enum { kSerialSource = 1, kUsbSource = 4 };

KxStimPanelChoice LivePanel(int stimMode)
{
    if (stimMode == StimSettings::Pulses)
        return KxStimPanelChoice::LivePulses;
    if (stimMode == StimSettings::Constant)
        return KxStimPanelChoice::LiveConstant;
    return KxStimPanelChoice::Nothing;
}
} // namespace

KxStimPanelChoice KxChooseStimPanel(int dataSource, bool recording, bool scopeMode, int stimMode)
{
    if (dataSource == kUsbSource) {
        const KxStimPanelChoice live = LivePanel(stimMode);
        return live == KxStimPanelChoice::Nothing ? KxStimPanelChoice::ResendParameters : live;
    }
    if (recording)
        return scopeMode || dataSource == kSerialSource ? LivePanel(stimMode) : KxStimPanelChoice::Nothing;
    // An idle source other than USB gets this far; on USB, Off has already become ResendParameters
    // by way of LivePanel's Nothing.
    if (stimMode == StimSettings::Off)
        return KxStimPanelChoice::StimulatorOff;
    return KxStimPanelChoice::Modal;
}
