/*
 * Drives a data acquisition board through comedi, with each library and system call going through
 * the m_api table. Open finds the analog input and, if there is one, the analog output, and caches
 * their ranges and sample widths for the later calls. Input goes Configure, Start, then
 * WaitingScans and Read in turn until Stop; output goes PrepareOutput, which loads a series or
 * notes a level, then StartOutput, which releases it, and StopOutput. The flags m_bRunning,
 * m_bOutLoaded and m_bOutHold record what is active, so that stopping twice or without a start
 * does nothing to the board.
 */
#include "acquisition/CComediCard.h"

#include "acquisition/KxComediApi.h"
#include "base/KxCLocale.h"
#include "base/KxLog.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace {
comedi_t* Dev(comedi_t_struct* p)
{
    return reinterpret_cast<comedi_t*>(p);
}

// These wrappers give the system calls, and the subdevice search below, the plain signatures that
// the function table stores.
ssize_t SysRead(int fd, void* buf, size_t n)
{
    return ::read(fd, buf, n);
}

ssize_t SysWrite(int fd, const void* buf, size_t n)
{
    return ::write(fd, buf, n);
}

int ComediFind(comedi_t* dev, int type, unsigned start)
{
    return comedi_find_subdevice_by_type(dev, type, start);
}
} // namespace

const KxComediApi& KxRealComedi()
{
    // The entries are matched by position, so their order has to follow the members of
    // KxComediApi.
    static const KxComediApi api {comedi_open, comedi_close, ComediFind, comedi_get_n_channels,
        comedi_get_maxdata, comedi_get_range, comedi_get_subdevice_flags, comedi_get_board_name,
        comedi_get_cmd_generic_timed, comedi_command_test, comedi_command, comedi_cancel,
        comedi_get_buffer_contents, comedi_get_buffer_size, comedi_set_read_subdevice,
        comedi_set_write_subdevice, comedi_data_write, comedi_internal_trigger, comedi_fileno, SysRead,
        SysWrite, comedi_errno, comedi_strerror};
    return api;
}

CComediCard::CComediCard(const KxComediApi* api)
    : m_api(api ? *api : KxRealComedi())
{
}

CComediCard::~CComediCard()
{
    Close();
}

std::string CComediCard::DevicePath(int device)
{
    // Devices are numbered from 1 here and from 0 in the file system: device 1 is /dev/comedi0.
    return KxFormat("/dev/comedi%d", device - 1);
}

bool CComediCard::Open(int device)
{
    // An open device is released first, so after a failed Open no device is held, not even the
    // previous one.
    Close();
    m_strOpenError.clear();
    if (device < 1 || device > 16) {
        m_strOpenError = "no such device number";
        return false;
    }
    const std::string path = DevicePath(device);
    // Cleared so that an old error is not reported for this open; if it is still 0 after a
    // failure, the general text is used.
    errno = 0;
    comedi_t* dev = m_api.open(path.c_str());
    if (!dev) {
        const int error = errno;
        if (error == EACCES)
            m_strOpenError = path
                + " is not open to you: add yourself to the group that owns it (often \"iocard\") and log in "
                  "again";
        else
            m_strOpenError = path + ": " + (error ? std::strerror(error) : "cannot be opened");
        return false;
    }
    const int subd = m_api.find_subdevice_by_type(dev, COMEDI_SUBD_AI, 0);
    if (subd < 0) {
        m_strOpenError = path + " has no analog input";
        // m_pDevice is not set yet, so Close would do nothing and the handle has to be closed
        // directly.
        m_api.close(dev);
        return false;
    }
    const unsigned s = static_cast<unsigned>(subd);
    m_pDevice = reinterpret_cast<comedi_t_struct*>(dev);
    m_nSubdevice = subd;
    m_nChannelCount = std::max(0, m_api.get_n_channels(dev, s));
    m_nMaxData = m_api.get_maxdata(dev, s, 0);
    // comedi reports 0 when it cannot tell the largest code; a 12-bit converter is then assumed,
    // which also keeps the later scaling meaningful.
    if (m_nMaxData == 0)
        m_nMaxData = 4095;
    // Codes are handed on as 16-bit words, so wider converters lose their low bits: a 24-bit
    // maximum of 16777215 needs a shift of 8 to become 65535, while 16 bits or fewer need none.
    m_nShift = 0;
    while ((m_nMaxData >> m_nShift) > 0xFFFFu)
        ++m_nShift;
    // Used when the board gives no range. Range 0 of channel 0 stands for every channel, and
    // Configure selects the same range 0.
    m_dMin = -5.0;
    m_dMax = 5.0;
    if (comedi_range* r = m_api.get_range(dev, s, 0, 0)) {
        m_dMin = r->min;
        m_dMax = r->max;
    }
    m_nBytesPerSample = (m_api.get_subdevice_flags(dev, s) & SDF_LSAMPL) ? 4 : 2;
    const char* name = m_api.get_board_name(dev);
    m_strName = name ? name : "comedi";

    // A board without an analog output still opens; the negative index makes PrepareOutput refuse
    // with a reason.
    m_nOutSubdevice = m_api.find_subdevice_by_type(dev, COMEDI_SUBD_AO, 0);
    if (m_nOutSubdevice >= 0) {
        const unsigned o = static_cast<unsigned>(m_nOutSubdevice);
        m_nOutMaxData = m_api.get_maxdata(dev, o, 0);
        if (comedi_range* r = m_api.get_range(dev, o, 0, 0)) {
            m_dOutMin = r->min;
            m_dOutMax = r->max;
        }
        m_nOutBytesPerSample = (m_api.get_subdevice_flags(dev, o) & SDF_LSAMPL) ? 4 : 2;
    }
    return true;
}

