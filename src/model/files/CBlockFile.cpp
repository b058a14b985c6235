#include "model/CBlock.h"

#include "model/files/KxArchive.h"
#include "base/KxCLocale.h"

#include <algorithm>

namespace {
// Smallest channel record: twelve floats, two empty strings and an empty
// sample array, plus the function units from version 6 on.
int64_t MinChannelRecord(int version)
{
    return 12 * 4 + 2 * 1 + 2 + (version >= 6 ? 1 : 0);
}
} // namespace

void CBlock::Serialize(CKxArchive& ar, int version)
{
    if (ar.IsStoring()) {
        ar.PutInt32(m_nDisplayChannels);
        ar.PutInt32(m_nChannels);
        ar.PutInt32(m_nSamples.load());
        ar.PutInt32(m_nRate);
        ar.PutFloat(m_fStartTime);
        ar.PutInt32(static_cast<int32_t>(m_channels.size()));
        ar.PutInt32(m_nShownChannels);
        ar.PutInt32(m_nStoredScans.load());
        ar.PutInt32(m_nDrawnScans.load());
        if (version >= 11) {
            ar.PutFloat(m_fDacOffset);
            ar.PutFloat(m_fDacScale);
        }
        for (CChannel& c : m_channels)
            c.Serialize(ar);
        if (version >= 11)
            ar.PutSamples(m_markerSamples);
        return;
    }
    m_nDisplayChannels = ar.GetInt32();
    m_nChannels = ar.GetInt32();
    m_nSamples.store(ar.GetInt32());
    m_nRate = ar.GetInt32();
    m_fStartTime = ar.GetFloat();
    int64_t at = ar.Position();
    int count = ar.GetInt32();
    m_nShownChannels = ar.GetInt32();
    m_nStoredScans.store(ar.GetInt32());
    m_nDrawnScans.store(ar.GetInt32());
    if (version >= 11) {
        m_fDacOffset = ar.GetFloat();
        m_fDacScale = ar.GetFloat();
    }
    // No writer of ours makes more than 16 channels, and the display and
    // settings records describe only 16: such a block is refused rather than
    // shown in part.
    if (count > kMaxFileChannels)
        throw CKxArchiveException(
            KxFormat("it holds a block of %d channels at byte %lld; at most %d are possible", count,
                static_cast<long long>(at), kMaxFileChannels));
    ar.RequireRecords(count, MinChannelRecord(version), "channels");
    // Built at the size read, so a file of many small blocks costs no more
    // than its channels.
    m_channels.clear();
    m_channels.shrink_to_fit();
    SetChannelArraySize(count);
    for (CChannel& c : m_channels)
        c.Serialize(ar);
    if (version >= 11)
        ar.GetSamples(m_markerSamples);
    else
        m_markerSamples.clear();
    // Callers index channels below m_nChannels without a check.
    m_nChannels = std::clamp(m_nChannels, 0, count);
    m_nDisplayChannels = std::clamp(m_nDisplayChannels, 0, m_nChannels);
    m_nShownChannels = std::clamp(m_nShownChannels, 0, static_cast<int>(kMaxFileChannels));
}
