/*
 * Waits on the worker for a datagram that fits the session's settings, then records it and the
 * well-formed ones that follow. Start empties the slot before the worker runs; WaitForSender
 * leaves its match in m_first, which RunWorker hands to Record as the first data. The live buffer
 * is created only after a match, so a stop during the wait creates none. Failures on the worker
 * end the recording through m_bStopRequest, and LoadRecording then closes the file and loads it
 * into the block.
 */
#include "network/CNetworkPlayerSource.h"

#include "acquisition/CAcquisitionSession.h"
#include "base/KxCLocale.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"
#include "model/CBlock.h"
#include "model/CChannel.h"
#include "network/CReceiveSlot.h"
#include "network/KxDatagram.h"

#include <algorithm>

CNetworkPlayerSource::CNetworkPlayerSource(CReceiveSlot& slot)
    : m_slot(slot)
{
}

bool CNetworkPlayerSource::PreStartCheck(CAcquisitionSession& /*session*/)
{
    return true;
}

bool CNetworkPlayerSource::Start(CAcquisitionSession& s)
{
    // A failed join is reported but does not cancel the start: the worker still runs and waits
    // until a datagram comes or the session stops.
    ILiveShare* share = s.LiveShare();
    if (!share || !share->JoinGroup())
        KxMessage("Error joining host group");
    // A datagram left from before START belongs to no session of ours.
    m_slot.Clear();
    m_first.clear();
    m_nRefused.store(0);
    m_nRecorded.store(0);
    // The slot, m_first and the counters are reset before this call because the worker uses them
    // as soon as its thread runs.
    s.StartAcquisitionThread();
    s.StartLiveDisplay();
    return true;
}

// Returns true with the matching datagram in m_first, or false when the session stopped or the
// user was told of a mismatch. Only the three header numbers are read here, so Record may still
// refuse the datagram for what follows them.
bool CNetworkPlayerSource::WaitForSender(CAcquisitionSession& s)
{
    const int c0 = s.m_nAcqChannels;
    const int s0 = s.m_nSpeed;
    std::vector<char> datagram;
    while (s.m_bRunning.load()) {
        // The timeout makes the loop look at m_bRunning again at least every 100 ms, even when
        // nobody sends.
        if (!m_slot.WaitTake(datagram, kWaitPollMs))
            continue;
        long v[3];
        if (!kx::ReadDatagramHeader(datagram.data(), datagram.size(), 3, v))
            continue;
        const long c = v[0], speed = v[1];
        const bool channelsOk = c > 0 && c <= kx::kDatagramMaxChannels;
        const bool speedOk = speed > 0 && speed < 201;
        if (c == c0 && speed == s0) {
            m_first.swap(datagram);
            return true;
        }
        // With a session of 2 channels at speed 100, a header of 4 and 100 asks for a channel
        // change, 2 and 200 for a speed change, 4 and 200 for both. A speed of 500 is over the
        // limit of 200, so it gives no message and the wait goes on.
        std::string message;
        if (speed == s0 && channelsOk)
            message = KxFormat(" Number of Channels in Received Data is = %ld \n Change your settings to match this ", c);
        else if (c == c0 && speedOk)
            message = KxFormat("Sampling Speed in Received Data is  = %ld \n  Change your settings to match this ", speed);
        else if (channelsOk && speedOk)
            message = KxFormat(
                "Sampling Speed in Received Data is  = %ld \n And Number of Channels is = %ld \n Change your settings to match this ",
                speed, c);
        if (!message.empty()) {
            s.m_bStopRequest.store(true);
            KxMessage(message);
            return false;
        }
    }
    return false;
}

