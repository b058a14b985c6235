/*
 * Joins one IPv4 multicast group at a time, with separate sockets for the two directions.
 * JoinGroup sets up a Qt receiver first and then a plain sending descriptor, and undoes the join
 * if the sender fails. Arriving datagrams are drained from the event loop into m_slot, while
 * SendText addresses the group and port remembered by the join. LeaveGroup tears both directions
 * down and has to run before another group is joined, which JoinGroup sees to itself.
 */
#include "network/CMulticastSocket.h"

#include "base/KxLog.h"
#include "base/KxMessenger.h"
#include "network/KxDatagram.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {
// The first address of this computer's host name, as dotted text.
std::string FirstHostAddress()
{
    char name[256] = {};
    // The zeroed buffer is offered one byte short, so the name stays terminated even if it is cut
    // off.
    if (gethostname(name, sizeof name - 1) != 0)
        return "127.0.0.1";
    addrinfo hints {};
    // Restricting the lookup to IPv4 is what makes the sockaddr_in cast below valid.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return "127.0.0.1";
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return text;
}
} // namespace

CMulticastSocket::CMulticastSocket() = default;

CMulticastSocket::~CMulticastSocket()
{
    if (IsJoined())
        LeaveGroup();
    CloseSender();
}

bool CMulticastSocket::JoinGroup(const std::string& group, int port, int ttl, bool loopback)
{
    // The old group is left before the arguments are checked, so a failed call ends with no group
    // joined.
    if (IsJoined())
        LeaveGroup();
    in_addr addr {};
    if (port < 1 || port > 65535 || inet_pton(AF_INET, group.c_str(), &addr) != 1)
        return false;
    auto receiver = std::make_unique<QUdpSocket>();
    // Sharing the address lets several programs on this computer listen on the same port.
    if (!receiver->bind(QHostAddress(QHostAddress::AnyIPv4), static_cast<quint16>(port),
            QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        return false;
    if (!receiver->joinMulticastGroup(QHostAddress(QString::fromStdString(group))))
        return false;
    m_strGroup = group;
    m_nPort = port;
    m_nGroupAddr = addr.s_addr;
    m_bReceiveErrorShown = false;
    m_nOversized.store(0);
    m_slot.Clear();
    QObject::connect(receiver.get(), &QUdpSocket::readyRead, [this] { OnReadyRead(); });
    m_pReceiver = std::move(receiver);
    // A group without a sender counts as a failed join, so the receiver set up above is dropped
    // again.
    if (!CreateSender(ttl, loopback)) {
        LeaveGroup();
        return false;
    }
    return true;
}

bool CMulticastSocket::CreateSender(int ttl, bool loopback)
{
    CloseSender();
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in any {};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    // The port is still 0, so the system picks a free one, which getsockname can report below.
    if (bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        close(fd);
        return false;
    }
    unsigned char t = static_cast<unsigned char>(ttl < 0 ? 0 : ttl > 255 ? 255 : ttl);
    if (ttl < 0 || ttl > 255 || setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &t, sizeof t) != 0)
        KxMessage("Warning! Error Setting TTL");
    unsigned char loop = loopback ? 1 : 0;
    m_bFilter = false;
    // If the system refuses to turn loopback off, OnReadyRead drops our own datagrams instead,
    // recognised by address and sending port.
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0 && !loopback) {
        m_bFilter = true;
        m_strOwnAddress = FirstHostAddress();
        sockaddr_in bound {};
        socklen_t len = sizeof bound;
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
        m_nOwnPort = ntohs(bound.sin_port);
    }
    // Published last, so SendText finds either -1 or a fully configured socket.
    m_nSendFd.store(fd);
    return true;
}

void CMulticastSocket::CloseSender()
{
    // The exchange hands the descriptor to one caller only, so repeated calls close it once.
    int fd = m_nSendFd.exchange(-1);
    if (fd >= 0)
        close(fd);
}

bool CMulticastSocket::LeaveGroup()
{
    if (!m_pReceiver)
        return false;
    bool dropped = m_pReceiver->leaveMulticastGroup(QHostAddress(QString::fromStdString(m_strGroup)));
    m_pReceiver->close();
    m_pReceiver.reset();
    CloseSender();
    m_slot.Clear();
    return dropped;
}

bool CMulticastSocket::SendText(const char* text, size_t length)
{
    const int fd = m_nSendFd.load();
    if (fd < 0)
        return false;
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(m_nPort));
    // Already in network byte order from inet_pton, unlike the port.
    to.sin_addr.s_addr = m_nGroupAddr;
    return sendto(fd, text, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to)
        == static_cast<ssize_t>(length);
}

void CMulticastSocket::OnReadyRead()
{
    std::vector<char> buffer(kx::kDatagramBufferBytes);
    while (m_pReceiver && m_pReceiver->hasPendingDatagrams()) {
        // Asked before reading, because readDatagram discards what does not fit and returns only
        // the bytes copied.
        const qint64 size = m_pReceiver->pendingDatagramSize();
        QHostAddress from;
        quint16 fromPort = 0;
        const qint64 got = m_pReceiver->readDatagram(buffer.data(), static_cast<qint64>(buffer.size()), &from, &fromPort);
        if (got < 0) {
            // Once per join: a failing network would otherwise stack boxes.
            WriteLogLine("Error receiving data from the host group\n");
            if (!m_bReceiveErrorShown) {
                m_bReceiveErrorShown = true;
                KxNotify("Error receiving data from the host group");
            }
            break;
        }
        // The port must match too: another program on this computer shares the address but not the
        // port.
        if (m_bFilter && from.toString().toStdString() == m_strOwnAddress && fromPort == m_nOwnPort)
            continue;
        if (size > static_cast<qint64>(buffer.size())) {
            m_nOversized.fetch_add(1);
            continue;
        }
        m_slot.Put(buffer.data(), static_cast<size_t>(got));
    }
}
