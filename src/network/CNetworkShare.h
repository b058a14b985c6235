#pragma once
// The recording session's multicast link (ILiveShare) over the one
// CMulticastSocket: joins the document's host group with loopback off,
// sends one datagram per packet, and for the serial unit's sessions applies
// the transmit conflict rule: a copy that hears another copy transmitting in
// the first second after it joined switches its own transmitting off for the
// session ("Another Server is currently transmitting data: ...").
//
// Threads: JoinGroup and LeaveGroup on the UI thread; SendDatagram on the
// thread that records (the Demo's timer on the UI thread, the serial
// recorder on its worker); IsTransmitting on either.

#include "acquisition/ILiveShare.h"

#include <atomic>
#include <cstdint>

class CKymaDoc;
class CMulticastSocket;

class CNetworkShare : public ILiveShare {
public:
    enum { kListenMs = 1000 };

    CNetworkShare(CKymaDoc& doc, CMulticastSocket& socket);

    bool IsTransmitting() const override;
    bool JoinGroup() override;
    bool LeaveGroup() override;
    bool SendDatagram(const std::string& text) override;
    void ApplyTransmitConflictRule() override;

    // The conflict rule switched this session's transmitting off.
    bool BackedOff() const { return m_bBackedOff.load(); }

private:
    CKymaDoc& m_doc;
    CMulticastSocket& m_socket;
    std::atomic<bool> m_bListening {false};
    std::atomic<bool> m_bBackedOff {false};
    std::atomic<int64_t> m_nListenUntilMs {0};
};

// The conflict rule's reading of a datagram heard: its first two numbers are
// a channel count of 1-16 and a speed of 1-999.
bool KxIsOtherTransmitter(const char* data, size_t length);
