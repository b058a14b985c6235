// Any host on the network can send to the group: the player's reading of a
// datagram must survive every byte string, and whatever it accepts must be
// exactly what the sender's format would have produced.
#include "network/CNetworkShare.h"
#include "network/KxDatagram.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The receive buffer never holds more than its size.
    if (size > kx::kDatagramBufferBytes)
        size = kx::kDatagramBufferBytes;
    const char* text = reinterpret_cast<const char*>(data);
    kx::KxDatagram d;
    const kx::DatagramError e = kx::ParseDatagram(text, size, d);
    long header[3];
    kx::ReadDatagramHeader(text, size, 3, header);
    KxIsOtherTransmitter(text, size);
    if (e != kx::DatagramError::None)
        return 0;
    if (d.m_nChannels < 1 || d.m_nChannels > 16 || d.m_nScans < 1
        || d.m_anSamples.size() != static_cast<size_t>(d.m_nChannels) * d.m_nScans
        || d.m_anSamples.size() > kx::kMaxSamples)
        std::abort();
    // What was accepted, written again, reads back to the same samples.
    std::string again;
    kx::AppendDatagram(again, d.m_nChannels, d.m_nSpeed, d.m_nScans, d.m_anSamples.data());
    again.push_back('\0');
    kx::KxDatagram back;
    if (kx::ParseDatagram(again.data(), again.size(), back) != kx::DatagramError::None
        || back.m_anSamples != d.m_anSamples || back.m_nSpeed != d.m_nSpeed)
        std::abort();
    return 0;
}
