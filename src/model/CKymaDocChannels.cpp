// The document's per-channel function settings: the function code with its
// units, and the channel copies a calibration change is made on.
#include "model/CKymaDoc.h"

namespace {
// Rejects negative indexes as well, so callers can pass any k before using GetChannel.
bool HasChannel(const CBlock& block, int k)
{
    return k >= 0 && k < static_cast<int>(block.m_channels.size());
}
} // namespace

// Codes 4 to 6 and 10 to 12 build on the channel above when there is one, otherwise on own; code
// 12 over "mV" gives "mV/s". A code with no case, such as 7, gives "Volts".
std::string CKymaDoc::FunctionUnits(int code, const std::string& own, const std::string* above)
{
    const std::string& source = above ? *above : own;
    switch (code) {
    case 0:
        return own;
    case 1:
        return "bpm";
    case 2:
        return "Hz";
    case 3:
        return "sec";
    case 4:
    case 5:
    case 6:
        return source;
    case 10:
    case 11:
        return source + ".s";
    case 12:
        return source + "/s";
    case 16:
        return "liters";
    default:
        return "Volts";
    }
}

std::vector<CChannel*> CKymaDoc::ChannelCopies(int k)
{
    std::vector<CChannel*> copies;
    // The index test matters: without a current block GetCurrentBlock returns the template, which
    // would then be listed twice.
    if (!m_blocks.empty() && m_nCurrentBlock >= 0 && HasChannel(GetCurrentBlock(), k))
        copies.push_back(&GetCurrentBlock().GetChannel(k));
    if (HasChannel(m_templateBlock, k))
        copies.push_back(&m_templateBlock.GetChannel(k));
    return copies;
}

CChannel* CKymaDoc::ShownChannel(int k)
{
    CBlock& block = GetCurrentBlock();
    return HasChannel(block, k) ? &block.GetChannel(k) : nullptr;
}

void CKymaDoc::SetFunction(int channel, int code)
{
    if (channel < 0 || channel >= DisplaySettings::kChannels || code < 0)
        return;
    std::vector<CChannel*> copies = ChannelCopies(channel);
    // Compared before the new code is stored below. Choosing the same code again keeps the scaling
    // and only refreshes the units.
    if (code != m_display.m_anFunction[channel])
        for (CChannel* c : copies) {
            c->SetFunctionScaling(1.0f, 0.0f);
            c->SetFunctionUnits("Volts");
        }
    m_display.m_anFunction[channel] = code;

    // The units come from the block the strip shows.
    CBlock& shown = GetCurrentBlock();
    // Channels the block does not hold leave these strings empty.
    std::string own, above;
    if (HasChannel(shown, channel))
        own = shown.GetChannel(channel).GetUnits();
    const bool hasAbove = channel > 0 && HasChannel(shown, channel - 1);
    if (hasAbove)
        above = shown.GetChannel(channel - 1).GetUnits();
    const std::string units = FunctionUnits(code, own, hasAbove ? &above : nullptr);
    // Replaces the "Volts" set by the reset, while scale 1 and offset 0 stay.
    for (CChannel* c : copies)
        c->SetFunctionUnits(units);
    m_bViewChanged = 1;
}