void CNetworkPlayerSource::RunWorker(CAcquisitionSession& s)
{
    CBlock& block = *s.m_pBlock;
    block.m_nStoredScans.store(0);
    block.m_nDrawnScans.store(0);
    if (!WaitForSender(s))
        return;
    LiveBufferHeader header;
    header.m_nFormat = LiveBufferHeader::kFormatSimulation;
    header.m_nChannels = s.m_nAcqChannels;
    header.m_nSpeed = s.m_nSpeed;
    header.m_nAveraging = s.m_nAverage;
    if (!s.m_liveBuffer.Create(header)) {
        s.m_bStopRequest.store(true);
        KxMessage(KxFormat(" Error creating the live buffer file %s\n The recording cannot start",
                      KxLiveBufferPath().c_str()),
            KxButtons::Ok, KxIcon::Error);
        return;
    }
    m_anScratch.reserve(kx::kMaxSamples);
    // Datagrams replaced while waiting were never this recording's.
    m_slot.TakeReplacedScans();
    std::vector<char> datagram;
    datagram.swap(m_first);
    // The stop is tested after Record, so a datagram already taken is still recorded when the stop
    // comes. A wait that times out leaves the vector empty, and the next pass then records
    // nothing.
    for (;;) {
        if (!datagram.empty()) {
            Record(s, datagram);
            datagram.clear();
        }
        s.AddLostSamples(m_slot.TakeReplacedScans());
        if (!s.m_bRunning.load() || s.m_bStopRequest.load())
            break;
        m_slot.WaitTake(datagram, kWaitPollMs);
    }
}

void CNetworkPlayerSource::Record(CAcquisitionSession& s, const std::vector<char>& bytes)
{
    kx::KxDatagram d;
    const kx::DatagramError e = kx::ParseDatagram(bytes.data(), bytes.size(), d);
    const char* why = e != kx::DatagramError::None ? kx::DatagramErrorText(e)
        : d.m_nChannels != s.m_nAcqChannels || d.m_nSpeed != s.m_nSpeed ? "a sender with other settings"
        : nullptr;
    if (why) {
        // The first few are logged; a flood from a stray sender would fill the log.
        if (m_nRefused.fetch_add(1) < 10)
            WriteLogF("TCPIP player: datagram of %zu bytes refused: %s\n", bytes.size(), why);
        return;
    }
    CBlock& block = *s.m_pBlock;
    const int n = d.m_nChannels;
    int scans = d.m_nScans;
    // Keeps only what still fits: with a limit of 1000 and 990 scans recorded, a datagram of 20
    // scans gives 10. A limit of 0 means no limit.
    if (s.m_nPointsLimit > 0)
        scans = std::min(scans, std::max(0, s.m_nPointsLimit - block.m_nSamples.load()));
    if (scans <= 0)
        return;
    // The file is written before the rings, so a failed append leaves the channels and the counts
    // without this datagram. Samples lie scan after scan, so a shortened count still takes whole
    // scans.
    const size_t words = static_cast<size_t>(scans) * static_cast<size_t>(n);
    if (!s.m_liveBuffer.AppendWords(d.m_anSamples.data(), words)) {
        s.m_bStopRequest.store(true);
        KxMessage(" Error : RecordOstrandData:  Read Data", KxButtons::Ok, KxIcon::Error);
        return;
    }
    const uint16_t* p = d.m_anSamples.data();
    int last = 0;
    for (int j = 0; j < scans; ++j)
        for (int c = 0; c < n; ++c)
            last = s.m_apChannel[c]->AppendLive(*p++);
    // Both counts are raised after every channel has its samples, so neither runs ahead of the
    // data in the rings.
    block.m_nSamples.fetch_add(scans);
    block.m_nStoredScans.store(last);
    m_nRecorded.fetch_add(1);
    if (s.PointsLimitReached())
        s.m_bStopRequest.store(true);
}

int CNetworkPlayerSource::BeginStop(CAcquisitionSession& /*session*/)
{
    return kStopPauseMs;
}

void CNetworkPlayerSource::LoadRecording(CAcquisitionSession& s)
{
    s.m_liveBuffer.Close();
    if (m_nRefused.load() > 0)
        WriteLogF("TCPIP player: %lld datagrams refused, %lld recorded\n",
            static_cast<long long>(m_nRefused.load()), static_cast<long long>(m_nRecorded.load()));
    if (s.m_pBlock)
        s.m_pBlock->LoadLiveBuffer(1);
}
