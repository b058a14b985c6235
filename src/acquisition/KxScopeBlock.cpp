#include "acquisition/KxScopeBlock.h"

#include "acquisition/CAcquisitionSession.h"

#include "base/KxCLocale.h"
#include "base/KxLog.h"
#include "model/CBlock.h"
#include "model/CKymaDoc.h"

#include <algorithm>
#include <cmath>

std::string KxSweepName(int blockIndex)
{
    return KxFormat("Sweep %d", blockIndex + 1);
}

int KxStimulusSample(int speed, float delayMs)
{
    const double s = std::trunc(static_cast<double>(speed) * static_cast<double>(delayMs) * 0.001);
    return static_cast<int>(std::clamp(s, 0.0, 2147483647.0));
}

bool KxFinishSweepBlock(CKymaDoc& doc, int blockIndex, const KxScopeSweep* sweep)
{
    if (blockIndex < 0 || blockIndex >= doc.GetBlockCount())
        return false;
    CBlock& block = doc.m_blocks[static_cast<size_t>(blockIndex)];
    static const std::vector<uint16_t> none;
    const bool have = sweep && sweep->m_nScans > 0 && sweep->m_nChannels > 0;
    const int record[3] = {have ? sweep->m_nChannels : block.GetDisplayChannels(),
        have ? sweep->m_nRate : block.GetRate(), have ? sweep->m_nScans : 0};
    block.LoadSweep(have ? sweep->m_words : none, record, have && sweep->m_bMarker);
    if (!have) {
        WriteLogLine("Scope session stopped before a sweep was finished: the block is empty\n");
        return false;
    }
    const int rate = std::max(1, block.GetRate());
    const double start = block.GetStartTime();
    const int scans = block.m_nSamples.load();
    if (doc.m_stim.m_nMode != StimSettings::Off) {
        const int s = KxStimulusSample(rate, doc.m_stim.m_fStartDelay);
        doc.m_comments.emplace_back("Stimulator", blockIndex, s, start + static_cast<double>(s) / rate);
    }
    block.m_strTitle = KxSweepName(blockIndex);
    // The middle of the sweep: the scope view and the marks editor know the
    // sweep's name by this mark.
    const int middle = scans / 2;
    doc.m_comments.emplace_back(
        block.m_strTitle, blockIndex, middle, start + static_cast<double>(middle) / rate);
    return true;
}

int KxUsbSweepWords(const uint16_t* words, int64_t scansIn, int wordsPerScan, int average,
    const std::vector<int>& enabled, bool marker, KxScopeSweep& sweep)
{
    const int m = std::max(1, average);
    const int channels = sweep.m_nChannels;
    const int perOut = channels + (marker ? 1 : 0);
    const int n = static_cast<int>(enabled.size());
    if (channels <= 0 || wordsPerScan < n + (marker ? 1 : 0))
        return 0;
    const int64_t room = static_cast<int64_t>(sweep.m_words.size()) / perOut - sweep.m_nScans;
    const int64_t out = std::clamp<int64_t>(scansIn / m, 0, std::max<int64_t>(0, room));
    uint16_t* dst = sweep.m_words.data() + static_cast<int64_t>(sweep.m_nScans) * perOut;
    for (int64_t j = 0; j < out; ++j, dst += perOut) {
        const uint16_t* group = words + j * m * wordsPerScan;
        std::fill(dst, dst + channels, uint16_t(0));
        for (int k = 0; k < n; ++k) {
            const int c = enabled[static_cast<size_t>(k)];
            if (c < 0 || c >= channels)
                continue;
            uint32_t sum = 0;
            for (int g = 0; g < m; ++g)
                sum += group[g * wordsPerScan + k];
            dst[c] = static_cast<uint16_t>(sum / static_cast<uint32_t>(m));
        }
        if (marker)
            dst[channels] = group[(m - 1) * wordsPerScan + n];
    }
    sweep.m_bMarker = marker;
    sweep.m_nScans += static_cast<int>(out);
    return static_cast<int>(out);
}

void KxShowNewSweep(CSweepMailbox& sweeps, CAcquisitionSession& s)
{
    if (s.m_bScopeMode && s.m_pBlock && sweeps.Take())
        s.View().ShowSweep(sweeps.Front(), *s.m_pBlock);
}

void KxEndScopeSweeps(CSweepMailbox& sweeps, CAcquisitionSession& s)
{
    // The kept sweep is shown even when it came after the last read-out.
    if (sweeps.Take() && s.m_pBlock)
        s.View().ShowSweep(sweeps.Front(), *s.m_pBlock);
    const bool any = sweeps.Published() > 0;
    if (s.m_pBlock) {
        const int index = static_cast<int>(s.m_pBlock - s.Document().m_blocks.data());
        KxFinishSweepBlock(s.Document(), index, any ? &sweeps.Front() : nullptr);
    }
    sweeps.Release();
    s.View().SetCommentText("");
    s.View().ShowMarkButton(true);
}
