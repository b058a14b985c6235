/*
 * Turns the document's settings into a scan plan, streams the unit's words into the live buffer
 * file and decodes that file into the block's channels. MakePlan fills m_plan and m_trigger on the
 * UI thread, and Start finishes the remaining setup before it creates the transfer thread. In a
 * stream, UsbDataRead fills m_readBuffer, Store appends it to the file and RunWorker reads it back
 * by file position. Streaming is the shared test that ends the loops of the transfer thread.
 * LoadRecording joins that thread before it touches the buffers or the unit.
 */
#include "acquisition/CUsbSource.h"

#include "acquisition/CAcquisitionSession.h"
#include "acquisition/KxSerialUnit.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxMessenger.h"
#include "model/CBlock.h"
#include "model/CChannel.h"
#include "model/CKymaDoc.h"

#include <algorithm>

namespace {
// Input modes of the first channels of block, as the channel list is made.
std::vector<int> ModesOf(const CBlock& block, int channels)
{
    std::vector<int> modes;
    // The list is shorter than channels when the block has fewer, so callers test its size before
    // they index it.
    for (int c = 0; c < channels && c < block.GetChannelCount(); ++c)
        modes.push_back(block.GetChannel(c).m_bHasData);
    return modes;
}

// Decides whether the plan asks for a marker word: start mode 1 triggers on it, and any stimulator
// mode but Off needs it too.
bool StartFlag(const CKymaDoc& doc, int startMode)
{
    return startMode == 1 || doc.m_stim.m_nMode != StimSettings::Off;
}
} // namespace

CUsbSource::CUsbSource(CUsbUnit& unit)
    : m_unit(unit)
{
}

CUsbSource::~CUsbSource()
{
    // The session stops first (StopNow); this only makes sure no thread outlives us.
    m_bAbort.store(true);
    // Destroying a std::thread that is still joinable ends the program through std::terminate.
    if (m_transfer.joinable())
        m_transfer.join();
}

// Overwrites m_plan, the modes and m_trigger even when it returns false, so they are only to be
// used after a true. With quiet set, the problem is not shown.
bool CUsbSource::MakePlan(CAcquisitionSession& s, int speed, bool quiet)
{
    CKymaDoc& doc = s.Document();
    const CBlock& block = s.m_pBlock ? *s.m_pBlock : doc.m_templateBlock;
    const std::vector<int> modes = ModesOf(block, s.m_nAcqChannels);
    m_nStartMode = s.m_nStartMode;
    m_plan = UsbMakePlan(m_unit.ModelIdentified(), speed, modes, StartFlag(doc, m_nStartMode));
    m_nMode1 = modes.empty() ? 0 : modes[0];
    m_nMode2 = modes.size() > 1 ? modes[1] : 0;
    std::string problem = UsbPlanProblem(m_plan, speed);
    // The trigger: the marker word for the external trigger input, else the
    // trigger channel's word, which must be recorded.
    m_trigger = Trigger();
    m_trigger.m_nPretrigger = std::max(0, doc.m_display.m_nPretriggerPoints);
    const int n = static_cast<int>(m_plan.m_anEnabled.size());
    if (problem.empty() && m_nStartMode == 1) {
        // The marker follows the enabled channels' words, so its position equals their count. The
        // limits below let 0xF000 to 0xFFFF fire.
        m_trigger.m_nWord = n;
        m_trigger.m_nAbove = 0xEFFF;
        m_trigger.m_nUpTo = 0xFFFF;
    } else if (problem.empty() && m_nStartMode > 1) {
        const int t = doc.m_display.m_nTriggerSource;
        // The trigger word is found by place among the enabled channels, not by channel number:
        // with channels 0, 2 and 3 enabled, trigger channel 2 is word 1.
        auto it = std::find(m_plan.m_anEnabled.begin(), m_plan.m_anEnabled.end(), t);
        if (t < 0 || it == m_plan.m_anEnabled.end())
            problem = t < 0 ? std::string(" The start waits for a trigger channel, but none is chosen\n"
                                          " Choose the trigger channel on the Sampling page")
                            : KxFormat(" The trigger channel %d is not recorded\n"
                                       " Switch it on or choose another trigger channel",
                                t + 1);
        else
            m_trigger.m_nWord = static_cast<int>(it - m_plan.m_anEnabled.begin());
        // The lower limit is exclusive and the upper inclusive: with 30000 and 40000, a word of
        // 30001 or 40000 fires and 30000 does not.
        m_trigger.m_nAbove = static_cast<uint32_t>(std::clamp(doc.m_display.m_nTriggerAbove, 0, 65535));
        m_trigger.m_nUpTo = static_cast<uint32_t>(std::clamp(doc.m_display.m_nTriggerBelow, 0, 65535));
    }
    if (problem.empty())
        return true;
    if (!quiet)
        KxMessage(problem, KxButtons::Ok, KxIcon::Warning);
    return false;
}

