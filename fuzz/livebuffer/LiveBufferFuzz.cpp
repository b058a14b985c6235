// Live buffer files of any content through every loader and the recovery.
// Input: byte 0 picks the loader, bytes 1-2 the block's sample count (what a
// recorder would have counted), the rest is the file. The loaders must return
// with every channel in use holding exactly m_nSamples samples, the file
// still on disk (it goes only once the block is written), and no read
// outside the data (the sanitizers watch).

#include "model/CBlock.h"
#include "model/CKymaDoc.h"
#include "model/livebuffer/CLiveBufferFile.h"
#include "base/KxGlobals.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A temporary program folder for the whole run, removed at exit (held on
// the heap so it outlives the exit handler).
const std::string& ProgramDir()
{
    static const std::string* dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kymodex-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ProgramDir(), ec);
        });
        return new std::string(pattern);
    }();
    return *dir;
}

void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

void CheckFinished(const CBlock& block)
{
    const int samples = block.m_nSamples.load();
    Check(samples >= 0);
    for (int c = 0; c < block.GetDisplayChannels(); ++c)
        Check(block.GetChannel(c).GetSampleCount() == samples);
    Check(block.m_markerSamples.empty() || static_cast<int>(block.m_markerSamples.size()) == samples);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    g_strProgramDir = ProgramDir();
    const int selector = data[0] % 6;
    const int requested = data[1] | data[2] << 8;
    const uint8_t* file = data + 3;
    const size_t length = size - 3;
    {
        FILE* f = std::fopen(KxLiveBufferPath().c_str(), "wb");
        if (!f)
            return 0;
        std::fwrite(file, 1, length, f);
        std::fclose(f);
    }

    if (selector == 5) {
        CKymaDoc doc;
        doc.m_templateBlock.Init(16, 200);
        doc.RecoverLiveBuffer((static_cast<long long>(length) - 22) / 2 - 800);
        Check(doc.GetBlockCount() == 1);
        CheckFinished(doc.GetCurrentBlock());
        Check(::access(KxLiveBufferPath().c_str(), F_OK) == 0 && doc.m_bHoldsLiveBuffer);
    } else if (selector == 4) {
        CBlock block;
        std::vector<uint16_t> words(length / 2);
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = static_cast<uint16_t>(file[2 * i] | file[2 * i + 1] << 8);
        const int record[3] = {length > 0 ? file[0] - 100 : 0, requested - 1000, requested};
        block.LoadSweep(words, record, requested & 1);
        CheckFinished(block);
    } else {
        CBlock block;
        block.m_nSamples.store(requested);
        switch (selector) {
        case 0:
            block.LoadLiveBuffer(0);
            break;
        case 1:
            block.LoadLiveBuffer(1);
            break;
        case 2:
            block.LoadSerialBuffer();
            break;
        default:
            block.LoadUsbBuffer();
            break;
        }
        CheckFinished(block);
        Check(::access(KxLiveBufferPath().c_str(), F_OK) == 0);
        // The USB loader sizes the block to what the file held.
        if (selector == 3)
            Check(static_cast<size_t>(block.m_nSamples.load()) <= length / 2);
    }
    ::unlink(KxLiveBufferPath().c_str());
    ::unlink(KxRecoverCopyPath().c_str());
    return 0;
}
