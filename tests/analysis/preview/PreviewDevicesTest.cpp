// The Preview against the emulated units and the simulated card: the words
// each unit streams read in volts as the unit means them, the monitor's
// reader starts and stops each device (the USB unit's stop request in its
// log), a channel change streams the new channel only, and a missing unit is
// said in a message.
#include "CSerialEmulator.h"
#include "CUsbEmulator.h"
#include "KxSerialTestSupport.h"
#include "KxTestSupport.h"
#include "acquisition/CSerialPort.h"
#include "acquisition/CSimulatedCard.h"
#include "acquisition/CUsbUnit.h"
#include "analysis/CPreviewCard.h"
#include "analysis/CPreviewMonitor.h"
#include "analysis/CPreviewSerial.h"
#include "analysis/CPreviewUsb.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
using Signal = KxUsbEmulatorConfig::Signal;
using Entry = CUsbEmulator::LogEntry;

// Gives sixteen titles whatever channel count the monitor is told. Channels count from 0 and
// titles from 1, so channel 0 is "Input 1" and a title check also tells which channel is shown.
std::vector<std::string> Titles()
{
    std::vector<std::string> t;
    for (int k = 0; k < 16; ++k)
        t.push_back("Input " + std::to_string(k + 1));
    return t;
}

// Takes the reader's values as the dialog's timer does until n are in.
bool TakeUntil(CPreviewMonitor& monitor, size_t n, int ms = 20000)
{
    // TakeData is part of the polled condition because the tests run no timer that would move
    // values into the strip. The strip may hold more than n values on return, so callers compare
    // up to its actual size.
    return WaitUntil(
        [&] {
            monitor.TakeData();
            return monitor.Strip().size() >= n;
        },
        ms);
}

bool IsStop(const Entry& e)
{
    // The value is compared as well as the request; IsStart looks at the request alone.
    return e.m_eKind == Entry::Kind::VendorOut && e.m_nRequest == kUsbReqStop && e.m_nValue == kUsbStopValue;
}

bool IsStart(const Entry& e)
{
    return e.m_eKind == Entry::Kind::VendorOut && e.m_nRequest == kUsbReqStart;
}
} // namespace

// Follows one serial unit through Open, one channel change and StopPreview. The inner block ends
// the monitor's life before the command log is judged, while the device and port it refers to
// outlive it.
TEST(PreviewSerial, StreamsOneChannelAndReadsMidScaleAsZero)
{
    CRecordingMessenger messages;
    CEmulatedPorts ports;
    CSerialEmulator& unit = ports.StartUnit(1);
    CSerialPort port;
    CPreviewSerial device(port, 1);
    {
        CPreviewMonitor monitor(device, 4, Titles());
        monitor.Open();
        ASSERT_TRUE(TakeUntil(monitor, 300)) << "state " << static_cast<int>(monitor.GetState());
        EXPECT_EQ(monitor.GetState(), CPreviewMonitor::State::Running);
        EXPECT_EQ(monitor.TitleText(), "Input 1");
        // The timer reload of the preview, and channel 0 alone.
        EXPECT_EQ(unit.Reload(), 0xFC66);
        EXPECT_EQ(unit.StreamChannels(), 1);
        // Scan 0 of channel 0 is the word 0x0800: 0.000 V; the rest follow in order.
        const std::vector<float>& strip = monitor.Strip();
        EXPECT_EQ(PreviewValueText(strip[0], 3), " 0.000");
        // Sample k must equal word k of the unit's signal, so a lost, repeated or swapped sample
        // fails at the first index it shifts.
        for (size_t k = 0; k < strip.size(); ++k)
            ASSERT_FLOAT_EQ(
                strip[k], PreviewSerialVolts(CSerialEmulator::SignalWord(0, static_cast<long long>(k))))
                << "sample " << k;
        EXPECT_FALSE(monitor.ValueText().empty());

        // "=>" streams channel 2 (tag 1): the triangle from 1000 up.
        ASSERT_TRUE(monitor.Next());
        // Next empties the strip before it returns. The 100 values awaited below therefore belong
        // to the new channel, and the first must be its word 0, with nothing left over from
        // channel 0.
        EXPECT_TRUE(monitor.Strip().empty());
        ASSERT_TRUE(TakeUntil(monitor, 100));
        EXPECT_EQ(monitor.TitleText(), "Input 2");
        EXPECT_FLOAT_EQ(monitor.Strip()[0], PreviewSerialVolts(CSerialEmulator::SignalWord(1, 0)));

        monitor.StopPreview();
        EXPECT_FALSE(monitor.Running());
        EXPECT_FALSE(port.IsOpen());
    }
    // The port is closed by now, but the unit may still be handling the stop, so this polls.
    // Reading the log only afterwards makes sure that the last 'I' is in it.
    EXPECT_TRUE(WaitUntil([&] { return !unit.Streaming(); }));
    // Every stream was started as 'G' with the channel twice and ended with 'I'.
    const std::string commands = unit.Commands();
    // One 'G' comes from Open and one from Next; StopPreview must not add a third.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 'G'), 2);
    EXPECT_EQ(commands.back(), 'I');
    EXPECT_TRUE(messages.Texts().empty());
}

