#pragma once
// What the Stimulator Panel command (32958) opens, from the data source, the
// session state and the stimulator mode.
//
// The USB unit takes the panel's requests whether idle or recording: Pulses
// and Constant get their live panel, any other mode has its parameters
// resent. While a session records, the serial unit's recorder takes the
// requests too, as do scope sweeps; other sources cannot change their output
// during a session and get nothing. Idle, outside the USB unit, the modal
// panel edits the settings, unless the stimulator is off.
//
// Threads: any; no state.

enum class KxStimPanelChoice {
    Nothing,
    LivePulses, // the live pulse panel with FIRE
    LiveConstant, // "Constant Voltage Output"
    ResendParameters, // request 1, no panel
    StimulatorOff, // " Stimulator is off"
    Modal, // the modal "Stimulator Panel"
};

KxStimPanelChoice KxChooseStimPanel(int dataSource, bool recording, bool scopeMode, int stimMode);
