/*
 * Reads channel facts from the document, holding each count within the 16 titles the result has.
 */
#include "analysis/KxPreviewSetup.h"

#include "model/CKymaDoc.h"

#include <algorithm>

namespace {
constexpr int kTitles = 16;
}

bool PreviewSourceSupported(int dataSource)
{
    return dataSource == 0 || dataSource == 1 || dataSource == 4;
}

int PreviewChannelCount(const CKymaDoc& doc)
{
    return std::clamp(doc.m_nChannels, 1, kTitles);
}

std::vector<std::string> PreviewChannelTitles(CKymaDoc& doc)
{
    std::vector<std::string> titles(kTitles, "Not Used");
    // An index outside the block list makes the template block supply the titles.
    const bool current = doc.GetCurrentBlockIndex() >= 0 && doc.GetCurrentBlockIndex() < doc.GetBlockCount();
    const CBlock& block = current ? doc.GetCurrentBlock() : doc.m_templateBlock;
    int n = current ? block.m_nShownChannels : kTitles;
    // A channel list shorter than the count leaves the remaining titles at "Not Used".
    n = std::min({n, kTitles, static_cast<int>(block.m_channels.size())});
    for (int k = 0; k < n; ++k)
        titles[static_cast<size_t>(k)] = block.GetChannel(k).GetTitle();
    return titles;
}