bool CUsbSource::PreStartCheck(CAcquisitionSession& s)
{
    if (m_unit.IdentifyUsbUnit(g_hardware) < 2) {
        KxMessage("Ostrand USB Device not found");
        if (m_unit.PermissionRefused())
            KxMessage(m_unit.PermissionHint());
        return false;
    }
    return MakePlan(s, std::max(1, s.Document().m_templateBlock.GetRate()), false);
}

bool CUsbSource::Start(CAcquisitionSession& s)
{
    // Assigning a new thread to m_transfer while the old one is joinable would call
    // std::terminate.
    if (m_transfer.joinable())
        m_transfer.join();
    // The plan is made again because the check before used the template block's rate, while the
    // recording runs at the session's speed.
    if (!MakePlan(s, s.m_nSpeed, false))
        return false;
    s.m_nAverage = m_plan.m_nAverage;
    // Must follow MakePlan: PrepareSweeps reads the plan's average and rescales the pretrigger
    // that MakePlan has just set.
    if (s.m_bScopeMode && !PrepareSweeps(s))
        return false;
    if (!m_unit.PrepareStart(m_plan, m_nMode1, m_nMode2)) {
        KxMessage(" Error configuring the Ostrand USB unit\n"
                  " The unit did not take the channels and sampling speed; the recording cannot start",
            KxButtons::Ok, KxIcon::Error);
        return false;
    }
    const int n = static_cast<int>(m_plan.m_anEnabled.size());
    LiveBufferHeader header;
    header.m_nFormat = LiveBufferHeader::kFormatUsb;
    // The unit has eight inputs; the loader reads the count from the low bits.
    header.m_nChannels = std::min(s.m_nAcqChannels, static_cast<int>(kUsbSlots))
        + (m_plan.m_bStartFlag ? LiveBufferHeader::kMarkerFlag : 0);
    header.m_nSpeed = s.m_nSpeed;
    header.m_nAveraging = m_plan.m_nAverage;
    for (int c = 0; c < kUsbSlots && c < s.m_nAcqChannels; ++c)
        header.m_anChannelWords[c] = s.m_pBlock->GetChannel(c).m_bHasData;
    if (!s.m_liveBuffer.Create(header)) {
        KxMessage(KxFormat(" Error creating the live buffer file %s\n The recording cannot start",
                      KxLiveBufferPath().c_str()),
            KxButtons::Ok, KxIcon::Error);
        return false;
    }
    // Live samples go to the enabled channels in order.
    std::fill(std::begin(s.m_apChannel), std::end(s.m_apChannel), nullptr);
    // After the clearing above, slot k belongs to word k of a scan and the slots past n stay null.
    // RunWorker relies on this order.
    for (int k = 0; k < n; ++k)
        s.m_apChannel[k] = &s.m_pBlock->GetChannel(m_plan.m_anEnabled[static_cast<size_t>(k)]);

    const int w = m_plan.m_nWordsPerScan;
    // One buffer serves three kinds of read, so it takes the largest: a stream chunk, the trigger
    // search's 128 scans, or a sweep chunk.
    m_readBuffer.assign(static_cast<size_t>(std::max({m_plan.m_nReadSize, 2 * w * kTriggerScans,
                            s.m_bScopeMode ? static_cast<int>(kSweepChunkBytes) : 0})),
        0);
    if (m_nStartMode != 0)
        m_ring.assign(kRingWords, 0);
    m_nBytes = 0;
    // The limit is in bytes as the unit sends them, before averaging: 2 words per scan, an average
    // of 4 and 1000 points give 2 * 2 * 4 * 1000 = 16000.
    m_nLimitBytes = s.m_nPointsLimit > 0 ? 2LL * w * m_plan.m_nAverage * s.m_nPointsLimit : 0;
    s.m_pBlock->m_nSamples.store(0);
    // A read waits for its chunk and two seconds more before it counts as failed.
    const long long chunkMs = 1000LL * m_plan.m_nReadSize / (2LL * w * std::max(1, m_plan.m_nRate));
    // The chunk's own duration is added because slow rates fill it slowly. For example, 12800
    // bytes of one-word scans at 100000 scans per second last 64 ms.
    m_unit.SetReadTimeoutMs(static_cast<int>(CUsbUnit::kDefaultReadTimeoutMs + chunkMs));

    // A scope session shows whole sweeps, not the stream.
    if (!s.m_bScopeMode) {
        s.StartAcquisitionThread();
        s.StartLiveDisplay();
    } else {
        s.View().ShowMarkButton(false);
        s.View().SetCommentText(" ScopeMode: Press Stop to Save Last Sweep");
    }
    // Both flags are reset before the thread exists. Reset afterwards, they could wipe out the end
    // mark of a thread that finished quickly, and ContinueStop would poll forever.
    m_bAbort.store(false);
    m_bTransferEnded.store(false);
    // The transfer thread programs from its own copy; requests from before
    // this session are not for it.
    m_stimAtStart = s.Document().m_stim;
    s.m_stimReprogram.Clear();
    m_transfer = std::thread([this, &s] { TransferThread(s); });
    return true;
}

