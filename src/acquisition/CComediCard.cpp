/*
 * Streams analog input from a comedi device in the order Open, Configure, Start, then WaitingScans
 * and Read until Stop. Open looks up the subdevice, scale and sample width once and keeps them for
 * the later calls. Configure only stores the channel list and rate; Start turns them into a driver
 * command that runs until it is cancelled. m_bRunning records whether such a command is active, so
 * WaitingScans reports nothing before Start and a repeated Stop does nothing.
 */
#include "acquisition/CComediCard.h"

#include "base/KxCLocale.h"
#include "base/KxLog.h"

#include <comedilib.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
// The class holds the handle under its own forward-declared type, which keeps comedilib.h out of
// the header; this undoes the cast made in Open.
comedi_t* Dev(comedi_t_struct* p)
{
    return reinterpret_cast<comedi_t*>(p);
}
} // namespace

CComediCard::~CComediCard()
{
    Close();
}

std::string CComediCard::DevicePath(int device)
{
    return KxFormat("/dev/comedi%d", device - 1);
}

bool CComediCard::Open(int device)
{
    Close();
    m_strOpenError.clear();
    // Numbers count from 1 while device nodes count from 0, so 1 to 16 map to /dev/comedi0 to
    // /dev/comedi15.
    if (device < 1 || device > 16) {
        m_strOpenError = "no such device number";
        return false;
    }
    const std::string path = DevicePath(device);
    comedi_t* dev = comedi_open(path.c_str());
    if (!dev) {
        m_strOpenError = errno == EACCES
            ? path + " is not open to you: add yourself to the group that owns it (often \"iocard\") and log in again"
            : path + ": " + std::strerror(errno);
        return false;
    }
    const int subd = comedi_find_subdevice_by_type(dev, COMEDI_SUBD_AI, 0);
    if (subd < 0) {
        m_strOpenError = path + " has no analog input";
        // m_pDevice is not set yet, so Close() would not release this handle; it has to be closed
        // here.
        comedi_close(dev);
        return false;
    }
    m_pDevice = reinterpret_cast<comedi_t_struct*>(dev);
    m_nSubdevice = subd;
    m_nChannelCount = comedi_get_n_channels(dev, static_cast<unsigned>(subd));
    m_nMaxData = comedi_get_maxdata(dev, static_cast<unsigned>(subd), 0);
    // Without a range the limits keep their earlier values, -5 V and 5 V on a first Open.
    if (comedi_range* r = comedi_get_range(dev, static_cast<unsigned>(subd), 0, 0)) {
        m_dMin = r->min;
        m_dMax = r->max;
    }
    // Boards flagged SDF_LSAMPL deliver 32-bit samples, the others 16-bit; WaitingScans and Read
    // both size their data by this.
    m_nBytesPerSample = (comedi_get_subdevice_flags(dev, static_cast<unsigned>(subd)) & SDF_LSAMPL) ? 4 : 2;
    const char* name = comedi_get_board_name(dev);
    m_strName = name ? name : "comedi";
    return true;
}

void CComediCard::Close()
{
    if (!m_pDevice)
        return;
    Stop();
    comedi_close(Dev(m_pDevice));
    m_pDevice = nullptr;
}

double CComediCard::VoltsPerCode(int /*channel*/) const
{
    // Divides by the number of codes, not the highest code: -5 to 5 V with a maximum of 4095 gives
    // 10 / 4096 V. The channel is ignored because Configure uses range 0 throughout.
    return (m_dMax - m_dMin) / (static_cast<double>(m_nMaxData) + 1.0);
}

double CComediCard::LowerLimit(int /*channel*/) const
{
    return m_dMin;
}

bool CComediCard::Configure(int channels, double scansPerSecond)
{
    // 16 is the size of m_anChanList. The negated comparison also refuses a NaN rate, which
    // scansPerSecond <= 0.0 would let through.
    if (!m_pDevice || channels < 1 || channels > 16 || channels > m_nChannelCount || !(scansPerSecond > 0.0))
        return false;
    m_nChannels = channels;
    m_dRate = scansPerSecond;
    // Four channels give the list 3, 2, 1, 0. CCardSource::RunWorker unpacks scans in this order,
    // so the two must change together.
    for (int i = 0; i < channels; ++i)
        m_anChanList[i] = CR_PACK(static_cast<unsigned>(channels - 1 - i), 0, AREF_GROUND);
    return true;
}

