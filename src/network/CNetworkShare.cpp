/*
 * Passes the document's group settings to the multicast socket and sends packets through it,
 * falling silent when another sender is heard. ApplyTransmitConflictRule opens the listening
 * window and SendDatagram does the listening, with one look at the receive slot per packet.
 * JoinGroup clears both flags, so the rule has to be applied after it.
 */
#include "network/CNetworkShare.h"

#include "base/KxGlobals.h"
#include "base/KxMessenger.h"
#include "model/CKymaDoc.h"
#include "network/CMulticastSocket.h"
#include "network/KxDatagram.h"

#include <chrono>
#include <vector>

namespace {
int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

bool KxIsOtherTransmitter(const char* data, size_t length)
{
    long v[2];
    if (!kx::ReadDatagramHeader(data, length, 2, v))
        return false;
    // Sixteen-channel senders are senders too.
    return v[0] > 0 && v[0] <= kx::kDatagramMaxChannels && v[1] > 0 && v[1] < 1000;
}

CNetworkShare::CNetworkShare(CKymaDoc& doc, CMulticastSocket& socket)
    : m_doc(doc)
    , m_socket(socket)
{
}

bool CNetworkShare::IsTransmitting() const
{
    return g_bMulticastTransmit.load();
}

bool CNetworkShare::JoinGroup()
{
    m_bListening.store(false);
    m_bBackedOff.store(false);
    return m_socket.JoinGroup(m_doc.m_strGroupAddress, m_doc.m_nPort, m_doc.m_nTtl, false);
}

bool CNetworkShare::LeaveGroup()
{
    m_bListening.store(false);
    return m_socket.LeaveGroup();
}

void CNetworkShare::ApplyTransmitConflictRule()
{
    // Another copy sends a packet every tenth or fifth of a second, so the
    // rule listens for a moment instead of looking once at an empty slot.
    m_nListenUntilMs.store(NowMs() + kListenMs);
    // Set after the deadline, so a sender that sees the flag does not compare against an old time.
    m_bListening.store(true);
}

bool CNetworkShare::SendDatagram(const std::string& text)
{
    if (m_bListening.load()) {
        std::vector<char> heard;
        if (m_socket.Slot().Take(heard) && KxIsOtherTransmitter(heard.data(), heard.size())) {
            m_bListening.store(false);
            m_bBackedOff.store(true);
            KxNotify("Another Server is currently transmitting data:\n switching off transmit mode.");
        } else if (NowMs() > m_nListenUntilMs.load())
            m_bListening.store(false);
    }
    // Once backed off, packets are dropped but true is returned, so the caller sees no send
    // failure.
    if (m_bBackedOff.load())
        return true;
    // The extra byte is the closing zero, without which ParseDatagram refuses the text.
    return m_socket.SendText(text.c_str(), text.size() + 1);
}