// A unit whose port opens but which never says OK ends in the Failed state silently. This differs
// from a port that cannot be opened, which PreviewMissing expects to be said.
TEST(PreviewSerial, UnitThatDoesNotAnswerOkGivesNoDataAndNoMessage)
{
    CRecordingMessenger messages;
    CEmulatedPorts ports;
    SerialEmulatorConfig config;
    config.m_faults.m_bNoOk = true;
    ports.StartUnit(1, config);
    CSerialPort port;
    CPreviewSerial device(port, 1);
    CPreviewMonitor monitor(device, 4, Titles());
    monitor.Open();
    ASSERT_TRUE(WaitUntil([&] { return monitor.GetState() == CPreviewMonitor::State::Failed; }, 10000));
    // Taken once more after the failure, so that an empty strip means nothing was queued and not
    // merely that nobody fetched it.
    monitor.TakeData();
    EXPECT_TRUE(monitor.Strip().empty());
    EXPECT_EQ(monitor.TitleText(), "Input 1");
    EXPECT_TRUE(messages.Texts().empty());
}

// Drives the device without a monitor, in the order a reader has to keep: Acquire, StartChannel,
// ReadChunk repeatedly, StopChannel, Release. Reading in the test itself lets each word be matched
// to its scan number.
TEST(PreviewUsb, EveryWordReadsInVoltsUpToFullScale)
{
    CRecordingMessenger messages;
    KxUsbEmulatorConfig config;
    config.m_dPace = 0.0; // as fast as it is read
    CUsbEmulator emulator(config);
    CUsbUnit unit(emulator);
    CPreviewUsb device(unit);
    ASSERT_TRUE(device.Acquire());
    ASSERT_TRUE(device.StartChannel(0));
    EXPECT_EQ(emulator.StreamRate(), 10000);
    // The unit numbers its inputs from 1, so the preview's channel 0 is input 1.
    EXPECT_EQ(emulator.ChannelInputs(), std::vector<int> {1});
    EXPECT_FALSE(emulator.MarkerOn());

    // The ramp of input 1 reaches 65535 at scan 57343 and wraps to 0; the
    // start's check read took the first 64 scans.
    std::atomic<bool> running {true};
    std::vector<float> volts;
    // A word takes two bytes and a single channel streams, so bytes halved are scans. Counting
    // begins at 64, the first scan ReadChunk can still deliver.
    int64_t scan = CPreviewUsb::kCheckBytes / 2;
    // Chunks of 1024 from scan 64 make 56 rounds; the last covers scans 56384 to 57407 and so
    // holds both the top of the ramp and its wrap.
    while (scan <= 57344) {
        volts.clear();
        ASSERT_EQ(device.ReadChunk(volts, running), 1024);
        for (float v : volts) {
            ASSERT_FLOAT_EQ(v, PreviewUsbVolts(CUsbEmulator::SignalValue(Signal::Ramp, 1, scan))) << scan;
            if (scan == 57343) {
                EXPECT_EQ(PreviewValueText(v, 3), " 5.000");
            }
            if (scan == 57344) {
                EXPECT_EQ(PreviewValueText(v, 3), "-5.000");
            }
            ++scan;
        }
    }
    device.StopChannel();
    EXPECT_FALSE(emulator.IsStreaming());
    device.Release();
    EXPECT_FALSE(emulator.IsOpen());
    EXPECT_TRUE(messages.Texts().empty());
}

