#pragma once
// Everything live sharing needs in one owner: the multicast socket, the
// session's link over it and the network player reading its receive slot.
// Made by the application (or kymodex-record) on the UI thread and plugged
// into the recording session.

#include "network/CMulticastSocket.h"
#include "network/CNetworkPlayerSource.h"
#include "network/CNetworkShare.h"

class CKymaDoc;

class CNetworkLink {
public:
    explicit CNetworkLink(CKymaDoc& doc)
        : m_share(doc, m_socket)
        , m_player(m_socket.Slot())
    {
    }
    CMulticastSocket m_socket;
    CNetworkShare m_share;
    CNetworkPlayerSource m_player;
};
