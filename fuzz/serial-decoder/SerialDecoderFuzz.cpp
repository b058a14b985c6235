// The live decoder takes whatever bytes a unit (or a broken cable) sends.
// Input: channels, averaging, packet size, then the byte stream.

#include "acquisition/CSerialDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int channels = data[0] % 16 + 1;
    const int average = data[1] % 8 + 1;
    const size_t packet = data[2] % 64 + 1;
    const int zero[8] = {7, -3, 0, 2, 4095, -4095, 1, 1};
    CSerialDecoder d;
    d.Reset(channels, average, zero);
    std::vector<uint16_t> out;
    for (size_t i = 3; i < size; i += packet) {
        int n = static_cast<int>(size - i < packet ? size - i : packet);
        size_t before = out.size();
        int max = d.MaxScans(n);
        int added = d.Decode(data + i, n, out);
        if (added > max || out.size() != before + static_cast<size_t>(added) * channels)
            std::abort();
    }
    if (d.SkippedBytes() > static_cast<long long>(size))
        std::abort();
    return 0;
}