// Tested between reads, not during one, so a stop takes effect once the read in progress returns.
bool CUsbSource::Streaming(CAcquisitionSession& s) const
{
    return s.m_bRunning.load() && !s.m_bStopRequest.load() && !m_bAbort.load();
}

void CUsbSource::Reprogram(CAcquisitionSession& s)
{
    StimSettings stim;
    // Take removes the request even when no hook is set, so it is then dropped rather than kept
    // for later.
    if (int request = s.m_stimReprogram.Take(stim))
        if (m_fnReprogram)
            m_fnReprogram(m_unit, request, stim);
}

bool CUsbSource::Store(CAcquisitionSession& s, const uint8_t* bytes, int64_t n)
{
    // Cuts the last chunk so that the file ends exactly at the limit.
    if (m_nLimitBytes > 0)
        n = std::min(n, m_nLimitBytes - m_nBytes);
    if (n > 0 && !s.m_liveBuffer.Append(bytes, static_cast<size_t>(n))) {
        KxMessage(" Error : RecordOstrandData:  Read Data", KxButtons::Ok, KxIcon::Error);
        s.m_bStopRequest.store(true);
        return false;
    }
    m_nBytes += std::max<int64_t>(0, n);
    const int64_t groupBytes = 2LL * m_plan.m_nWordsPerScan * m_plan.m_nAverage;
    // Only whole averaged groups count: at 16 bytes per group, 100 bytes are 6 samples, and the
    // remaining 4 bytes count once their group is complete.
    s.m_pBlock->m_nSamples.store(static_cast<int>(std::min<int64_t>(m_nBytes / groupBytes, INT32_MAX)));
    if (m_nLimitBytes > 0 && m_nBytes >= m_nLimitBytes) {
        s.m_bStopRequest.store(true);
        return false;
    }
    return true;
}

