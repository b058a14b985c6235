#pragma once
// The multicast link of live sharing: a receive socket bound to the group
// port with read notifications on the UI thread, and a send socket on any
// port. A receiving copy takes the datagrams from Slot(); datagrams from this
// copy's own send socket never reach it (loopback off, or, where the stack
// cannot switch loopback off, the own-traffic filter on address and port).
//
// Threads: JoinGroup, LeaveGroup and the read notifications on the UI thread
// (the thread that made the object); SendText from any one thread at a time
// (the recorder that produced the packet), which is why the send socket is a
// plain kernel socket rather than a Qt object tied to the UI thread.

#include "network/CReceiveSlot.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class QUdpSocket;

class CMulticastSocket {
public:
    CMulticastSocket();
    ~CMulticastSocket();
    CMulticastSocket(const CMulticastSocket&) = delete;
    CMulticastSocket& operator=(const CMulticastSocket&) = delete;

    // Joins as receiver, then creates the sender; false if either fails (a
    // TTL that cannot be set only warns). Leaves any earlier membership first.
    bool JoinGroup(const std::string& group, int port, int ttl, bool loopback);
    // Drops the membership and closes both sockets; false when the drop fails
    // (the sockets are closed all the same).
    bool LeaveGroup();
    bool IsJoined() const { return m_pReceiver != nullptr; }
    // Sends length bytes to the group; false when not joined or the send fails.
    bool SendText(const char* text, size_t length);

    CReceiveSlot& Slot() { return m_slot; }
    // Datagrams refused before reaching the slot (over the receive buffer's
    // size) since the join.
    int64_t OversizedDatagrams() const { return m_nOversized.load(); }
    bool OwnTrafficFilterOn() const { return m_bFilter; }

private:
    void OnReadyRead();
    bool CreateSender(int ttl, bool loopback);
    void CloseSender();

    std::unique_ptr<QUdpSocket> m_pReceiver;
    std::string m_strGroup;
    int m_nPort = 0;
    uint32_t m_nGroupAddr = 0; // network order
    std::atomic<int> m_nSendFd {-1};
    bool m_bFilter = false;
    std::string m_strOwnAddress;
    int m_nOwnPort = 0;
    bool m_bReceiveErrorShown = false;
    std::atomic<int64_t> m_nOversized {0};
    CReceiveSlot m_slot;
};