bool CComediCard::Start()
{
    if (!m_pDevice || m_nChannels < 1)
        return false;
    comedi_cmd cmd {};
    // The driver takes the scan period in nanoseconds: 800 scans/s becomes 1250000.
    const unsigned scanNs = static_cast<unsigned>(1e9 / m_dRate);
    if (comedi_get_cmd_generic_timed(Dev(m_pDevice), static_cast<unsigned>(m_nSubdevice), &cmd,
            static_cast<unsigned>(m_nChannels), scanNs) < 0)
        return false;
    cmd.chanlist = m_anChanList;
    cmd.chanlist_len = static_cast<unsigned>(m_nChannels);
    cmd.stop_src = TRIG_NONE;
    cmd.stop_arg = 0;
    // Twice: the first test adjusts the timing to what the board can do.
    comedi_command_test(Dev(m_pDevice), &cmd);
    if (comedi_command_test(Dev(m_pDevice), &cmd) != 0 || comedi_command(Dev(m_pDevice), &cmd) < 0) {
        WriteLogF("NI card: the analog input command was refused: %s\n", comedi_strerror(comedi_errno()));
        return false;
    }
    m_bRunning = true;
    return true;
}

void CComediCard::Stop()
{
    // Reset is also Stop, so a Stop followed by Reset cancels the command only once.
    if (m_pDevice && m_bRunning)
        comedi_cancel(Dev(m_pDevice), static_cast<unsigned>(m_nSubdevice));
    m_bRunning = false;
}

int64_t CComediCard::WaitingScans()
{
    if (!m_pDevice || !m_bRunning)
        return 0;
    const int bytes = comedi_get_buffer_contents(Dev(m_pDevice), static_cast<unsigned>(m_nSubdevice));
    if (bytes < 0)
        return -1;
    // Rounds down to complete scans: 100 bytes of 2-byte samples on 4 channels are 12 scans, with
    // 4 bytes left in the buffer. The -1 above makes RunWorker end the recording.
    return bytes / (m_nBytesPerSample * m_nChannels);
}

bool CComediCard::Read(int64_t scans, std::vector<uint16_t>& codes)
{
    if (!m_pDevice || scans < 0)
        return false;
    const size_t samples = static_cast<size_t>(scans) * static_cast<size_t>(m_nChannels);
    std::vector<uint8_t> raw(samples * static_cast<size_t>(m_nBytesPerSample));
    size_t done = 0;
    const int fd = comedi_fileno(Dev(m_pDevice));
    // read may return fewer bytes than asked, so it repeats until the request is filled. An error
    // or end of file fails the call and leaves codes unchanged; zero scans skip the loop and
    // succeed with codes empty.
    while (done < raw.size()) {
        ssize_t n = read(fd, raw.data() + done, raw.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    codes.resize(samples);
    for (size_t i = 0; i < samples; ++i) {
        uint32_t v = 0;
        // v starts at zero, so on a little-endian machine a 2-byte sample fills its low half and
        // the rest stays clear. Larger values are held at 65535 instead of wrapping: 70000 would
        // become 4464.
        std::memcpy(&v, raw.data() + i * static_cast<size_t>(m_nBytesPerSample), static_cast<size_t>(m_nBytesPerSample));
        codes[i] = static_cast<uint16_t>(std::min<uint32_t>(v, 0xFFFF));
    }
    return true;
}

// The callback in CCardSource::Start ignores the result, so the recording goes on without the
// output.
bool CComediCard::StartOutput()
{
    // Playing the stimulator's program on a board's analog output is not
    // built for this driver; saying so beats starting something else.
    WriteLogLine("NI card: the stimulator output is not started (not available with the comedi driver)\n");
    return false;
}
