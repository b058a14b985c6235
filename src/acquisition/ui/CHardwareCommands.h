#pragma once
// The hardware commands of the main view: Tools > Find Hardware (32934) and
// the hidden input offset calibration (Ctrl+Alt+R, 32952). The exchanges with
// the unit sleep for up to a few seconds, so they run on a helper thread
// while the window stays painted, shows the wait cursor and takes no input.
//
// The main view's own device steps (discovery when it is reset, the settings
// applied to the unit) come from its paint; they are posted to run after it,
// one at a time, so a message box never opens inside a paint and two
// exchanges never share the port.
//
// Threads: the UI thread calls everything here; the helper thread runs only
// the CHardwareDiscovery call it was given. Refused while a recording runs or
// stops (the session has the port then) and while one of them is running.

#include "acquisition/CHardwareDiscovery.h"
#include "base/KxCommandTarget.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CKymaDoc;
class QObject;

class CHardwareCommands : public ICommandTarget {
public:
    enum { ID_FIND_HARDWARE = 32934, ID_CALIBRATE_OFFSETS = 32952 };

    // The discovery (and its port) belong to the serial unit (CSerialUnit).
    CHardwareCommands(CKymaDoc& doc, CHardwareDiscovery& discovery);
    ~CHardwareCommands() override;

    bool OnCmdMsg(int id, CCmdUI* pUpdate) override;

    void OnFindHardware();
    void OnCalibrateOffsets();
    // The main view's steps, posted (see above): discovery without the
    // message, and the settings applied to a serial unit.
    void PostDiscovery();
    void PostApplySettings();
    // Runs step on the UI thread once the current event is done and no
    // exchange is running (steps posted together run in order).
    void Post(std::function<void()> step);

    // Runs work on a helper thread; returns when it is done. Meanwhile the
    // UI thread keeps painting (and showing messages the work raises) but
    // takes no user input.
    void RunBusy(const std::string& status, const std::function<void()>& work);
    // The same for a discovery call, which then works on its staged copy.
    void RunStaged(const std::string& status, const std::function<void()>& work);

    CHardwareDiscovery& Discovery() { return m_discovery; }
    bool Busy() const { return m_bBusy; }

    // The frame shows the document title again (after discovery).
    std::function<void()> m_fnTitleChanged;
    // Status bar text while a device exchange runs ("" clears it).
    std::function<void(const std::string&)> m_fnStatus;

private:
    void RunPosted();

    CKymaDoc& m_doc;
    std::unique_ptr<QObject> m_pContext; // pending posts die with it
    std::vector<std::function<void()>> m_posted;
    CHardwareDiscovery& m_discovery;
    bool m_bBusy = false;
    bool m_bDiscoveryPending = false; // a posted discovery waits or runs
};
