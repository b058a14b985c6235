/*
 * Records from an IDaqCard for the acquisition session. Start sets the card going, works out
 * m_scale and creates the live buffer before it launches the worker, so the scale and the
 * averaging factor are fixed while RunWorker reads them. RunWorker takes whole averaging groups,
 * scales the codes once, and sends the same words unaveraged to the live buffer and averaged to
 * the channel rings. When it has to end by itself it raises m_bStopRequest, and LoadRecording
 * takes the card down after the thread has left. Discovery uses the same ScaleFor, so the template
 * block's calibration matches the words recorded.
 */
#include "acquisition/CCardSource.h"

#include "acquisition/CAcquisitionSession.h"
#include "acquisition/KxSerialUnit.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"
#include "model/CBlock.h"
#include "model/CChannel.h"
#include "model/CKymaDoc.h"

#include <algorithm>
#include <cmath>

CCardSource::CCardSource(IDaqCard& card)
    : m_card(card)
{
}

CCardSource::~CCardSource() = default;

int CCardSource::AveragingFor(int speed)
{
    if (speed >= 500)
        return 1;
    if (speed >= 50)
        return 4;
    // Slow speeds are read at close to 200 scans/s: speed 30 gives 200 / 30 = 6, so 180 scans/s.
    // The inner max keeps a speed of 0 from dividing by zero.
    return std::max(1, 200 / std::max(1, speed));
}

CCardSource::CodeScale CCardSource::ScaleFor(const IDaqCard& card)
{
    CodeScale scale;
    const double slope = card.VoltsPerCode(0), lower = card.LowerLimit(0);
    const bool unipolar = lower == 0.0 && slope > 0.0;
    const unsigned top = card.MaxCode(0);
    // Channel 0 stands for all channels. A unipolar 0..10 V card with top code 65535 needs an
    // offset of 32768 at shift 0 and 16384 at shift 1, both too high; at shift 2 it is 8192, and
    // 16383 + 8192 = 24575 fits. A bipolar 16-bit card stops at shift 1, a 12-bit one at 0.
    for (;;) {
        scale.m_dVoltsPerCode = slope * static_cast<double>(1u << scale.m_nShift);
        scale.m_nOffset = unipolar ? static_cast<int>(5.0 / scale.m_dVoltsPerCode) : 0;
        if (static_cast<int64_t>(top >> scale.m_nShift) + scale.m_nOffset <= 32767 || scale.m_nShift >= 15)
            break;
        ++scale.m_nShift;
    }
    // Unipolar cards are shown on the bipolar scale: their codes are raised
    // by 5 V at recording, so the offset is -5 V.
    scale.m_dVoltsOffset = unipolar ? -5.0 : lower;
    return scale;
}

bool CCardSource::PreStartCheck(CAcquisitionSession& s)
{
    if (!m_card.IsOpen() && !m_card.Open(s.m_nNiDevice)) {
        KxMessage("NICARD not found");
        return false;
    }
    return true;
}

bool CCardSource::Start(CAcquisitionSession& s)
{
    const int m = AveragingFor(s.m_nSpeed);
    s.m_nAverage = m;
    m_card.Reset();
    // The card runs at the raw rate: 200 samples/s averaged by 4 asks for 800 scans/s, while the
    // header keeps 200 and 4 apart.
    if (!m_card.Configure(s.m_nAcqChannels, static_cast<double>(s.m_nSpeed) * m) || !m_card.Start()) {
        KxMessage("NICARD not found");
        return false;
    }
    m_scale = ScaleFor(m_card);
    LiveBufferHeader header;
    header.m_nFormat = LiveBufferHeader::kFormatCard;
    header.m_nChannels = s.m_nAcqChannels;
    header.m_nSpeed = s.m_nSpeed;
    header.m_nAveraging = m;
    // The card is already scanning here, so a failure has to stop it again before returning.
    if (!s.m_liveBuffer.Create(header)) {
        m_card.Stop();
        m_card.Reset();
        KxMessage(KxFormat(" Error creating the live buffer file %s\n The recording cannot start",
                      KxLiveBufferPath().c_str()),
            KxButtons::Ok, KxIcon::Error);
        return false;
    }
    s.StartAcquisitionThread();
    s.StartLiveDisplay();
    // The output is loaded now and only started when the stimulator fires;
    // a program the card cannot play is said, and the recording goes on.
    kx::KxCardOutput program;
    std::string why;
    // If either call fails, its reason in why is shown below; an empty why means there is nothing
    // to tell the user.
    if (kx::BuildCardOutput(s.Document().m_stim, program, why) && m_card.PrepareOutput(program, why))
        m_stimulator.Start(s, s.Document().m_stim, [this](int) {
            if (!m_card.StartOutput())
                WriteLogLine("NI card: the stimulator output did not start\n");
        });
    else if (!why.empty())
        KxMessage(why, KxButtons::Ok, KxIcon::Warning);
    return true;
}

