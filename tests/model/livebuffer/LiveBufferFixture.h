#pragma once
// Live buffer files for the loader tests, built byte by byte (independently
// of the writer) in a temporary program folder.

#include "model/CBlock.h"
#include "model/livebuffer/CLiveBufferFile.h"
#include "base/KxGlobals.h"

#include "KxTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace livetest {

inline void PutLe32(std::string& out, int32_t v)
{
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

inline std::string HeaderBytes(
    int format, int channels, int speed, int averaging, std::vector<int> channelWords = {})
{
    std::string out;
    PutLe32(out, format);
    PutLe32(out, channels);
    PutLe32(out, speed);
    PutLe32(out, averaging);
    channelWords.resize(8, 0);
    for (int w : channelWords)
        PutLe32(out, w);
    return out;
}

inline std::string WordBytes(const std::vector<uint16_t>& words)
{
    std::string out;
    for (uint16_t w : words) {
        out.push_back(static_cast<char>(w & 0xFF));
        out.push_back(static_cast<char>(w >> 8));
    }
    return out;
}

// A serial unit word: channel tag in the top nibble, 12-bit value below.
inline uint16_t Tagged(int channel, int value)
{
    return static_cast<uint16_t>((channel << 12) | (value & 0x0FFF));
}

// A block as the recorders leave it: channels of the default calibration,
// m_nSamples counted and, with live, the live rings of channel 0 and of the
// marker allocated (filling rings is slow under the sanitizers, so only one).
inline void PrepareBlock(CBlock& block, int samples, int channels = 16, bool live = true)
{
    block.Init(channels, 200);
    block.m_nShownChannels = 1;
    if (live)
        block.AllocLive();
    block.m_nSamples.store(samples);
}

inline std::vector<uint16_t> Samples(const CBlock& block, int channel)
{
    return block.GetChannel(channel).m_samples;
}

class LiveBufferTest : public ::testing::Test {
protected:
    void TearDown() override { g_bDebugMode = false; }
    void WriteBuffer(const std::string& bytes) { m_dir.Write("kdq_d_bin.buf", bytes); }
    bool BufferExists() const { return m_dir.Exists("kdq_d_bin.buf"); }
    bool CopyExists() const { return m_dir.Exists("recover.buf"); }
    std::string Copy() const { return m_dir.Read("recover.buf"); }

    CTempProgramDir m_dir;
    CBlock m_block;
};

} // namespace livetest