void CUsbSource::TransferThread(CAcquisitionSession& s)
{
    if (m_fnProgramStimulator && m_fnProgramStimulator(m_unit, m_stimAtStart)) {
        // The unit takes the waveform table before the stream starts.
        for (int t = 0; t < kStimulatorPauseMs / 10 && Streaming(s); ++t)
            KxSleepMs(10);
    }
    bool ok = Streaming(s);
    if (ok && !m_unit.UsbVendorCmdWrite(kUsbReqStart, kUsbStartValue, 1)) {
        KxMessage("UsbVendorCmdWrite failed\n", KxButtons::Ok, KxIcon::Error);
        s.m_bStopRequest.store(true);
        ok = false;
    }
    if (ok && s.m_bScopeMode) {
        RunSweeps(s);
        // The sweeps have done all the reading by now, so the trigger wait and the stream loop
        // below are skipped.
        ok = false;
    }
    if (ok && m_nStartMode != 0)
        ok = WaitForTrigger(s, [this, &s](const uint8_t* b, int64_t n) { return Store(s, b, n); });
    if (ok) {
        s.PostCommentText("");
        const int size = m_plan.m_nReadSize;
        while (Streaming(s)) {
            Reprogram(s);
            if (!m_unit.UsbDataRead(m_readBuffer.data(), size)) {
                KxMessage("UsbDataRead failed\n", KxButtons::Ok, KxIcon::Error);
                s.m_bStopRequest.store(true);
                break;
            }
            if (!Store(s, m_readBuffer.data(), size))
                break;
        }
    }
    // The one owner of the unit stops the stream and lets it go.
    m_unit.UsbVendorCmdWrite(kUsbReqStop, kUsbStopValue, 0);
    m_unit.UsbCloseUnit();
    // Set last, after the final use of the unit, so that the UI thread's join returns almost
    // immediately once it sees the flag.
    m_bTransferEnded.store(true);
}

bool CUsbSource::WaitForTrigger(
    CAcquisitionSession& s, const std::function<bool(const uint8_t*, int64_t)>& take)
{
    if (!s.m_bScopeMode)
        s.PostCommentText("Waiting for Trigger");
    const int w = m_plan.m_nWordsPerScan;
    // Reading whole scans keeps total a multiple of w, so word j * w of a chunk is the start of a
    // scan.
    const int chunkWords = kTriggerScans * w;
    int64_t total = 0; // words received
    while (Streaming(s)) {
        if (!m_unit.UsbDataRead(m_readBuffer.data(), 2 * chunkWords)) {
            KxMessage("UsbDataRead failed\n", KxButtons::Ok, KxIcon::Error);
            s.m_bStopRequest.store(true);
            return false;
        }
        const uint8_t* b = m_readBuffer.data();
        for (int i = 0; i < chunkWords; ++i)
            m_ring[static_cast<size_t>((total + i) % kRingWords)]
                = static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
        const int64_t received = total + chunkWords;
        for (int j = 0; j < kTriggerScans; ++j) {
            const uint32_t word
                = m_ring[static_cast<size_t>((total + j * w + m_trigger.m_nWord) % kRingWords)];
            // This tests the level, not a crossing: a signal already inside the window fires on
            // the first scan.
            if (word <= m_trigger.m_nAbove || word > m_trigger.m_nUpTo)
                continue;
            // Fired: from pretrigger scans before, but never before the first
            // word received nor before the oldest scan the ring still holds.
            const int64_t scan = total / w + j;
            // Rounds up to a whole scan. With w = 3 and 131328 words received, the ring starts at
            // word 256; scan 85 starts at the overwritten word 255, so the oldest whole one is
            // scan 86.
            const int64_t oldest = (std::max<int64_t>(0, received - kRingWords) + w - 1) / w;
            const int64_t first = std::max({scan - m_trigger.m_nPretrigger, oldest, int64_t(0)});
            std::vector<uint8_t> out;
            out.reserve(static_cast<size_t>(2 * (received - first * w)));
            // Everything up to the newest word is handed over, including scans after the trigger,
            // so the next read continues without a gap.
            for (int64_t k = first * w; k < received; ++k) {
                const uint16_t v = m_ring[static_cast<size_t>(k % kRingWords)];
                out.push_back(static_cast<uint8_t>(v & 0xFF));
                out.push_back(static_cast<uint8_t>(v >> 8));
            }
            return take(out.data(), static_cast<int64_t>(out.size()));
        }
        total = received;
    }
    return false;
}