TEST(PreviewUsb, StopSendsTheStopRequestAndEndsTheReader)
{
    CRecordingMessenger messages;
    KxUsbEmulatorConfig config;
    // A constant signal makes the read-out the same whichever block it was taken from, so its text
    // can be compared exactly.
    config.m_eSignal = Signal::Constant;
    CUsbEmulator emulator(config);
    CUsbUnit unit(emulator);
    CPreviewUsb device(unit);
    CPreviewMonitor monitor(device, 4, Titles());
    monitor.Open();
    ASSERT_TRUE(TakeUntil(monitor, 2048));
    // Input 1 holds 2000: -5 + 2000 x 10 / 65535 V.
    EXPECT_EQ(monitor.ValueText(), PreviewValueText(PreviewUsbVolts(2000), 3));
    EXPECT_EQ(monitor.ValueText(), "-4.695");

    // "=>": the running stream is stopped before input 2 is configured.
    ASSERT_TRUE(monitor.Next());
    ASSERT_TRUE(TakeUntil(monitor, 1024));
    EXPECT_EQ(monitor.ValueText(), PreviewValueText(PreviewUsbVolts(3000), 3));
    EXPECT_EQ(emulator.ChannelInputs(), std::vector<int> {2});

    monitor.StopPreview();
    EXPECT_FALSE(monitor.Running());
    EXPECT_FALSE(emulator.IsStreaming());
    EXPECT_FALSE(emulator.IsOpen());
    // Counted once StopPreview has returned; the same count after the pause below shows that no
    // reader is still at work.
    const int reads = emulator.BulkReads();

    const std::vector<Entry> log = emulator.Log();
    std::vector<size_t> starts, stops;
    // Keeps positions in the log rather than mere counts, because the order is the point: start,
    // stop, start, stop.
    for (size_t i = 0; i < log.size(); ++i) {
        if (IsStart(log[i]))
            starts.push_back(i);
        if (IsStop(log[i]))
            stops.push_back(i);
    }
    ASSERT_EQ(starts.size(), 2u);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_LT(starts[0], stops[0]);
    EXPECT_LT(stops[0], starts[1]);
    EXPECT_LT(starts[1], stops[1]);
    EXPECT_TRUE(log[stops[1]].m_bOk);
    EXPECT_EQ(stops[1], log.size() - 1) << "nothing after the last stop";
    // The reader has ended: no read follows the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(emulator.BulkReads(), reads);
    EXPECT_TRUE(messages.Texts().empty());
}

// The unit vanishes while the stream runs. The reader has to notice, say so and end by itself,
// before anyone calls StopPreview.
TEST(PreviewUsb, UnplugMidStreamIsSaidAndEndsTheReader)
{
    CRecordingMessenger messages;
    CUsbEmulator emulator;
    CUsbUnit unit(emulator);
    CPreviewUsb device(unit);
    CPreviewMonitor monitor(device, 4, Titles());
    monitor.Open();
    // Waits for data first, so that the unplug hits a running stream and not the start.
    ASSERT_TRUE(TakeUntil(monitor, 1024));
    emulator.Unplug();
    ASSERT_TRUE(WaitUntil([&] { return monitor.GetState() == CPreviewMonitor::State::Failed; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return !monitor.Running(); }));
    ASSERT_FALSE(messages.Texts().empty());
    EXPECT_EQ(messages.Texts()[0], "Read File Failed error = 19");
    // Called after the reader has already ended by itself, which StopPreview has to accept.
    monitor.StopPreview();
}