void CComediCard::Close()
{
    if (!m_pDevice)
        return;
    // Both calls need the device handle, so they come before it is closed and cleared.
    Stop();
    StopOutput();
    m_api.close(Dev(m_pDevice));
    m_pDevice = nullptr;
    m_nOutSubdevice = -1;
}

double CComediCard::VoltsPerCode(int /*channel*/) const
{
    // The shift is included because callers see shifted codes. A 16-bit -10..10 V input gives 20 /
    // 65536, about 0.000305 V; a 24-bit one shifted by 8 gives the same.
    return (m_dMax - m_dMin) / (static_cast<double>(m_nMaxData) + 1.0) * static_cast<double>(1u << m_nShift);
}

double CComediCard::LowerLimit(int /*channel*/) const
{
    return m_dMin;
}

unsigned CComediCard::MaxCode(int /*channel*/) const
{
    return m_nMaxData >> m_nShift;
}

bool CComediCard::Configure(int channels, double scansPerSecond)
{
    // Written as a negated comparison so that a NaN rate is refused too. The limit of 16 matches
    // the sixteen sums per group in CCardSource::RunWorker.
    if (!m_pDevice || channels < 1 || channels > 16 || channels > m_nChannelCount || !(scansPerSecond > 0.0))
        return false;
    m_nChannels = channels;
    m_dRate = scansPerSecond;
    // Highest channel first: four channels are scanned as 3, 2, 1, 0, the order in which RunWorker
    // unpacks them.
    for (int i = 0; i < channels; ++i)
        m_anChanList[i] = CR_PACK(static_cast<unsigned>(channels - 1 - i), 0, AREF_GROUND);
    return true;
}

bool CComediCard::Start()
{
    if (!m_pDevice || m_nChannels < 1)
        return false;
    comedi_t* dev = Dev(m_pDevice);
    const unsigned subd = static_cast<unsigned>(m_nSubdevice);
    comedi_cmd cmd {};
    // comedi takes the scan period in nanoseconds: 800 scans/s become 1250000 ns.
    const unsigned scanNs = static_cast<unsigned>(std::lround(1e9 / m_dRate));
    if (m_api.get_cmd_generic_timed(dev, subd, &cmd, static_cast<unsigned>(m_nChannels), scanNs) < 0) {
        WriteLogF("NI card: no timed command for the analog input: %s\n", m_api.strerror(m_api.errno_()));
        return false;
    }
    // Set after the generic command has been filled in, which would otherwise overwrite them.
    // TRIG_NONE lets the scan run until Stop cancels it.
    cmd.chanlist = m_anChanList;
    cmd.chanlist_len = static_cast<unsigned>(m_nChannels);
    cmd.scan_end_arg = static_cast<unsigned>(m_nChannels);
    cmd.stop_src = TRIG_NONE;
    cmd.stop_arg = 0;
    // Twice: the first test adjusts the timing to what the board can do.
    m_api.command_test(dev, &cmd);
    if (m_api.command_test(dev, &cmd) != 0) {
        WriteLogF("NI card: the board cannot scan %d channels at %.3f scans/s\n", m_nChannels, m_dRate);
        return false;
    }
    if (cmd.scan_begin_src == TRIG_TIMER && cmd.scan_begin_arg != scanNs)
        WriteLogF("NI card: scans every %u ns (asked %u ns)\n", cmd.scan_begin_arg, scanNs);
    // The samples are read from the device file, which reads the input.
    m_api.set_read_subdevice(dev, subd);
    if (m_api.command(dev, &cmd) < 0) {
        WriteLogF("NI card: the analog input command was refused: %s\n", m_api.strerror(m_api.errno_()));
        return false;
    }
    // Set only once the command is accepted; until then WaitingScans answers 0 and Stop has
    // nothing to cancel.
    m_bRunning = true;
    return true;
}

