/*
 * Plays a comedi board through plain functions gathered in one call table, all of them working on
 * the single board in g_board. A command on the input stores its channel list and starts the
 * stream; each buffer query then makes more bytes, and reads hand them out as codes worked out
 * from their position in the stream. The output side keeps the commands, samples, single writes
 * and triggers it receives for the tests to look at. The calls that start, stop, feed or drain a
 * stream hold the board's mutex.
 */
#include "CFakeComedi.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {
std::unique_ptr<KxFakeComediBoard> g_board = std::make_unique<KxFakeComediBoard>();
comedi_range g_inRange, g_outRange;

// The handle is the board's address under another type. It serves only as a non-null token: the
// functions below ignore it and go to g_board.
comedi_t* Handle()
{
    return reinterpret_cast<comedi_t*>(g_board.get());
}

// The stream's byte arithmetic in TotalBytes(), Contents() and Read() rests on this width, and
// Flags() reports the same width to the caller.
int SampleBytes(int subd)
{
    return subd == kFakeAi && g_board->m_bLsampl ? 4 : 2;
}

comedi_t* Open(const char*)
{
    if (g_board->m_nOpenErrno) {
        errno = g_board->m_nOpenErrno;
        return nullptr;
    }
    return Handle();
}
int Close(comedi_t*)
{
    return 0;
}
int Find(comedi_t*, int type, unsigned)
{
    if (type == COMEDI_SUBD_AI)
        return g_board->m_bHasInput ? kFakeAi : -1;
    if (type == COMEDI_SUBD_AO)
        return g_board->m_bHasOutput ? kFakeAo : -1;
    return -1;
}
int Channels(comedi_t*, unsigned subd)
{
    return subd == kFakeAi ? g_board->m_nChannels : 2;
}
lsampl_t MaxData(comedi_t*, unsigned subd, unsigned)
{
    return subd == kFakeAi ? g_board->m_nMaxData : g_board->m_nOutMaxData;
}
// Only range 0 exists. The result points to a shared object that is filled again at each call, so
// a limit changed by a test shows at the next query.
comedi_range* Range(comedi_t*, unsigned subd, unsigned, unsigned range)
{
    if (range != 0)
        return nullptr;
    comedi_range& r = subd == kFakeAi ? g_inRange : g_outRange;
    r.min = subd == kFakeAi ? g_board->m_dMin : g_board->m_dOutMin;
    r.max = subd == kFakeAi ? g_board->m_dMax : g_board->m_dOutMax;
    r.unit = UNIT_volt;
    return &r;
}
int Flags(comedi_t*, unsigned subd)
{
    return SampleBytes(static_cast<int>(subd)) == 4 ? SDF_LSAMPL : 0;
}
const char* Name(comedi_t*)
{
    return g_board->m_strName.c_str();
}
// The cleared command has no channel list, only its length. The caller must set chanlist before
// Command(), which copies that many entries from it.
int GenericTimed(comedi_t*, unsigned subd, comedi_cmd* cmd, unsigned len, unsigned ns)
{
    std::memset(cmd, 0, sizeof *cmd);
    cmd->subdev = subd;
    cmd->start_src = TRIG_NOW;
    cmd->scan_begin_src = TRIG_TIMER;
    cmd->scan_begin_arg = ns;
    cmd->convert_src = TRIG_TIMER;
    cmd->scan_end_src = TRIG_COUNT;
    cmd->scan_end_arg = len;
    cmd->stop_src = TRIG_COUNT;
    cmd->stop_arg = 2;
    cmd->chanlist_len = len;
    return 0;
}
// A period of 33333 ns becomes 33300 and gives 4, telling the caller that an argument was changed;
// the second test of the same command then gives 0.
int CommandTest(comedi_t*, comedi_cmd* cmd)
{
    // Like a board with a 50 ns clock: the period is rounded to it once.
    const unsigned ns = cmd->scan_begin_arg / 50 * 50;
    if (ns != cmd->scan_begin_arg) {
        cmd->scan_begin_arg = ns;
        return 4;
    }
    return 0;
}
int Command(comedi_t*, comedi_cmd* cmd)
{
    std::lock_guard<std::mutex> lock(g_board->m_mutex);
    if (cmd->subdev == kFakeAi) {
        g_board->m_inCmd = *cmd;
        // The list is copied because the chanlist pointer in the stored command still refers to
        // the caller's array, which may be gone when Read() needs the channels.
        g_board->m_inChanList.assign(cmd->chanlist, cmd->chanlist + cmd->chanlist_len);
        g_board->m_bInRunning = true;
        g_board->m_nBytesMade = 0;
    } else {
        g_board->m_outCmd = *cmd;
        g_board->m_bOutCommand = true;
    }
    return 0;
}
// Cancels are counted even when nothing runs, so a test can tell one stop from two.
int Cancel(comedi_t*, unsigned subd)
{
    std::lock_guard<std::mutex> lock(g_board->m_mutex);
    if (subd == kFakeAi) {
        g_board->m_bInRunning = false;
        ++g_board->m_nInCancels;
    } else {
        g_board->m_bOutCommand = false;
        ++g_board->m_nOutCancels;
    }
    return 0;
}
// A board without end yields INT64_MAX, so the std::min() in Contents() never limits it. Five
// scans of three 2-byte channels give 30. The caller holds the mutex.
int64_t TotalBytes()
{
    const int64_t scan = static_cast<int64_t>(g_board->m_inChanList.size()) * SampleBytes(kFakeAi);
    return g_board->m_nTotalScans < 0 ? INT64_MAX : g_board->m_nTotalScans * scan;
}
// The query itself produces the data; no clock is involved. A stopped input or another subdevice
// makes nothing and reports 0.
int Contents(comedi_t*, unsigned subd)
{
    std::lock_guard<std::mutex> lock(g_board->m_mutex);
    if (subd != kFakeAi || !g_board->m_bInRunning)
        return 0;
    KxFakeComediBoard& b = *g_board;
    const int64_t scan = static_cast<int64_t>(b.m_inChanList.size()) * SampleBytes(kFakeAi);
    const double rate = 1e9 / std::max(1u, b.m_inCmd.scan_begin_arg);
    // With four 2-byte channels and a period of 5000000 ns the rate is 200, so a query makes 20
    // scans of 8 bytes and one more, 161 in all. The odd byte lets the data end in the middle of a
    // sample, which the reader has to cope with.
    const int64_t chunk = b.m_nChunkBytes > 0
        ? b.m_nChunkBytes
        : std::max<int64_t>(1, static_cast<int64_t>(rate / 10) * scan + 1);
    b.m_nBytesMade = std::min(TotalBytes(), b.m_nBytesMade + chunk);
    return static_cast<int>(std::min<int64_t>(b.m_nBytesMade - b.m_nBytesRead, 1 << 30));
}
int BufferSize(comedi_t*, unsigned subd)
{
    return subd == kFakeAo ? g_board->m_nOutBufferBytes : 1 << 20;
}
int SetRead(comedi_t*, unsigned subd)
{
    g_board->m_nReadSubdevice = static_cast<int>(subd);
    return 0;
}
int SetWrite(comedi_t*, unsigned subd)
{
    g_board->m_nWriteSubdevice = static_cast<int>(subd);
    return 0;
}
int DataWrite(comedi_t*, unsigned subd, unsigned chan, unsigned, unsigned, lsampl_t data)
{
    std::lock_guard<std::mutex> lock(g_board->m_mutex);
    if (subd != kFakeAo || chan != 0)
        return -1;
    g_board->m_outSingle.push_back(data);
    return 1;
}
// Refused unless an output command is set, so starting the output before its command shows up as
// an error.
int Trigger(comedi_t*, unsigned subd, unsigned trignum)
{
    std::lock_guard<std::mutex> lock(g_board->m_mutex);
    if (subd != kFakeAo || trignum != 0 || !g_board->m_bOutCommand)
        return -1;
    ++g_board->m_nTriggers;
    return 0;
}
// Not a real descriptor, just the number Read() and Write() check for.
int FileNo(comedi_t*)
{
    return 99;
}
ssize_t Read(int fd, void* buf, size_t n)
{
    std::lock_guard<std::mutex> lock(g_board->m_mutex);
    KxFakeComediBoard& b = *g_board;
    if (fd != 99 || b.m_nReadSubdevice != kFakeAi) {
        errno = EBADF;
        return -1;
    }
    // A read after the cancel is noted for the test and otherwise served as usual.
    if (!b.m_bInRunning)
        ++b.m_nReadsAfterCancel;
    // Judged by the bytes asked for, not by those at hand: with a limit of 100 and 90 read, a
    // request for 20 fails as a whole.
    if (b.m_nFailReadAfterBytes >= 0 && b.m_nBytesRead + static_cast<int64_t>(n) > b.m_nFailReadAfterBytes) {
        errno = EIO;
        return -1;
    }
    // At most what was made, and in two pieces when it can, as a device
    // file may return less than asked.
    size_t give
        = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), b.m_nBytesMade - b.m_nBytesRead));
    // Ten bytes at hand become six, and the rest waits for the next read; three or fewer are given
    // whole.
    if (give > 3)
        give = give / 2 + 1;
    if (give == 0)
        return 0;
    const int width = SampleBytes(kFakeAi);
    const int64_t per = static_cast<int64_t>(b.m_inChanList.size());
    auto* out = static_cast<uint8_t*>(buf);
    for (size_t i = 0; i < give; ++i) {
        // The position counts from the start of the stream, so a sample split between two reads
        // still fits together. With three 2-byte channels, byte 9 is the high byte of sample 4:
        // entry 1 of the channel list, scan 1.
        const int64_t byte = b.m_nBytesRead + static_cast<int64_t>(i);
        const int64_t sample = byte / width;
        const int chan = static_cast<int>(CR_CHAN(b.m_inChanList[static_cast<size_t>(sample % per)]));
        const lsampl_t code = b.Code(chan, sample / per);
        out[i] = static_cast<uint8_t>(code >> (8 * (byte % width)));
    }
    b.m_nBytesRead += static_cast<int64_t>(give);
    return static_cast<ssize_t>(give);
}
// Takes whole 2-byte samples, low byte first: 0x34, 0x12 is kept as 0x1234. The subdevice must be
// selected and a command set beforehand, otherwise it fails with EBADF.
ssize_t Write(int fd, const void* buf, size_t n)
{
    std::lock_guard<std::mutex> lock(g_board->m_mutex);
    if (fd != 99 || g_board->m_nWriteSubdevice != kFakeAo || !g_board->m_bOutCommand || n % 2) {
        errno = EBADF;
        return -1;
    }
    const auto* p = static_cast<const uint8_t*>(buf);
    for (size_t i = 0; i < n; i += 2)
        g_board->m_outWritten.push_back(static_cast<lsampl_t>(p[i] | (p[i + 1] << 8)));
    return static_cast<ssize_t>(n);
}
int Errno()
{
    return EIO;
}
const char* StrError(int)
{
    return "fake board error";
}
} // namespace

