/*
 * Turns elapsed clock time into simulated scans and records them. Start creates the live buffer
 * file, notes the phase and the clock, then arms the timer. Each tick makes the scans that have
 * come due, appends them to the channels first, then writes the packet to the file and last offers
 * it to the live share. File and share both read m_anScratch, so it is released only after them.
 * Once the recording has stopped, LoadRecording fills the block from the file.
 */
#include "acquisition/CDemoSource.h"

#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CSignalSimulator.h"
#include "base/KxCLocale.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"
#include "model/CBlock.h"
#include "model/CChannel.h"

#include <algorithm>

bool CDemoSource::PreStartCheck(CAcquisitionSession& /*session*/)
{
    return true;
}

bool CDemoSource::Start(CAcquisitionSession& s)
{
    ILiveShare* share = s.LiveShare();
    // A failed join is only reported: the recording starts all the same.
    if (share && share->IsTransmitting() && !share->JoinGroup())
        KxMessage("Error joining host group");
    LiveBufferHeader header;
    header.m_nFormat = LiveBufferHeader::kFormatSimulation;
    header.m_nChannels = s.m_nAcqChannels;
    header.m_nSpeed = s.m_nSpeed;
    header.m_nAveraging = 1;
    if (!s.m_liveBuffer.Create(header)) {
        KxMessage(KxFormat(" Error creating the live buffer file %s\n The recording cannot start",
                      KxLiveBufferPath().c_str()),
            KxButtons::Ok, KxIcon::Error);
        return false;
    }
    m_nPhase = s.View().GetScrollPos();
    // Read after the file is created, so the time that took is not owed as scans.
    m_nLastTickMs = s.Timers().NowMs();
    m_dOwed = 0.0;
    // A failure left from an earlier recording would make GeneratePacket return 0 at once.
    m_bWriteFailed = false;
    s.Timers().StartTimer(CAcquisitionSession::kDemoTimer, 100);
    s.StartLiveDisplay();
    return true;
}

void CDemoSource::OnTimer(CAcquisitionSession& s, int id)
{
    if (id == CAcquisitionSession::kDemoTimer)
        GeneratePacket(s);
}

int CDemoSource::GeneratePacket(CAcquisitionSession& s)
{
    if (!s.m_bRunning.load() || !s.m_pBlock || m_bWriteFailed)
        return 0;
    CBlock& block = *s.m_pBlock;
    const int n = s.m_nAcqChannels;
    const int64_t now = s.Timers().NowMs();
    // The fraction is carried over: at 25 samples/s a 100 ms tick is worth 2.5 scans, so one tick
    // makes 2 and the next 3.
    m_dOwed += static_cast<double>(s.m_nSpeed) * static_cast<double>(now - m_nLastTickMs) / 1000.0;
    m_nLastTickMs = now;
    // More than a second behind: the rest is lost, and said so.
    const double backlog = static_cast<double>(s.m_nSpeed);
    // At 1000 samples/s with 1500 scans owed, 500 are dropped and 1000 made. An excess below one
    // whole scan stays owed.
    if (m_dOwed > backlog) {
        const int64_t dropped = static_cast<int64_t>(m_dOwed - backlog);
        m_dOwed -= static_cast<double>(dropped);
        if (dropped > 0) {
            s.AddLostSamples(dropped);
            WriteLogF("Demo: %lld scans per channel not made (%lld ms of data), the program was busy\n",
                static_cast<long long>(dropped),
                static_cast<long long>(dropped * 1000 / std::max(1, s.m_nSpeed)));
        }
    }
    const int scans = static_cast<int>(m_dOwed);
    m_dOwed -= scans;
    m_anScratch.resize(static_cast<size_t>(scans) * static_cast<size_t>(n));
    uint16_t* out = m_anScratch.data();
    int made = 0;
    // A stop can end the packet early, so the steps below count with made, not scans.
    for (; made < scans && s.m_bRunning.load(); ++made) {
        CSignalSimulator::Scan(m_nPhase + made, n, out);
        int last = 0;
        for (int c = 0; c < n; ++c)
            last = s.m_apChannel[c]->AppendLive(out[c]);
        out += n;
        block.m_nSamples.fetch_add(1);
        block.m_nStoredScans.store(last);
    }
    m_nPhase += made;
    // Only the scroll position is clipped to the int range; the phase itself runs on in 64 bits.
    s.View().SetScrollPos(static_cast<int>(std::min<int64_t>(m_nPhase, INT32_MAX)));
    if (made > 0 && !s.m_liveBuffer.AppendWords(m_anScratch.data(), static_cast<size_t>(made) * n)) {
        // A full disk ends the recording; what was written is still loaded,
        // and the block counts only the scans that reached the file, so the
        // loader makes up none after them.
        m_bWriteFailed = true;
        // A scan takes 2 * n bytes and a torn one is not counted: with 2 channels, 10 bytes after
        // the header are 2 scans.
        const int64_t written = (s.m_liveBuffer.GetLength() - LiveBufferHeader::kSize) / (2 * n);
        block.m_nSamples.store(static_cast<int>(std::clamp<int64_t>(written, 0, block.m_nSamples.load())));
        s.m_bStopRequest.store(true);
        KxMessage(KxLiveBufferWriteMessage(s.m_liveBuffer.GetLastError()), KxButtons::Ok, KxIcon::Error);
    }
    if (made > 0)
        Transmit(s, made);
    // The scratch array lives only for the tick.
    std::vector<uint16_t>().swap(m_anScratch);
    return made;
}

void CDemoSource::Transmit(CAcquisitionSession& s, int scans)
{
    ILiveShare* share = s.LiveShare();
    if (!share || !share->IsTransmitting())
        return;
    const int n = s.m_nAcqChannels;
    // One scan of values 5 and 7 at speed 100 is sent as "2 100 1 5 7 ".
    std::string text = KxFormat("%d %d %d ", n, s.m_nSpeed, scans);
    for (size_t i = 0; i < static_cast<size_t>(scans) * n; ++i)
        text += KxFormat("%d ", m_anScratch[i]);
    if (!share->SendDatagram(text))
        s.ReportSendFailure();
}

int CDemoSource::BeginStop(CAcquisitionSession& s)
{
    // Stopped first, so that no tick adds scans during the pause.
    s.Timers().KillTimer(CAcquisitionSession::kDemoTimer);
    return kStopPauseMs;
}

void CDemoSource::LoadRecording(CAcquisitionSession& s)
{
    s.m_liveBuffer.Close();
    if (s.m_pBlock)
        s.m_pBlock->LoadLiveBuffer(1);
}