void CCardSource::RunWorker(CAcquisitionSession& s)
{
    CBlock& block = *s.m_pBlock;
    block.m_nDrawnScans.store(0);
    const int n = s.m_nAcqChannels;
    const int m = s.m_nAverage;
    while (s.m_bRunning.load()) {
        int64_t waiting = m_card.WaitingScans();
        // Only whole groups are read: with 11 scans waiting and m = 4, 8 are taken and 3 stay in
        // the card's buffer for the next pass. A negative count reports a failed card.
        if (waiting < 0 || (waiting >= m && !m_card.Read(waiting / m * m, m_codes))) {
            s.m_bStopRequest.store(true);
            KxNotify(" Error reading the NI card: the recording stops; what was recorded is kept");
            return;
        }
        int64_t groups = waiting / m;
        // Cuts the last batch to the points limit: with a limit of 1000 and 998 stored, 5 groups
        // become 2, and the rest of what was read is dropped.
        if (s.m_nPointsLimit > 0)
            groups = std::min<int64_t>(groups, std::max(0, s.m_nPointsLimit - block.m_nSamples.load()));
        if (groups > 0) {
            const size_t words = static_cast<size_t>(groups * m * n);
            m_words.resize(words);
            // Kept within the loader's signed words (see ScaleFor); the
            // clamp only guards a card that gives more than it said.
            const int shift = m_scale.m_nShift, offset = m_scale.m_nOffset;
            for (size_t i = 0; i < words; ++i)
                m_words[i] = static_cast<uint16_t>(std::min(32767, (m_codes[i] >> shift) + offset));
            if (!s.m_liveBuffer.AppendWords(m_words.data(), words)) {
                s.m_bStopRequest.store(true);
                KxNotify(" Error : RecordOstrandData:  Read Data", KxIcon::Error);
                return;
            }
            const uint16_t* w = m_words.data();
            int last = 0;
            for (int64_t g = 0; g < groups; ++g) {
                // The words arrive highest channel first, as Configure ordered them, so both loops
                // run c downwards; changing one side alone would swap the channels.
                int64_t sum[16] = {};
                for (int k = 0; k < m; ++k)
                    for (int c = n - 1; c >= 0; --c)
                        sum[c] += static_cast<int16_t>(*w++);
                for (int c = n - 1; c >= 0; --c)
                    last = s.m_apChannel[c]->AppendLive(static_cast<uint16_t>(sum[c] / m));
            }
            // Counted once per batch, after every channel has its values, so the count never runs
            // ahead of the rings.
            block.m_nSamples.fetch_add(static_cast<int>(groups));
            block.m_nStoredScans.store(last);
            if (s.PointsLimitReached()) {
                s.m_bStopRequest.store(true);
                return;
            }
        }
        KxSleepMs(kPollMs);
    }
}

int CCardSource::BeginStop(CAcquisitionSession& /*s*/)
{
    // The session has already cleared m_bRunning, so this pause gives the worker, which polls
    // every 10 ms, time to leave.
    return kStopPauseMs;
}

void CCardSource::LoadRecording(CAcquisitionSession& s)
{
    // The reader has left: only now is the card stopped and reset.
    m_card.Stop();
    m_card.Reset();
    // The starter's callback calls StartOutput, so it is joined before the output is stopped;
    // otherwise it could start the output again afterwards.
    m_stimulator.Join();
    m_card.StopOutput();
    s.m_liveBuffer.Close();
    if (s.m_pBlock)
        s.m_pBlock->LoadLiveBuffer(0);
}

bool KxProbeNIHardware(
    IDaqCard& card, int device, std::string& name, float& voltsPerCount, float& voltsOffset)
{
    WriteLogLine("Entering FindNIHardware\n");
    if (!card.IsOpen() && !card.Open(device))
        return false;
    card.Reset();
    const CCardSource::CodeScale scale = CCardSource::ScaleFor(card);
    voltsPerCount = static_cast<float>(scale.m_dVoltsPerCode);
    voltsOffset = static_cast<float>(scale.m_dVoltsOffset);
    name = card.Name();
    return true;
}

std::string KxFindNIHardware(CKymaDoc& doc, IDaqCard& card)
{
    std::string name;
    float slope = 0.0f, offset = 0.0f;
    const bool found = KxProbeNIHardware(card, doc.m_nNiDevice, name, slope, offset);
    doc.m_nDataSource = found ? 0 : 2;
    doc.m_nDetectedSource = found ? 0 : 2;
    if (!found)
        return "None";
    // Reached only with a card; without one the template block keeps the calibration it had.
    doc.m_templateBlock.SetHardwareCalibration(slope, offset);
    return name;
}
