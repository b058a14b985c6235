/*
 * Runs the real serial port class against emulated units: device lookup, opening and its failures,
 * replies, purging and the receive queue. Most tests start a unit on a numbered port, open that
 * number and exchange command bytes with the unit. The fixture is declared before the port, so the
 * port is destroyed while the unit and the profile still exist.
 */
#include "KxSerialTestSupport.h"
#include "acquisition/CSerialPort.h"
#include "acquisition/KxHardwareProfile.h"
#include "acquisition/KxSerialUnit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>

TEST(SerialPortDevice, ProfileEntryElseTheUsbSerialDevice)
{
    CMemoryProfile profile;
    SetProfile(&profile);
    // Without an entry the device number is one less than the port number: port 1 gives ttyUSB0,
    // port 8 gives ttyUSB7.
    EXPECT_EQ(SerialPortDevice(1), "/dev/ttyUSB0");
    EXPECT_EQ(SerialPortDevice(8), "/dev/ttyUSB7");
    WriteProfileString("Hardware", "PortDevice8", "/dev/ttyS0");
    EXPECT_EQ(SerialPortDevice(8), "/dev/ttyS0");
    // Has to come before the local profile goes out of scope, or the global pointer would dangle.
    SetProfile(nullptr);
}

TEST(SerialPort, OpenCloseAndAnEmptyQueue)
{
    CEmulatedPorts ports;
    ports.StartUnit(2);
    CSerialPort port;
    EXPECT_TRUE(port.Close()); // closed already
    ASSERT_TRUE(port.Open(2, 115200));
    // Succeeds although port 9 has no entry, and the next two checks show that the first port and
    // baud rate stay in force.
    EXPECT_TRUE(port.Open(9, 9600)); // open: harmless, nothing reopened
    EXPECT_EQ(port.GetPort(), 2);
    EXPECT_EQ(port.GetBaud(), 115200);
    uint8_t b[16];
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Read(b, 16), 0);
    // An empty queue must return at once instead of waiting for data.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));
    EXPECT_EQ(port.BytesOutQueue(), 0);
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Read(b, 16), 0);
    EXPECT_EQ(port.BytesInQueue(), 0);
    // Reopened after a close (the exclusive mark was taken back).
    EXPECT_TRUE(port.Open());
}

TEST(SerialPort, OpenFailuresSayWhy)
{
    CEmulatedPorts ports;
    CSerialPort port;
    EXPECT_FALSE(port.Open(3, 115200)); // nothing there
    EXPECT_EQ(port.LastOpenError(), KxPortError::Missing);
    EXPECT_EQ(port.LastDevice(), ports.PortPath(3));
    // The path exists here, so the error is Other and not Missing as for port 3.
    KxWriteFile(ports.PortPath(4), "not a terminal");
    EXPECT_FALSE(port.Open(4, 115200));
    EXPECT_EQ(port.LastOpenError(), KxPortError::Other);
    EXPECT_FALSE(port.IsOpen());
    ports.StartUnit(5);
    EXPECT_FALSE(port.Open(5, 12345)); // no such baud rate
    // The refused baud rate must leave the device free, or this open would fail.
    EXPECT_TRUE(port.Open(5, 9600));
}

TEST(SerialPort, ASecondOpenOfAPortInUseIsRefused)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may open an exclusive terminal";
    CEmulatedPorts ports;
    ports.StartUnit(1);
    CSerialPort first, second;
    ASSERT_TRUE(first.Open(1, 115200));
    EXPECT_FALSE(second.Open(1, 115200));
    EXPECT_EQ(second.LastOpenError(), KxPortError::Busy);
    // Closing has to release the exclusive hold, which lets the second object in.
    first.Close();
    EXPECT_TRUE(second.Open(1, 115200));
}

TEST(SerialPort, RepliesArriveAndPurgesDiscard)
{
    CEmulatedPorts ports;
    ports.StartUnit(1);
    CSerialPort port;
    ASSERT_TRUE(port.Open(1, 115200));
    port.WriteByte('K');
    ASSERT_TRUE(SerialWaitForBytes(port, 8, 1000, 10));
    uint8_t reply[8];
    ASSERT_EQ(port.Read(reply, 8), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), 4), "KDQ2");
    port.WriteByte('K');
    // Waits for the whole reply before purging; bytes still under way would arrive afterwards and
    // make the count non-zero.
    ASSERT_TRUE(SerialWaitForBytes(port, 8, 1000, 10));
    port.PurgeRx();
    EXPECT_EQ(port.BytesInQueue(), 0);
}

// The kernel keeps about 4 KB for a terminal; the port's own queue holds the
// 20000 bytes the recorder counts on, and an overrun shows as more.
TEST(SerialPort, TheReceiveQueueHoldsMoreThanTheKernelBuffer)
{
    CEmulatedPorts ports;
    SerialEmulatorConfig config;
    config.m_fPace = 8.0;
    CSerialEmulator& unit = ports.StartUnit(1, config);
    CSerialPort port;
    ASSERT_TRUE(port.Open(1, 115200));
    SerialSend(port, SerialReloadBytes(SerialTimerReload(1000, 4, 6, false).m_nReload));
    SerialSend(port, SerialStartBytes(4, false));
    // Nothing reads from the port during these two waits, so the count can pass 10000 only if the
    // port itself keeps draining the terminal.
    ASSERT_TRUE(WaitUntil([&] { return port.BytesInQueue() > 10000; }, 10000)) << port.BytesInQueue();
    ASSERT_TRUE(WaitUntil([&] { return port.BytesInQueue() > 19999; }, 10000)) << port.BytesInQueue();
    // The unit is stopped before the queue is read, so the check covers what had piled up.
    port.WriteByte('I');
    ASSERT_TRUE(WaitUntil([&] { return !unit.Streaming(); }, 10000));
    std::vector<uint8_t> bytes = ReadFor(port, 200, 20000);
    ASSERT_EQ(bytes.size(), 20000u);
    // What the queue holds is the stream from its start, in order.
    EXPECT_EQ(bytes[0], 'O');
    EXPECT_EQ(bytes[1], 'K');
    for (int s = 0; s < 1000; ++s)
        for (int c = 0; c < 4; ++c) {
            // Words are low byte first and follow the two bytes of OK. Scan 1, channel 2 starts at
            // 2 + 8 + 4 = 14, with its high byte at 15.
            uint16_t w = static_cast<uint16_t>(bytes[2 + 8 * s + 2 * c] | (bytes[3 + 8 * s + 2 * c] << 8));
            ASSERT_EQ(w, CSerialEmulator::SignalWord(c, s)) << s;
        }
}
