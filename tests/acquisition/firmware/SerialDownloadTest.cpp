/*
 * Tests the firmware download of CSerialLoader from two sides. With an emulated unit behind a
 * CSerialPort, the whole exchange runs and the unit's memory is compared with the image. With
 * CFakeLoaderPort, scripted answers bring about each failure, and the bytes sent show how far the
 * loader got. The loader's progress callback is also used to step in during a download, to cancel
 * it or to change the answer.
 */
#include "KxSerialTestSupport.h"
#include "acquisition/CSerialLoader.h"
#include "acquisition/CSerialPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

// Five records at 0x0000, 0x0010, ... and one at 0x0200, as a HEX file.
const char* kImage = ":10000000020030FFFFFFFFFFFFFFFFFFFFFFFFFFCB\n"
                     ":0300300002337A1E\n"
                     ":0400400001020304B2\n"
                     ":02020000AB123F\n"
                     ":00000001FF\n";

KxFirmwareImage Image()
{
    KxFirmwareImage image;
    std::string why;
    EXPECT_TRUE(ReadFirmwareHex(kImage, image, why)) << why;
    return image;
}

// Spreads the data records into one entry per byte, 16 + 3 + 4 + 2 = 25 here. Addresses no record
// covers have no entry, so the comparison also fails if the unit was written outside the image.
std::map<uint32_t, uint8_t> ImageMemory(const KxFirmwareImage& image)
{
    std::map<uint32_t, uint8_t> memory;
    for (const KxHexRecord& r : image.m_records)
        for (size_t i = 0; i < r.m_data.size(); ++i)
            memory[r.m_nAddress + static_cast<uint32_t>(i)] = r.m_data[i];
    return memory;
}

// A loader that answers its reset and then each packet with a scripted byte
// (0x15 refuses); records every byte sent.
class CFakeLoaderPort : public ISerialPort {
public:
    using ISerialPort::Open;
    bool Open(int, int) override { return m_bOpen = true; }
    bool Close() override
    {
        m_bOpen = false;
        return true;
    }
    bool IsOpen() const override { return m_bOpen; }
    bool WriteByte(uint8_t byte) override
    {
        m_sent.push_back(byte);
        // The reset must be tested before the packet rule: its third byte is 0x00, so its four
        // bytes would also count as a complete empty packet and be answered with m_answer.
        if (m_sent.size() >= 4 && Bytes(m_sent.end() - 4, m_sent.end()) == Bytes {'!', 'Z', 0x00, 0xA6}) {
            m_rx.insert(m_rx.end(), m_strReset.begin(), m_strReset.end());
            m_nPacketBytes = 0;
        } else if (++m_nPacketBytes >= 3
            && m_sent[m_sent.size() - m_nPacketBytes + 2] + 4 == m_nPacketBytes) {
            m_rx.push_back(m_answer);
            m_nPacketBytes = 0;
        }
        return true;
    }
    // Hands over what is queued and does not wait; 0 means that no answer is there.
    int Read(uint8_t* buffer, int n) override
    {
        int i = 0;
        for (; i < n && !m_rx.empty(); ++i) {
            buffer[i] = m_rx.front();
            m_rx.pop_front();
        }
        return i;
    }
    int BytesInQueue() override { return static_cast<int>(m_rx.size()); }
    int BytesOutQueue() override { return 0; }
    void PurgeRx() override { m_rx.clear(); }
    void PurgeTx() override { }

    // Tests set the reset answer and the packet answer before the download. An empty reset string
    // plays a unit that stays silent.
    std::string m_strReset = "ADI-Loader:203";
    uint8_t m_answer = 0x06;
    Bytes m_sent;

private:
    bool m_bOpen = false;
    std::deque<uint8_t> m_rx;
    int m_nPacketBytes = 0;
};
} // namespace

TEST(FirmwareSerial, BothLoaderRevisionsProgramTheImageIntoTheEmulatedUnit)
{
    // Each revision gets its own ports and unit, so memory and packet count start afresh. The unit
    // belongs to ports, which is declared before the port and so outlives it.
    for (int revision : {1, 2}) {
        CEmulatedPorts ports;
        SerialEmulatorConfig config;
        config.m_nLoaderRevision = revision;
        CSerialEmulator& unit = ports.StartUnit(1, config);
        CSerialPort port;
        ASSERT_TRUE(port.Open(1, CSerialLoader::kLoaderBaud));
        CSerialLoader loader(port);
        std::vector<int> positions;
        loader.m_fnProgress = [&](int position, const std::string&) { positions.push_back(position); };
        std::atomic<bool> cancel {false};
        const KxFirmwareImage image = Image();
        EXPECT_EQ(loader.Download(&image, cancel), KxLoaderResult::Ok) << "revision " << revision;
        EXPECT_EQ(loader.Revision(), revision);
        EXPECT_EQ(unit.LoaderMemory(), ImageMemory(image)) << "revision " << revision;
        // Revision 1 takes the four data lines and the end record, revision 2
        // the erase and the four data records.
        EXPECT_EQ(unit.LoaderPackets(), 5) << "revision " << revision;
        EXPECT_EQ(unit.IdentityBytes()[1], 0xFF) << "the download cleared the identity";
        ASSERT_FALSE(positions.empty());
        // Progress ends at 150 and may repeat a position but not go back.
        EXPECT_EQ(positions.back(), 150);
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
        if (revision == 2) {
            EXPECT_EQ(loader.MinorVersion(), 3);
        }
    }
}