void CUsbSource::RunWorker(CAcquisitionSession& s)
{
    CBlock& block = *s.m_pBlock;
    const int w = m_plan.m_nWordsPerScan;
    const int m = m_plan.m_nAverage;
    const int n = static_cast<int>(m_plan.m_anEnabled.size());
    CLiveBufferReader reader;
    if (w <= 0 || !reader.Open())
        return;
    const int64_t group = 2LL * w * m;
    // The largest whole number of groups within 128 KiB, but at least one: groups of 24 bytes give
    // 5461 * 24 = 131064.
    const int64_t most = std::max<int64_t>(group, (int64_t(1) << 17) / group * group);
    std::vector<uint16_t> words(static_cast<size_t>(most / 2));
    int64_t pos = LiveBufferHeader::kSize;
    while (s.m_bRunning.load()) {
        // Rounding down leaves an incomplete group in the file for a later pass, since pos
        // advances only by what was decoded.
        int64_t take = std::min(s.m_liveBuffer.GetLength() - pos, most) / group * group;
        if (take > 0)
            take = static_cast<int64_t>(reader.ReadWordsAt(pos, words.data(), static_cast<size_t>(take / 2)))
                * 2 / group * group;
        if (take <= 0) {
            // Nothing new: wait for the transfer thread's next chunk.
            KxSleepMs(kDecoderPollMs);
            continue;
        }
        const int64_t scans = take / group;
        for (int64_t o = 0; o < scans; ++o) {
            const uint16_t* first = words.data() + o * m * w;
            for (int k = 0; k < n; ++k) {
                uint32_t sum = 0;
                for (int j = 0; j < m; ++j)
                    sum += first[j * w + k];
                // The average drops its fraction: 10 and 11 become 10.
                s.m_apChannel[k]->AppendLive(static_cast<uint16_t>(sum / static_cast<uint32_t>(m)));
            }
            // The marker of the group's last scan, as the loader keeps it.
            if (m_plan.m_bStartFlag)
                block.AppendLiveMarker(first[(m - 1) * w + n]);
        }
        // Raised after the samples are appended, so the count does not run ahead of the data.
        block.m_nStoredScans.fetch_add(static_cast<int>(scans));
        pos += take;
    }
}

int CUsbSource::BeginStop(CAcquisitionSession& s)
{
    if (s.m_bScopeMode)
        s.View().SetCommentText("Finishing Up");
    // The transfer thread sees m_bRunning drop after its current chunk.
    return 0;
}

int CUsbSource::ContinueStop(CAcquisitionSession& /*s*/, int /*step*/)
{
    // Returns a poll delay instead of blocking, which keeps the UI thread free while the last read
    // finishes.
    if (!m_bTransferEnded.load())
        return CAcquisitionSession::kStopPollMs;
    if (m_transfer.joinable())
        m_transfer.join();
    return kStopDone;
}

void CUsbSource::LoadRecording(CAcquisitionSession& s)
{
    if (m_transfer.joinable())
        m_transfer.join();
    // The file is closed only after the join, when Store can no longer append to it, and before
    // the block loads it.
    s.m_liveBuffer.Close();
    if (s.m_bScopeMode)
        FinishSweeps(s);
    else if (s.m_pBlock)
        s.m_pBlock->LoadUsbBuffer();
    m_readBuffer.clear();
    m_readBuffer.shrink_to_fit();
    m_ring.clear();
    m_ring.shrink_to_fit();
    // Ready for the next start: gains and configuration sent again.
    m_unit.PrepareStart(m_plan, m_nMode1, m_nMode2);
}
