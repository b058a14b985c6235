#include "acquisition/CAcquisitionSession.h"

#include "acquisition/CDemoSource.h"
#include "acquisition/KxSessionMath.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"
#include "model/CBlock.h"
#include "model/CKymaDoc.h"

#include <algorithm>
#include <cstring>

namespace {
// A posted comment: our own literal, a format when it holds a conversion.
std::string KxFormatValue(const char* text, int value)
{
    return std::strchr(text, '%') ? KxFormat(text, value) : std::string(text);
}
} // namespace

const char* KxDataSourceName(int id)
{
    static const char* const names[] = {"NI Card", "Serial", "Demo", "TCPIP player", "Ostrand"};
    return id >= 0 && id < 5 ? names[id] : "?";
}

CAcquisitionSession::CAcquisitionSession(CKymaDoc& doc, ISessionView& view, ISessionTimers& timers)
    : m_doc(doc)
    , m_view(view)
    , m_timers(timers)
    , m_pDemo(std::make_unique<CDemoSource>())
{
    m_apSource[kDemoSource] = m_pDemo.get();
}

CAcquisitionSession::~CAcquisitionSession()
{
    // Only the threads matter here; the view that would show the result is
    // going away. StopNow() is the way to keep a running recording.
    m_bRunning.store(false);
    JoinWorker();
    m_liveBuffer.Close();
}

void CAcquisitionSession::SetSource(int id, IAcquisitionSource* source)
{
    if (id < 0 || id >= kSources)
        return;
    m_apSource[id] = source ? source : (id == kDemoSource ? m_pDemo.get() : nullptr);
}

IAcquisitionSource* CAcquisitionSession::GetSource(int id) const
{
    return id >= 0 && id < kSources ? m_apSource[id] : nullptr;
}

void CAcquisitionSession::OnStop()
{
    WriteLogLine("Entering CKymaView OnStop\n");
    switch (m_state) {
    case State::Idle:
        Start();
        break;
    case State::Running:
        BeginStop();
        break;
    case State::Stopping:
        // The stop is under way; a second press changes nothing.
        break;
    }
}

void CAcquisitionSession::StopOnWorkerRequest()
{
    if (m_state != State::Running)
        return;
    m_bWorkerDone.store(true);
    OnStop();
}

void CAcquisitionSession::Start()
{
    // 1. What the document says at this moment.
    m_bStopRequest.store(false);
    m_nDataSource = m_doc.m_nDataSource;
    m_nNiDevice = m_doc.m_nNiDevice;
    m_nAcqChannels = m_nDisplayChannels = std::clamp(m_doc.m_nChannels, 1, static_cast<int>(kMaxChannels));
    m_nPointsLimit = std::max(0, m_doc.m_nStopAfterPoints);
    m_nStartMode = m_doc.m_nStartMode;
    m_bStartOnTrigger = m_nStartMode == 1;
    m_bScopeMode = g_bScopeMode.load() != 0;
    m_nAverage = 1;

    // 2. The pre-start check.
    IAcquisitionSource* source = GetSource(m_nDataSource);
    if (!source) {
        KxMessage(KxFormat(" Recording from the %s source is not available in this version.\n"
                           " Choose another data source on the Sampling page",
                      KxDataSourceName(m_nDataSource)),
            KxButtons::Ok, KxIcon::Warning);
        return;
    }
    if (g_bScopeMode.load()) {
        if (g_nSoftwareType == 0) {
            KxMessage("ScopeMode only supported with Ostrand hardware");
            return;
        }
        if (!source->SupportsScopeMode()) {
            KxMessage(KxFormat(" Scope mode is not available with the %s source", source->Name()),
                KxButtons::Ok, KxIcon::Warning);
            return;
        }
    }
    if (!source->PreStartCheck(*this))
        return;
    m_nAcqChannels = std::clamp(m_nAcqChannels, 1, static_cast<int>(kMaxChannels));
    if (!AnyChannelRecords() || !DisplayOnlyAccepted() || !MayReplaceLiveBuffer())
        return;
    m_pSource = source;
    m_view.HideDisplayControls();

    // 3. The new block.
    m_doc.m_bRecording = 1;
    m_bRunning.store(true);
    m_state = State::Running;
    int index = m_doc.AddBlock();
    m_pBlock = &m_doc.m_blocks[static_cast<size_t>(index)];
    CBlock& block = *m_pBlock;
    m_nSpeed = std::max(1, block.m_nRate);
    m_nAcqChannels = std::min(m_nAcqChannels, std::max(1, block.GetChannelCount()));
    m_view.ShowLiveCaptions(m_nSpeed, m_nDisplayChannels);
    m_doc.m_display.m_bLive = 1;

    // 4. Scans per read.
    m_nScansPerRead = KxScansPerRead(m_nSpeed, m_nAcqChannels);

    // 5. Live position, rings and graphs.
    m_view.ResetLivePosition();
    block.ResetLive();
    block.m_nStoredScans.store(0);
    block.m_nDrawnScans.store(0);
    block.AllocLive();
    std::fill(std::begin(m_apChannel), std::end(m_apChannel), nullptr);
    for (int i = 0; i < m_nAcqChannels; ++i) {
        m_apChannel[i] = &block.GetChannel(i);
        m_apChannel[i]->AllocLive();
    }
    m_view.ClearGraphs();

    // 6. A scope session shows one sweep per screen.
    if (m_bScopeMode && m_nPointsLimit > 0)
        m_doc.m_fDisplayTime = static_cast<float>(static_cast<double>(m_nPointsLimit) / m_nSpeed);

    // 7. Points per screen.
    KxScreenPoints screen = KxPointsPerScreen(m_nSpeed, m_doc.m_fDisplayTime);
    m_nPointsPerScreen = screen.m_nPoints;
    m_doc.m_fDisplayTime = screen.m_fDisplayTime;
    m_view.ShowDisplayTime(m_doc.m_fDisplayTime);
    m_view.PrepareForPoints(m_nPointsPerScreen);

    // 8. The source.
    m_nLostSamples.store(0);
    m_nSendFailures.store(0);
    m_pPostedButton.store(nullptr);
    m_pPostedComment.store(nullptr);
    m_bDisplayStarted = false;
    if (!source->Start(*this)) {
        AbandonStart();
        return;
    }

    // 9. (A unit armed for its external trigger shows "TRIG" from now on.)
    m_view.SetStartButtonText(source->RunningButtonText(*this));
    m_doc.m_bStopped = 0;
    m_view.FocusCommentEdit();
    m_timers.StartTimer(kStatusTimer, kStatusMs);
    UpdateStatus();
}

