#pragma once
// The multicast link as a recording session uses it: a session transmitting
// its live samples joins the host group at START, sends one datagram per
// packet and leaves the group at STOP; the network player joins and leaves to
// receive. The network subsystem provides the implementation; without one a
// session neither sends nor receives. Join and leave on the UI thread;
// SendDatagram from the one thread that records (the Demo's timer on the UI
// thread, the serial recorder on its worker).

#include <string>

class ILiveShare {
public:
    virtual ~ILiveShare() = default;
    // Transmit is switched on in the settings.
    virtual bool IsTransmitting() const = 0;
    virtual bool JoinGroup() = 0;
    virtual bool LeaveGroup() = 0;
    // Sends text followed by its terminating zero byte; false on failure.
    virtual bool SendDatagram(const std::string& text) = 0;
    // The serial unit's sessions, right after joining: back off (stop
    // sending for this session, with a message) when another copy is heard
    // transmitting. The Demo does not apply the rule.
    virtual void ApplyTransmitConflictRule() {}
};