TEST(FirmwareSerial, CancelStopsBetweenPackets)
{
    CEmulatedPorts ports;
    CSerialEmulator& unit = ports.StartUnit(1);
    CSerialPort port;
    ASSERT_TRUE(port.Open(1, CSerialLoader::kLoaderBaud));
    CSerialLoader loader(port);
    std::atomic<bool> cancel {false};
    // The user cancels as the second record is acknowledged.
    loader.m_fnProgress = [&](int position, const std::string&) {
        // Progress runs to 150, so two of the four records bring it to 75. The first record stays
        // below that and leaves the flag false.
        if (position > 0 && position < 150)
            cancel = position >= 75;
    };
    const KxFirmwareImage image = Image();
    // The expected result is Cancelled, so starting from Ok keeps an unset result from passing.
    // The join makes the worker's write visible before the value is read.
    KxLoaderResult result = KxLoaderResult::Ok;
    std::thread worker([&] { result = loader.Download(&image, cancel); });
    worker.join();
    EXPECT_EQ(result, KxLoaderResult::Cancelled);
    EXPECT_EQ(unit.LoaderPackets(), 3) << "the erase and two records";
    EXPECT_NE(LoaderResultText(result).find("cancelled"), std::string::npos);
}

TEST(FirmwareSerial, FailuresEndWithTheirMessages)
{
    const KxFirmwareImage image = Image();
    const struct {
        const char* what;
        std::string reset;
        uint8_t answer;
        bool withImage;
        KxLoaderResult result;
        const char* text;
    } cases[] = {
        {"erase refused", "ADI-Loader:203", 0x15, true, KxLoaderResult::EraseFailed,
            "Error: Failed to erase"},
        {"unknown revision", "ADI-Loader:303", 0x06, true, KxLoaderResult::Incompatible,
            "Error: This version of DOWNLOAD.EXE is not compatible with this target\n"},
        {"no reset answer", "", 0x06, true, KxLoaderResult::ResetFailed, "Failed to Reset : err_count <= 0 "},
        {"wrong reset answer", "XYZ-Loader:203", 0x06, true, KxLoaderResult::ResetFailed,
            "Failed to Reset \n"},
        {"no file", "ADu-Loader\r\n", 0x06, false, KxLoaderResult::NoFile, "Error: File not found\n"},
    };
    for (const auto& c : cases) {
        CFakeLoaderPort port;
        port.m_strReset = c.reset;
        port.m_answer = c.answer;
        port.Open();
        CSerialLoader loader(port);
        // Without the pause between bytes the cases run at full speed.
        loader.m_nByteGapMs = 0;
        std::atomic<bool> cancel {false};
        const KxLoaderResult result = loader.Download(c.withImage ? &image : nullptr, cancel);
        EXPECT_EQ(result, c.result) << c.what;
        // The message only has to begin with the expected text. ResetTimedOut tells the two
        // ResetFailed cases apart: no answer at all, or a wrong one.
        EXPECT_EQ(LoaderResultText(result, loader.ResetTimedOut()).rfind(c.text, 0), 0u) << c.what;
        // 'W' opens the body of a write packet and occurs in neither the reset nor the erase
        // bytes, so finding none proves that no record went out.
        EXPECT_EQ(std::find(port.m_sent.begin(), port.m_sent.end(), 'W'), port.m_sent.end())
            << c.what << ": no record was sent";
        if (c.result == KxLoaderResult::EraseFailed) {
            // A refused erase is sent three times before the loader gives up: 4 + 3 x 5 = 19
            // bytes.
            ASSERT_EQ(port.m_sent.size(), 4u + 3 * 5u) << "the reset and three erase packets";
            EXPECT_EQ(
                Bytes(port.m_sent.end() - 5, port.m_sent.end()), (Bytes {0x07, 0x0E, 0x01, 0x41, 0xBE}));
        }
    }
    // A refused write packet fails the download after the erase.
    CFakeLoaderPort port;
    port.Open();
    CSerialLoader loader(port);
    loader.m_nByteGapMs = 0;
    std::atomic<bool> cancel {false};
    // The erase is still accepted with 0x06. The answer turns to a refusal once the status
    // announces the writing, so it is a write packet that fails.
    loader.m_fnProgress = [&](int, const std::string& status) {
        if (status == "Download Rev2")
            port.m_answer = 0x15;
    };
    EXPECT_EQ(loader.Download(&image, cancel), KxLoaderResult::Failed);
    EXPECT_EQ(LoaderResultText(KxLoaderResult::Failed), "Error: Failed to download\n");
}