// A recording whose channels all lack the data flag would store nothing but
// zeros: it is refused before anything starts.
bool CAcquisitionSession::AnyChannelRecords()
{
    const CBlock& tmpl = m_doc.m_templateBlock;
    const int n = std::min(m_nAcqChannels, static_cast<int>(tmpl.m_channels.size()));
    for (int c = 0; c < n; ++c)
        if (tmpl.GetChannel(c).m_bHasData)
            return true;
    KxMessage(" No channel is set to record, so nothing would be stored.\n"
              " Enable the channels to record in Settings > Preferences, then press START again",
        KxButtons::Ok, KxIcon::Warning);
    return false;
}

// Channels the user sees but that are set to display only are named before
// the recording starts; the answer holds for the same channels until they
// change.
bool CAcquisitionSession::DisplayOnlyAccepted()
{
    // The USB unit's switched-off channels are its own per-channel mode, set
    // on its Channels page, and carry no words at all.
    if (m_nDataSource == 4)
        return true;
    const CBlock& tmpl = m_doc.m_templateBlock;
    const int n = std::min(m_nAcqChannels, static_cast<int>(tmpl.m_channels.size()));
    uint32_t mask = 0;
    std::string names;
    int count = 0;
    for (int c = 0; c < m_nAcqChannels; ++c) {
        if (c < n && tmpl.GetChannel(c).m_bHasData)
            continue;
        mask |= 1u << c;
        int last = c;
        while (last + 1 < m_nAcqChannels && !(last + 1 < n && tmpl.GetChannel(last + 1).m_bHasData))
            ++last;
        names += (names.empty() ? "" : ", ")
            + (last > c ? KxFormat("%d-%d", c + 1, last + 1) : KxFormat("%d", c + 1));
        count += last - c + 1;
        for (int k = c + 1; k <= last; ++k)
            mask |= 1u << k;
        c = last;
    }
    if (mask == 0 || mask == m_nDisplayOnlyAccepted)
        return true;
    const bool yes
        = KxMessage(KxFormat(count == 1
                            ? " Channel %s is shown but set to display only: it will not be recorded.\n"
                              " Record anyway? (No: set it to record in Settings > Preferences)"
                            : " Channels %s are shown but set to display only: they will not be recorded.\n"
                              " Record anyway? (No: set them to record in Settings > Preferences)",
                        names.c_str()),
              KxButtons::YesNo, KxIcon::Question)
        == KxAnswer::Yes;
    if (yes)
        m_nDisplayOnlyAccepted = mask;
    return yes;
}