lsampl_t KxFakeComediBoard::Code(int c, int64_t k) const
{
    if (m_fnCode)
        return m_fnCode(c, k);
    // Channel 1 in scan 2 gives 26 + 300 = 326. The remainder keeps codes within 0 to m_nMaxData,
    // and the 64-bit sum keeps the + 1 from wrapping at the largest lsampl_t.
    return static_cast<lsampl_t>((k * 13 + c * 300) % (static_cast<int64_t>(m_nMaxData) + 1));
}

KxFakeComediBoard& FakeBoard()
{
    return *g_board;
}

// Destroys the old board with its mutex, so references from FakeBoard() and open handles end here.
// A reader thread must have finished before the call.
void ResetFakeBoard()
{
    g_board = std::make_unique<KxFakeComediBoard>();
}

// The entries are matched by position and must follow the member order of KxComediApi. SetRead and
// SetWrite have the same signature, so the compiler would not notice them swapped.
const KxComediApi& FakeComedi()
{
    static const KxComediApi api {Open, Close, Find, Channels, MaxData, Range, Flags, Name, GenericTimed,
        CommandTest, Command, Cancel, Contents, BufferSize, SetRead, SetWrite, DataWrite, Trigger, FileNo,
        Read, Write, Errno, StrError};
    return api;
}