void CComediCard::Stop()
{
    if (m_pDevice && m_bRunning)
        m_api.cancel(Dev(m_pDevice), static_cast<unsigned>(m_nSubdevice));
    m_bRunning = false;
}

int64_t CComediCard::WaitingScans()
{
    if (!m_pDevice || !m_bRunning)
        return 0;
    const int bytes = m_api.get_buffer_contents(Dev(m_pDevice), static_cast<unsigned>(m_nSubdevice));
    if (bytes < 0)
        return -1;
    // Rounds down to complete scans: with 4 channels of 2 bytes, 100 waiting bytes are 12 scans,
    // and the last 4 bytes wait for the rest of theirs. The divisor is not zero, since Start
    // demands at least one channel.
    return bytes / (m_nBytesPerSample * m_nChannels);
}

bool CComediCard::Read(int64_t scans, std::vector<uint16_t>& codes)
{
    if (!m_pDevice || scans < 0)
        return false;
    const size_t samples = static_cast<size_t>(scans) * static_cast<size_t>(m_nChannels);
    const size_t width = static_cast<size_t>(m_nBytesPerSample);
    m_raw.resize(samples * width);
    size_t done = 0;
    const int fd = m_api.fileno(Dev(m_pDevice));
    // One read may return less than asked, so the loop goes on until all scans are in; stopping
    // midway would shift the channels of everything after it. A signal only repeats the call. An
    // error or end of file returns false with codes left as it was.
    while (done < m_raw.size()) {
        const ssize_t n = m_api.read(fd, m_raw.data() + done, m_raw.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    codes.resize(samples);
    if (samples == 0)
        return true;
    const uint8_t* p = m_raw.data();
    if (width == 2) {
        std::memcpy(codes.data(), p, samples * 2);
    } else {
        // Four-byte samples are brought down to the 16-bit scale chosen in Open, so 0x800000 from
        // a 24-bit board becomes 32768; a value above the board's maximum is held at the top code.
        const unsigned top = m_nMaxData >> m_nShift;
        for (size_t i = 0; i < samples; ++i, p += 4) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            codes[i] = static_cast<uint16_t>(std::min<uint32_t>(v >> m_nShift, top));
        }
    }
    return true;
}

unsigned CComediCard::OutputCode(double volts) const
{
    // Volts outside the output's range are held at its ends, as the units'
    // level codes are.
    const double span = m_dOutMax - m_dOutMin;
    // On a -10..10 V output with maximum 65535, 0 V gives 32768, and 10 V gives 65536, which the
    // clamp brings back to 65535. A range without width gives code 0.
    const double code = span > 0.0 ? std::floor((volts - m_dOutMin) / span * (m_nOutMaxData + 1.0)) : 0.0;
    return static_cast<unsigned>(std::clamp(code, 0.0, static_cast<double>(m_nOutMaxData)));
}

bool CComediCard::PrepareOutput(const kx::KxCardOutput& program, std::string& why)
{
    // Drops a program loaded earlier, so a refusal below leaves nothing that StartOutput could
    // play.
    StopOutput();
    why.clear();
    if (!m_pDevice || m_nOutSubdevice < 0) {
        why = "The stimulator was not programmed: the card has no analog output.";
        return false;
    }
    // A steady level needs no timed command: its code is kept and StartOutput writes it directly.
    if (program.m_bHold) {
        m_bOutHold = true;
        m_nOutLevelCode = OutputCode(program.m_dLevel);
        return true;
    }
    comedi_t* dev = Dev(m_pDevice);
    const unsigned subd = static_cast<unsigned>(m_nOutSubdevice);
    const size_t bytes = program.m_afVolts.size() * static_cast<size_t>(m_nOutBytesPerSample);
    const int room = m_api.get_buffer_size(dev, subd);
    // The whole series is written once, before it starts, and nothing refills it, so it must fit
    // the buffer: 30000 values of 2 bytes need 60000 bytes. An empty series is refused here too.
    if (program.m_afVolts.empty() || room < 0 || bytes > static_cast<size_t>(room)) {
        why = KxFormat(
            "The stimulator was not programmed: the series needs %d bytes of the card's output buffer,"
            " which holds %d.",
            static_cast<int>(bytes), std::max(0, room));
        return false;
    }
    comedi_cmd cmd {};
    const unsigned periodNs = static_cast<unsigned>(std::lround(1e9 / program.m_dRate));
    m_nOutChanList[0] = CR_PACK(0, 0, AREF_GROUND);
    if (m_api.get_cmd_generic_timed(dev, subd, &cmd, 1, periodNs) < 0) {
        why = "The stimulator was not programmed: the card's analog output cannot play a timed series.";
        return false;
    }
    cmd.chanlist = m_nOutChanList;
    cmd.chanlist_len = 1;
    cmd.scan_end_arg = 1;
    // The command is armed but waits for the internal trigger from StartOutput, so the slow
    // loading is over before the stimulus is due. TRIG_COUNT ends it after the last value.
    cmd.start_src = TRIG_INT;
    cmd.start_arg = 0;
    cmd.stop_src = TRIG_COUNT;
    cmd.stop_arg = static_cast<unsigned>(program.m_afVolts.size());
    m_api.command_test(dev, &cmd);
    // A board that cannot keep the output rate would stretch every pulse.
    if (m_api.command_test(dev, &cmd) != 0 || cmd.scan_begin_arg != periodNs || cmd.start_src != TRIG_INT) {
        why = "The stimulator was not programmed: the card's analog output cannot play at a tenth of a "
              "millisecond.";
        return false;
    }
    // The command comes before the data because comedi takes written samples only for an output
    // that has a command set up.
    if (m_api.set_write_subdevice(dev, subd) < 0 || m_api.command(dev, &cmd) < 0) {
        why = KxFormat("The stimulator was not programmed: the card refused the series (%s).",
            m_api.strerror(m_api.errno_()));
        return false;
    }
    // Set before the write, since StopOutput cancels the command only when this flag is set, and
    // the failure path below relies on that.
    m_bOutLoaded = true;
    std::vector<uint8_t> raw(bytes);
    for (size_t i = 0; i < program.m_afVolts.size(); ++i) {
        const uint32_t code = OutputCode(program.m_afVolts[i]);
        std::memcpy(raw.data() + i * static_cast<size_t>(m_nOutBytesPerSample), &code,
            static_cast<size_t>(m_nOutBytesPerSample));
    }
    const int fd = m_api.fileno(dev);
    size_t done = 0;
    while (done < raw.size()) {
        const ssize_t n = m_api.write(fd, raw.data() + done, raw.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            StopOutput();
            why = "The stimulator was not programmed: the card did not take the series.";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool CComediCard::StartOutput()
{
    if (!m_pDevice || m_nOutSubdevice < 0)
        return false;
    const unsigned subd = static_cast<unsigned>(m_nOutSubdevice);
    if (m_bOutHold)
        return m_api.data_write(Dev(m_pDevice), subd, 0, 0, AREF_GROUND, m_nOutLevelCode) >= 0;
    if (!m_bOutLoaded)
        return false;
    // The trigger number 0 has to equal the start_arg given in PrepareOutput, or the command would
    // not start.
    if (m_api.internal_trigger(Dev(m_pDevice), subd, 0) < 0) {
        WriteLogF("NI card: the stimulator output did not start: %s\n", m_api.strerror(m_api.errno_()));
        return false;
    }
    return true;
}

void CComediCard::StopOutput()
{
    m_bOutHold = false;
    if (!m_pDevice || m_nOutSubdevice < 0 || !m_bOutLoaded)
        return;
    m_bOutLoaded = false;
    // A series cut short would leave the output at the pulse's level.
    const unsigned subd = static_cast<unsigned>(m_nOutSubdevice);
    // Cancelled first, because comedi refuses a direct write while a command holds the subdevice.
    // 0 V is code 32768 on a 16-bit -10..10 V output and code 0 on a 0..10 V one.
    m_api.cancel(Dev(m_pDevice), subd);
    m_api.data_write(Dev(m_pDevice), subd, 0, 0, AREF_GROUND, OutputCode(0.0));
}