// A live buffer still on disk holds a recording no backup took (the disk was
// full, say); the new recording would replace it. The backup is tried again
// first; if the file still holds samples, the user decides.
bool CAcquisitionSession::MayReplaceLiveBuffer()
{
    CLiveBufferReader reader;
    if (!reader.Open() || reader.GetLength() <= LiveBufferHeader::kSize)
        return true;
    reader.Close();
    if (m_doc.m_bHoldsLiveBuffer && m_doc.SaveBackup())
        return true;
    reader.Open();
    if (reader.GetLength() <= LiveBufferHeader::kSize)
        return true;
    reader.Close();
    return KxMessage(KxFormat(" The samples of an earlier recording that was not backed up are kept in %s.\n"
                              " A new recording replaces that file: save the earlier recording first\n"
                              " (File > Save As, on another disk if this one is full).\n"
                              " Start a new recording anyway?",
                         KxLiveBufferPath().c_str()),
               KxButtons::YesNo, KxIcon::Warning)
        == KxAnswer::Yes;
}

// The source did not start: back to idle, keeping the empty block as the
// design has it, with the display controls shown again.
void CAcquisitionSession::AbandonStart()
{
    m_bRunning.store(false);
    if (m_bDisplayStarted)
        m_view.EndLiveDisplay();
    else if (m_pBlock)
        m_pBlock->FreeLive(); // nobody reads the rings
    m_doc.m_bRecording = 0;
    m_doc.m_display.m_bLive = 0;
    m_liveBuffer.Close();
    m_state = State::Idle;
    m_pSource = nullptr;
    ReleaseBlock();
    m_view.ShowDisplayControls();
    m_view.SetStartButtonText("START");
    m_view.RefreshDisplay(1);
}

void CAcquisitionSession::StartAcquisitionThread()
{
    JoinWorker();
    m_bThreadEnded.store(false);
    m_worker = std::thread(AcquisitionThread, this);
}

void AcquisitionThread(CAcquisitionSession* s)
{
    s->m_bWorkerDone.store(false);
    if (s->m_pSource)
        s->m_pSource->RunWorker(*s);
    s->m_bWorkerDone.store(true);
    s->m_bThreadEnded.store(true);
}

void CAcquisitionSession::StartLiveDisplay()
{
    if (!m_pBlock)
        return;
    m_bDisplayStarted = true;
    m_view.StartLiveDisplay(*m_pBlock, m_nSpeed, m_nPointsPerScreen);
}

bool CAcquisitionSession::PointsLimitReached() const
{
    return m_nPointsLimit > 0 && m_pBlock && m_pBlock->m_nSamples.load() >= m_nPointsLimit;
}

void CAcquisitionSession::OnTimer(int id)
{
    if (id == kStopTimer) {
        RunStopStep();
        return;
    }
    if (id == kStatusTimer) {
        if (const char* text = m_pPostedButton.exchange(nullptr))
            if (m_state == State::Running)
                m_view.SetStartButtonText(text);
        if (const char* text = m_pPostedComment.exchange(nullptr))
            m_view.SetCommentText(KxFormatValue(text, m_nPostedValue.load()));
        if (m_state == State::Running && m_pSource)
            m_pSource->OnStatusTick(*this);
        UpdateStatus();
        return;
    }
    if (m_state == State::Running && m_pSource)
        m_pSource->OnTimer(*this, id);
}

std::string CAcquisitionSession::StatusText() const
{
    int stored = m_pBlock ? m_pBlock->m_nSamples.load() : m_nFinishedSamples;
    long long lost = static_cast<long long>(m_nLostSamples.load());
    // A scope session counts its sweeps: the block holds only the last.
    if (m_state != State::Idle && m_bScopeMode && m_pSource)
        return KxFormat("Recording sweeps of %d points: %d finished, the last is kept at STOP",
            m_nPointsLimit, m_pSource->SweepsFinished());
    const char* what = m_state == State::Idle ? "Recorded" : "Recording";
    return KxFormat("%s: %d samples stored per channel, %lld samples lost", what, stored, lost);
}

void CAcquisitionSession::UpdateStatus()
{
    m_view.ShowRecordingStatus(StatusText());
}

void CAcquisitionSession::ReportSendFailure()
{
    // One box per session: a network that fails once usually fails for
    // every packet, ten times a second.
    if (m_nSendFailures.fetch_add(1) == 0)
        KxNotify("Send Failed!");
}