TEST(PreviewCard, ShowsTheChannelInTheCardsVolts)
{
    CRecordingMessenger messages;
    CSimulatedCard card;
    CPreviewCard device(card, 1);
    CPreviewMonitor monitor(device, 4, Titles());
    monitor.Open();
    ASSERT_TRUE(TakeUntil(monitor, 100));
    ASSERT_TRUE(monitor.Next());
    // The second step follows at once, without waiting for data of the channel in between, so two
    // changes in a row must still end on channel 2 with a fresh strip.
    ASSERT_TRUE(monitor.Next());
    ASSERT_TRUE(TakeUntil(monitor, 200));
    // Channel 2 is the third counted from 0, and three channels are configured to show it.
    EXPECT_EQ(card.ConfiguredChannels(), 3);
    EXPECT_EQ(card.ScanRate(), 1000.0);
    const std::vector<float>& strip = monitor.Strip();
    // Volts are code times volts per code plus the channel's lower limit, worked out in double and
    // narrowed to float last, as the strip holds floats. Code 0 would read as the lower limit
    // itself.
    for (size_t k = 0; k < strip.size(); ++k)
        ASSERT_FLOAT_EQ(strip[k],
            static_cast<float>(
                CSimulatedCard::SimulatedCode(2, static_cast<int64_t>(k)) * card.VoltsPerCode(2)
                + card.LowerLimit(2)))
            << k;
    // The read-out shows a block's first value, to four decimals.
    EXPECT_EQ(monitor.ValueText().size(), 7u) << monitor.ValueText();
    monitor.StopPreview();
    EXPECT_TRUE(messages.Texts().empty());
}

TEST(PreviewMissing, EachMissingUnitIsSaid)
{
    CEmulatedPorts ports; // port 1 maps to a path where no unit answers
    CSerialPort port;
    CPreviewSerial serial(port, 1);
    KxUsbEmulatorConfig config;
    CUsbEmulator emulator(config);
    emulator.Unplug();
    CUsbUnit unit(emulator);
    CPreviewUsb usb(unit);
    KxSimulatedCardConfig cardConfig;
    cardConfig.m_bMissing = true;
    CSimulatedCard card(cardConfig);
    CPreviewCard nicard(card, 1);

    struct Case {
        IPreviewDevice* device;
        std::string text;
    };
    const Case cases[] = {
        {&serial, CPreviewSerial::OpenPortMessage()},
        {&usb, "Ostrand USB Device not found"},
        {&nicard, "NICARD not found"},
    };
    for (const Case& c : cases) {
        // Each case gets its own messenger, so the single message expected belongs to that device.
        // It is declared before the monitor and so outlives it.
        CRecordingMessenger messages;
        CPreviewMonitor monitor(*c.device, 4, Titles());
        monitor.Open();
        ASSERT_TRUE(WaitUntil([&] { return monitor.GetState() == CPreviewMonitor::State::Failed; }, 10000))
            << c.text;
        // Stopped before the count is taken, so that a second message said while stopping would
        // show up too.
        monitor.StopPreview();
        ASSERT_EQ(messages.Texts().size(), 1u) << c.text;
        EXPECT_EQ(messages.Texts()[0], c.text);
        EXPECT_TRUE(monitor.Strip().empty());
    }
}

// The card is missing on purpose: the arrows must move the channel even when no device delivers
// data. The limit is the count of 2 given to the monitor, not the 16 titles. A refused step
// returns false and leaves the channel as it was.
TEST(PreviewMonitor, ArrowsStopAtTheEnds)
{
    KxSimulatedCardConfig config;
    config.m_bMissing = true;
    CSimulatedCard card(config);
    CPreviewCard device(card, 1);
    CRecordingMessenger messages;
    CPreviewMonitor monitor(device, 2, Titles());
    monitor.Open();
    EXPECT_FALSE(monitor.Previous());
    EXPECT_EQ(monitor.Channel(), 0);
    EXPECT_TRUE(monitor.Next());
    EXPECT_FALSE(monitor.Next());
    EXPECT_EQ(monitor.Channel(), 1);
    EXPECT_TRUE(monitor.Previous());
    EXPECT_EQ(monitor.Channel(), 0);
}
