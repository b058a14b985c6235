/*
 * Drives a serial device through termios and keeps a receive ring in front of the kernel's buffer.
 * Read and BytesInQueue both call Fill first, which moves what the kernel holds into the ring, so
 * regular polling is what keeps the kernel's buffer from filling up. Writes bypass the ring and go
 * straight to the descriptor. A descriptor of -1 means closed, and the transfer calls then return
 * 0 or false without touching the device.
 */
#include "acquisition/CSerialPort.h"

#include "acquisition/KxHardwareProfile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
enum { kWriteTimeoutMs = 1000 };

// Sorts errno into the few causes a caller can act on; CSerialSource, for one, shows a hint when
// the cause is Permission.
KxPortError ErrorOf(int err)
{
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return KxPortError::Missing;
    case EACCES:
    case EPERM:
        return KxPortError::Permission;
    case EBUSY:
        return KxPortError::Busy;
    default:
        return KxPortError::Other;
    }
}
} // namespace

CSerialPort::CSerialPort()
    : m_rx(kRxQueue)
{
}

CSerialPort::~CSerialPort()
{
    Close();
}

unsigned CSerialPort::BaudConstant(int baud)
{
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    // Zero marks an unsupported rate, and Open refuses it before touching the device.
    default:
        return 0;
    }
}

bool CSerialPort::Open(int port, int baud)
{
    // An open port is kept as it is, even if another port or rate is asked for; to change either,
    // call Close first.
    if (m_fd >= 0)
        return true;
    // Set before anything can fail, so that a message about a failed open can name the device.
    m_strLastDevice = SerialPortDevice(port);
    speed_t speed = BaudConstant(baud);
    if (speed == 0) {
        m_eLastError = KxPortError::Other;
        return false;
    }
    // Non-blocking from the start: a port without carrier must not hang open,
    // and reads return at once with what is queued.
    int fd = ::open(m_strLastDevice.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_eLastError = ErrorOf(errno);
        return false;
    }
    termios tio {};
    // TIOCEXCL makes further opens by ordinary processes fail with EBUSY, which ErrorOf reports as
    // Busy.
    bool ok = ::ioctl(fd, TIOCEXCL) == 0 && ::tcgetattr(fd, &tio) == 0;
    if (ok) {
        ::cfmakeraw(&tio);
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
        // CLOCAL ignores the modem control lines, so a cable without carrier detect works; CREAD
        // turns the receiver on.
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        // With software flow control on, sample bytes equal to the XON or XOFF characters would be
        // swallowed or would halt the output.
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        ok = ::cfsetispeed(&tio, speed) == 0 && ::cfsetospeed(&tio, speed) == 0
            && ::tcsetattr(fd, TCSANOW, &tio) == 0;
    }
    if (!ok) {
        // errno is read before the clean-up calls, which may overwrite it.
        m_eLastError = ErrorOf(errno);
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_nPort = port;
    m_nBaud = baud;
    m_nRxHead = 0;
    m_nRxCount = 0;
    m_eLastError = KxPortError::None;
    return true;
}

bool CSerialPort::Close()
{
    if (m_fd >= 0) {
        // The exclusive mark outlives this descriptor while anyone else holds
        // the device open (an emulator does), so it is taken back first.
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
        m_fd = -1;
    }
    m_nRxHead = 0;
    m_nRxCount = 0;
    return true;
}

bool CSerialPort::WriteByte(uint8_t byte)
{
    if (m_fd < 0)
        return false;
    // One deadline covers all rounds of the loop, so repeated waits cannot add up to more than
    // about a second.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    for (;;) {
        ssize_t n = ::write(m_fd, &byte, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p {m_fd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
    }
}

void CSerialPort::Fill()
{
    if (m_fd < 0)
        return;
    // Two passes may be needed, as one read cannot cross the ring's end. In a ring of 20000 with
    // head 19000 and 500 bytes held, the tail is 19500 and the first read takes at most 500; the
    // next starts at 0. When the ring is full, the rest stays in the kernel.
    while (m_nRxCount < kRxQueue) {
        int tail = (m_nRxHead + m_nRxCount) % kRxQueue;
        int room = std::min(kRxQueue - m_nRxCount, kRxQueue - tail);
        ssize_t n = ::read(m_fd, m_rx.data() + tail, static_cast<size_t>(room));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // nothing queued (EAGAIN), or the device is gone
        m_nRxCount += static_cast<int>(n);
    }
}

int CSerialPort::Read(uint8_t* buffer, int n)
{
    if (m_fd < 0 || n <= 0)
        return 0;
    Fill();
    int count = std::min(n, m_nRxCount);
    // Copies in up to two pieces: with the head at 19900 in a ring of 20000, 300 bytes come as 100
    // from the end and 200 from the start. Fewer than n are returned when fewer are queued; there
    // is no waiting.
    for (int done = 0; done < count;) {
        int chunk = std::min(count - done, kRxQueue - m_nRxHead);
        std::memcpy(buffer + done, m_rx.data() + m_nRxHead, static_cast<size_t>(chunk));
        m_nRxHead = (m_nRxHead + chunk) % kRxQueue;
        m_nRxCount -= chunk;
        done += chunk;
    }
    if (m_nRxCount == 0)
        m_nRxHead = 0;
    return count;
}

int CSerialPort::BytesInQueue()
{
    if (m_fd < 0)
        return 0;
    Fill();
    int pending = 0;
    // A full queue may leave more waiting in the kernel; count it too, so an
    // overrun shows as more than the queue holds.
    if (m_nRxCount == kRxQueue && ::ioctl(m_fd, FIONREAD, &pending) == 0 && pending > 0)
        return m_nRxCount + pending;
    return m_nRxCount;
}

int CSerialPort::BytesOutQueue()
{
    int queued = 0;
    // A failed query counts as an empty queue, so a caller waiting for the output to drain is not
    // held up.
    if (m_fd < 0 || ::ioctl(m_fd, TIOCOUTQ, &queued) != 0)
        return 0;
    return queued;
}

void CSerialPort::PurgeRx()
{
    if (m_fd >= 0)
        ::tcflush(m_fd, TCIFLUSH);
    // The ring is emptied along with the kernel's buffer, or old bytes would still be read after
    // the purge.
    m_nRxHead = 0;
    m_nRxCount = 0;
}

void CSerialPort::PurgeTx()
{
    if (m_fd >= 0)
        ::tcflush(m_fd, TCOFLUSH);
}
