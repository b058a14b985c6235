// The Preferences sheet's rules without widgets: the page set by edition and
// source, the speed lists, the channel caps and their messages, the points
// and time rules, the stimulator and USB limits, and OK and Cancel as the
// log record and the current-settings file show them.

#include "KxTestSupport.h"
#include "base/KxGlobals.h"
#include "model/CKymaDoc.h"
#include "settings/CPrefsSheet.h"
#include "settings/KxSettingsFile.h"

#include <gtest/gtest.h>

namespace {
using Page = CPrefsSheet::Page;
using Kind = CPrefsSheet::Kind;

// The message tests compare whole texts, so the leading blank and the blanks around each newline
// are part of what is expected.
const char kAggregate4000[] = " Maximum Aggregate sampling speed is 4000 per Sec \n Either reduce number of "
                              "channels \n or reduce the Speed";
const char kAggregate16000[] = " Maximum Aggregate sampling speed is 16000 per Sec \n Either reduce number "
                               "of channels \n or reduce the Speed";
const char kMax8[] = "Ostrand Hardware only supports a max of 8 channels";
const char kAggregatePoints[] = "Maximum Aggregate points = 16000";

// Gives the empty list a type, which the conditional expression in the amplitude test needs
// because its other branch is a vector.
std::vector<std::string> None()
{
    return {};
}
} // namespace

TEST(PrefsPages, EachEditionAndDetectedSourceGetsItsSheet)
{
    struct Case {
        int m_nDetected;
        int m_nEdition;
        std::vector<Page> m_pages;
    };
    // Edition 0 adds the page for channels 9 to 16 and edition 1 leaves it out, except that
    // detected source 4 gets the same USB pages in both. Source 0 has neither Stimulator nor
    // Network.
    const Case cases[] = {
        {1, 0,
            {Page::Sampling, Page::Channels1, Page::Channels9, Page::Stimulator, Page::Functions,
                Page::Network}},
        {1, 1, {Page::Sampling, Page::Channels1, Page::Stimulator, Page::Functions, Page::Network}},
        {2, 1, {Page::Sampling, Page::Channels1, Page::Stimulator, Page::Functions, Page::Network}},
        {3, 0,
            {Page::Sampling, Page::Channels1, Page::Channels9, Page::Stimulator, Page::Functions,
                Page::Network}},
        {0, 0, {Page::Sampling, Page::Channels1, Page::Channels9, Page::Functions}},
        {0, 1, {Page::Sampling, Page::Channels1, Page::Functions}},
        {4, 1, {Page::UsbChannels, Page::UsbSampling, Page::UsbStimulator, Page::Functions}},
        {4, 0, {Page::UsbChannels, Page::UsbSampling, Page::UsbStimulator, Page::Functions}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPrefsSheet::Pages(CPrefsSheet::KindFor(c.m_nDetected), c.m_nEdition), c.m_pages)
            << "detected " << c.m_nDetected << " edition " << c.m_nEdition;
    EXPECT_STREQ(CPrefsSheet::Caption(Page::Channels1), "Channel 1- 8");
    EXPECT_STREQ(CPrefsSheet::Caption(Page::Channels9), "Channel 9 - 16");
    EXPECT_STREQ(CPrefsSheet::Caption(Page::UsbChannels), "Channels");
}

TEST(PrefsSampling, SpeedListFollowsSourceModeChannelsAndTransmit)
{
    struct Case {
        int m_nSource;
        int m_nMode;
        int m_nChannels;
        bool m_bTransmit;
        int m_nLastSpeed;
    };
    // For the serial source without transmission, the list ends at the highest table speed whose
    // product with the channel count stays within the mode's limit. In chart mode 4 x 1000 just
    // reaches 4000, while 5 x 1000 would pass it, so five channels end at 500. In scope mode the
    // limit is 16000: three channels end at 4000, since 3 x 8000 is 24000.
    const Case cases[] = {
        {2, 0, 8, false, 1000}, // Demo
        {0, 1, 1, false, 1000}, // NI card, even in scope mode
        {4, 0, 1, false, 1000},
        {3, 0, 2, false, 100}, // TCPIP player
        {3, 0, 1, false, 200},
        {1, 0, 2, true, 100}, // serial, transmitting
        {1, 0, 1, true, 200},
        {1, 0, 5, false, 500}, // serial, chart mode
        {1, 0, 4, false, 1000},
        {1, 0, 2, false, 2000},
        {1, 0, 1, false, 4000},
        {1, 1, 3, false, 4000}, // serial, scope mode
        {1, 1, 2, false, 8000},
        {1, 1, 1, false, 16000},
    };
    for (const Case& c : cases) {
        CPrefsSampling s;
        s.m_nDataSource = c.m_nSource;
        s.m_nMode = c.m_nMode;
        s.m_nChannels = c.m_nChannels;
        s.m_bTransmit = c.m_bTransmit;
        int n = s.SpeedEntryCount();
        // The count is also one past the last offered index of kSpeeds, so a count of zero has to
        // stop the test before n - 1 is used as an index.
        ASSERT_GT(n, 0);
        EXPECT_EQ(CPrefsSampling::kSpeeds[n - 1], c.m_nLastSpeed)
            << "source " << c.m_nSource << " mode " << c.m_nMode << " channels " << c.m_nChannels;
    }

    // Recorded sweeps fix the speed: one entry, and picking is ignored.
    CPrefsSampling fixed;
    fixed.m_nMode = 1;
    fixed.m_bModeSwitchAllowed = 0;
    fixed.m_nSpeed = 500;
    fixed.OnOpen();
    EXPECT_EQ(fixed.SpeedEntryCount(), 1);
    EXPECT_FALSE(fixed.SelectSpeed(2));
    EXPECT_EQ(fixed.m_nSpeed, 500);
}

TEST(PrefsSampling, SpeedOutsideTheTableOpensOnThousandAndPicksStayInTheList)
{
    CRecordingMessenger messenger;
    CPrefsSampling s;
    s.m_nSpeed = 3000;
    s.OnOpen();
    EXPECT_EQ(s.m_nComboIndex, 9);
    EXPECT_EQ(s.m_nSpeed, 3000); // nothing picked yet

    // The source is changed after OnOpen, so the picks below are judged against the list as it is
    // at the moment of picking. A refused pick leaves both the combo index and the speed alone.
    s.m_nDataSource = 2; // list 1 .. 1000
    EXPECT_FALSE(s.SelectSpeed(10));
    EXPECT_FALSE(s.SelectSpeed(14));
    EXPECT_FALSE(s.SelectSpeed(-1));
    EXPECT_EQ(s.m_nComboIndex, 9);
    EXPECT_TRUE(s.SelectSpeed(6));
    EXPECT_EQ(s.m_nSpeed, 100);
    EXPECT_TRUE(messenger.Texts().empty());
}

TEST(PrefsSampling, ChannelCapsOfTheSerialUnit)
{
    struct Case {
        int m_nSource;
        int m_nMode;
        int m_nSpeed;
        bool m_bTransmit;
        int m_nTyped;
        int m_nResult;
        std::vector<std::string> m_messages;
    };
    // In the serial chart rows the count is cut to 4000 divided by the speed: 5 channels at 1000
    // become 4, and 3 at 4000 become 1. The hardware cap comes first, so 9 typed at 1000 is cut to
    // 8 with one message and then to 4 with the second. The order of the expected texts pins that
    // sequence.
    const Case cases[] = {
        {1, 0, 1000, false, 5, 4, {kAggregate4000}},
        {1, 0, 1000, false, 4, 4, None()},
        {1, 0, 2000, false, 4, 2, {kAggregate4000}},
        {1, 0, 4000, false, 3, 1, {kAggregate4000}},
        {1, 0, 500, false, 8, 8, None()},
        {1, 0, 200, false, 12, 8, {kMax8}},
        {1, 0, 1000, false, 9, 4, {kMax8, kAggregate4000}},
        {1, 0, 500, true, 3, 2, None()}, // sharing caps without a message
        {1, 0, 200, true, 3, 3, None()},
        {1, 1, 8000, false, 5, 4, {kAggregate16000}},
        {1, 1, 8000, false, 4, 4, None()},
        {1, 1, 16000, false, 3, 2, {kAggregate16000}},
        {1, 1, 16000, false, 2, 2, None()},
        {1, 1, 4000, false, 4, 4, None()},
        {2, 0, 4000, false, 12, 12, None()}, // Demo: no caps
        {0, 0, 1000, false, 16, 16, None()},
    };
    for (const Case& c : cases) {
        // The recorder is not passed to the page; being alive is enough for it to receive the
        // messages. A new one for each case keeps Texts() to what that case caused.
        CRecordingMessenger messenger;
        CPrefsSampling s;
        s.m_nDataSource = c.m_nSource;
        s.m_nMode = c.m_nMode;
        s.m_nSpeed = c.m_nSpeed;
        s.m_bTransmit = c.m_bTransmit;
        EXPECT_EQ(s.ChannelCountChanged(c.m_nTyped), c.m_nResult)
            << "source " << c.m_nSource << " mode " << c.m_nMode << " speed " << c.m_nSpeed << " typed "
            << c.m_nTyped;
        EXPECT_EQ(s.m_nChannels, c.m_nResult);
        EXPECT_EQ(messenger.Texts(), c.m_messages) << "speed " << c.m_nSpeed << " typed " << c.m_nTyped;
    }
}

TEST(PrefsSampling, PointsAndTimeRules)
{
    struct Case {
        const char* m_pszName;
        int m_nMode;
        int m_nChannels;
        int m_nSpeed;
        bool m_bTimeRule;
        int m_nPoints; // typed for the points rule
        double m_dTime; // typed for the time rule
        int m_nPointsOut;
        double m_dTimeOut;
        float m_fDisplayOut;
        bool m_bMessage;
    };
    // The aggregate of 16000 points is shared by the channels. In the first row 5000 ms at 1000
    // per second is 5000 points on each of 4 channels, 20000 in all, so each gets 4000, which is
    // 4000 ms and a display time of 4 seconds. The points rule applies the limit in chart mode
    // too: 2 x 9000 is cut to 8000 each. The time rule lets chart mode exceed it.
    const Case cases[] = {
        {"scope time over the aggregate", 1, 4, 1000, true, 0, 5000, 4000, 4000, 4.0f, true},
        {"scope time within", 1, 2, 1000, true, 0, 5000, 5000, 5000, 10.0f, false},
        {"chart time over is allowed", 0, 4, 1000, true, 0, 5000, 5000, 5000, 10.0f, false},
        {"zero time leaves points", 1, 4, 1000, true, 77, 0, 77, 0, 10.0f, false},
        {"points over in chart mode", 0, 2, 1000, false, 9000, 0, 8000, 8000, 10.0f, true},
        {"points within", 0, 2, 1000, false, 500, 0, 500, 500, 10.0f, false},
        {"time is not truncated to whole ms", 0, 1, 16000, false, 8, 0, 8, 0.5, 10.0f, false},
        {"points below a second", 0, 1, 1000, false, 1, 0, 1, 1, 10.0f, false},
    };
    for (const Case& c : cases) {
        CRecordingMessenger messenger;
        CPrefsSampling s;
        s.m_nMode = c.m_nMode;
        s.m_nChannels = c.m_nChannels;
        s.m_nSpeed = c.m_nSpeed;
        // Both fields are loaded in every case, but only the one belonging to the rule being run
        // is its input; the rule works out the other from it and the speed. 8 points at 16000 per
        // second give 0.5 ms.
        s.m_nStopAfterPoints = c.m_nPoints;
        s.m_dStopAfterTime = c.m_dTime;
        if (c.m_bTimeRule)
            s.TimeRule();
        else
            s.PointsRule();
        EXPECT_EQ(s.m_nStopAfterPoints, c.m_nPointsOut) << c.m_pszName;
        EXPECT_DOUBLE_EQ(s.m_dStopAfterTime, c.m_dTimeOut) << c.m_pszName;
        EXPECT_FLOAT_EQ(s.m_fDisplayTime, c.m_fDisplayOut) << c.m_pszName;
        EXPECT_EQ(messenger.Texts(),
            c.m_bMessage ? std::vector<std::string> {kAggregatePoints} : std::vector<std::string> {})
            << c.m_pszName;
    }
}

TEST(PrefsSampling, ModeRadiosAndSpeedChanges)
{
    CRecordingMessenger messenger;
    CPrefsSampling s;
    s.m_nDataSource = 1;
    s.m_nChannels = 8;
    s.m_nSpeed = 1000;
    s.ChooseChart(); // 8 x 1000 is over the unit's 4000 per second
    EXPECT_EQ(s.m_nSpeed, 500);
    EXPECT_EQ(s.m_nComboIndex, 8);

    // 4000 shared by three channels is 1333 after integer division. The speed takes that value
    // although the combo has no entry for it, so index and speed can disagree after ChooseChart.
    s.m_nChannels = 3;
    s.m_nSpeed = 2000;
    s.ChooseChart(); // 1333 is no table speed: the list keeps its entry
    EXPECT_EQ(s.m_nSpeed, 1333);
    EXPECT_EQ(s.m_nComboIndex, 8);

    CPrefsSampling scope;
    scope.m_nDataSource = 1;
    scope.m_nChannels = 2;
    scope.m_nSpeed = 1000;
    // A stop time of zero is replaced when scope mode is chosen: 1000 ms, which at 1000 per second
    // is 1000 points and a display time of 1 second. The stop mode becomes 2, the timed one.
    scope.m_dStopAfterTime = 0;
    scope.ChooseScope();
    EXPECT_EQ(scope.m_nMode, 1);
    EXPECT_EQ(scope.m_nStopMode, 2);
    EXPECT_DOUBLE_EQ(scope.m_dStopAfterTime, 1000);
    EXPECT_EQ(scope.m_nStopAfterPoints, 1000);
    EXPECT_FLOAT_EQ(scope.m_fDisplayTime, 1.0f);

    // A speed change reruns the stop mode's rule.
    scope.m_dStopAfterTime = 1500;
    // 1500 ms at 4000 per second is 6000 points, and two channels need 12000, which is within
    // 16000, so no message is due yet.
    EXPECT_TRUE(scope.SelectSpeed(11)); // 4000 per second: 6000 points each
    EXPECT_EQ(scope.m_nStopAfterPoints, 6000);
    EXPECT_TRUE(messenger.Texts().empty());
    // Doubling the speed makes 2 x 12000 = 24000 points. Each channel is cut to 8000, and the stop
    // time follows down to 1000 ms, so the typed 1500 ms is not kept.
    EXPECT_TRUE(scope.SelectSpeed(12)); // 8000: 12000 each, over the aggregate
    EXPECT_EQ(scope.m_nStopAfterPoints, 8000);
    EXPECT_DOUBLE_EQ(scope.m_dStopAfterTime, 1000);
    EXPECT_EQ(messenger.Count(kAggregatePoints), 1);

    // With a recorded block the mode stays.
    CPrefsSampling recorded;
    recorded.m_bModeSwitchAllowed = 0;
    recorded.ChooseScope();
    EXPECT_EQ(recorded.m_nMode, 0);
}

TEST(PrefsSampling, RangesUseTheFrameworkMessages)
{
    struct Case {
        int m_nChannels;
        float m_fDisplay;
        int m_nDevice;
        const char* m_pszMessage;
    };
    // An empty text means that every field is in range. Each failing row breaks a single range, so
    // the table does not fix which message wins when several fail. The last row also shows that
    // the lower ends, 1 channel and 0.001, are accepted.
    const Case cases[] = {
        {4, 10.0f, 1, ""},
        {0, 10.0f, 1, "Please enter an integer between 1 and 16."},
        {17, 10.0f, 1, "Please enter an integer between 1 and 16."},
        {16, 0.0005f, 1, "Please enter a number between 0.001 and 10000."},
        {16, 10001.0f, 1, "Please enter a number between 0.001 and 10000."},
        {1, 0.001f, 11, "Please enter an integer between 1 and 10."},
    };
    for (const Case& c : cases) {
        CPrefsSampling s;
        s.m_nChannels = c.m_nChannels;
        s.m_fDisplayTime = c.m_fDisplay;
        s.m_nNiDevice = c.m_nDevice;
        EXPECT_EQ(s.RangeMessage(), c.m_pszMessage);
    }
}

TEST(PrefsStimulator, PulsesTheOutputCannotPlayAreRefused)
{
    struct Case {
        int m_nType;
        float m_fFrequency;
        float m_fWidth;
        const char* m_pszMessage;
    };
    // The period in ms is 1000 divided by the frequency: at 100 Hz it is 10 ms, so a width of 10
    // still passes and 10.5 does not. Types 0 and 3 skip these checks, which is why their zeros
    // are accepted.
    const Case cases[] = {
        {1, 100.0f, 5.0f, ""}, {1, 100.0f, 10.0f, ""}, // no gap between pulses
        {1, 0.0f, 5.0f, " Pulse Frequency must be more than 0 Hz"},
        {1, -2.0f, 5.0f, " Pulse Frequency must be more than 0 Hz"},
        {1, 100.0f, 0.0f, " Pulse Width must be more than 0 ms"},
        {1, 100.0f, 10.5f,
            " Pulse Width is longer than the pulse period \n Either reduce the Pulse Width \n or reduce the "
            "Frequency"},
        {0, 0.0f, 0.0f, ""}, // off: nothing is programmed
        {3, 0.0f, 0.0f, ""}, // constant level
    };
    for (const Case& c : cases) {
        CPrefsSheet sheet(Kind::Serial, 1);
        sheet.m_stim.m_nType = c.m_nType;
        sheet.m_stim.m_fFrequency = c.m_fFrequency;
        sheet.m_stim.m_fPulseWidth = c.m_fWidth;
        // Starts on a different page from the one expected, so finding Stimulator later proves
        // that Check wrote it.
        Page page = Page::Sampling;
        EXPECT_EQ(sheet.Check(&page), c.m_pszMessage)
            << c.m_nType << " " << c.m_fFrequency << " " << c.m_fWidth;
        if (*c.m_pszMessage) {
            EXPECT_EQ(page, Page::Stimulator);
        }
    }
    // The USB page's modes: Trains too, Step never.
    CStimPageValues values;
    StimSettings trains;
    trains.m_nMode = StimSettings::Trains;
    // This zero does not survive Fill, which works the frequency out from the pulse timing; 100 Hz
    // corresponds to a period of 10 ms. The refusal therefore has to be provoked afterwards by
    // writing row 3, the frequency row.
    trains.m_fFrequency = 0;
    values.Fill(trains);
    EXPECT_EQ(values.Check(), "");
    EXPECT_FLOAT_EQ(values.Record().m_fFrequency, 100.0f); // from width + interval
    values.SetValue(3, 0.0);
    EXPECT_EQ(values.Check(), " Pulse Frequency must be more than 0 Hz");
    values.SetMode(StimSettings::Step);
    EXPECT_EQ(values.Check(), "");
}

TEST(PrefsStimulator, LowVoltageAmplitudeStaysWithinFiveVolts)
{
    struct Case {
        int m_nType;
        float m_fTyped;
        float m_fResult;
        const char* m_pszMessage;
    };
    // Type 1 is held to the range from -5 to 5, with a message when the value is moved; type 3
    // keeps 7 as typed. A null message stands for none expected.
    const Case cases[] = {
        {1, 4.5f, 4.5f, nullptr},
        {1, 5.5f, 5.0f, " Max Amplitude = 5V"},
        {1, 7.0f, 5.0f, " Max Amplitude = 5V"},
        {1, -5.2f, -5.0f, " Min Amplitude = -5V"},
        {3, 7.0f, 7.0f, nullptr},
    };
    for (const Case& c : cases) {
        CRecordingMessenger messenger;
        CPrefsSheet sheet(Kind::Serial, 1);
        sheet.m_stim.m_nType = c.m_nType;
        sheet.m_stim.m_fAmplitude = c.m_fTyped;
        sheet.StimulatorAmplitudeChanged();
        EXPECT_FLOAT_EQ(sheet.m_stim.m_fAmplitude, c.m_fResult);
        EXPECT_EQ(messenger.Texts(), c.m_pszMessage ? std::vector<std::string> {c.m_pszMessage} : None());
    }
}

TEST(PrefsStimulator, PageRowsFollowTheMode)
{
    EXPECT_EQ(CStimPageValues::RowCount(StimSettings::Off), 0);
    EXPECT_EQ(CStimPageValues::RowCount(StimSettings::Constant), 1);
    EXPECT_STREQ(CStimPageValues::RowLabel(StimSettings::Trains, 5), "Inter Train Duration =");
    EXPECT_STREQ(CStimPageValues::RowLabel(StimSettings::Step, 2), "Number of Steps(< 16) =");
    EXPECT_STREQ(CStimPageValues::RowLabel(StimSettings::Custom, 1), "Num of Inflection Points=");
    // The sixth mode is offered when the flag is set, or when the current mode is already Custom,
    // so a Custom setting still has its entry in the list without the flag.
    EXPECT_EQ(CStimPageValues::ModeCount(false, StimSettings::Pulses), 5);
    EXPECT_EQ(CStimPageValues::ModeCount(true, StimSettings::Pulses), 6);
    EXPECT_EQ(CStimPageValues::ModeCount(false, StimSettings::Custom), 6);
    // Text that ends in a point counts as unfinished even where a parser would accept it, so "12."
    // is not complete while ".5" is.
    for (const char* partial : {"", "0.", "-", "-.", "12."})
        EXPECT_FALSE(CStimPageValues::IsCompleteNumber(partial)) << partial;
    for (const char* whole : {"0", "-1", "2.5", ".5"})
        EXPECT_TRUE(CStimPageValues::IsCompleteNumber(whole)) << whole;

    // Each Step row edits its own field; OK derives the interval.
    CStimPageValues values;
    StimSettings stim;
    stim.m_nMode = StimSettings::Step;
    values.Fill(stim);
    // The six values all differ, so a row wired to the wrong field would show up in the checks
    // below. Rows count from zero.
    const double typed[6] = {-1, 2, 4, 20, 0, 0.5};
    for (int r = 0; r < 6; ++r)
        values.SetValue(r, typed[r]);
    StimSettings out;
    values.Apply(out);
    EXPECT_FLOAT_EQ(out.m_fAmplitude, -1);
    EXPECT_FLOAT_EQ(out.m_fEndAmplitude, 2);
    EXPECT_EQ(out.m_nStepCount, 4);
    EXPECT_FLOAT_EQ(out.m_fStepWidth, 20);
    EXPECT_FLOAT_EQ(out.m_fInterStepWidth, 0);
    EXPECT_FLOAT_EQ(out.m_fHoldingPotential, 0.5);
    values.SetMode(StimSettings::Pulses);
    // At 50 Hz the period is 20 ms; taking off the 2 ms width leaves the interval of 18 ms that
    // Apply stores. The interval has no value typed here, so it must be derived.
    values.SetValue(2, 2.0); // width
    values.SetValue(3, 50.0); // frequency
    values.Apply(out);
    EXPECT_FLOAT_EQ(out.m_fInterval, 18.0f);
}

TEST(PrefsUsb, RecordedRowsBoundTheSpeed)
{
    struct Case {
        bool m_bKdq650;
        int m_nChannels;
        std::vector<int> m_modes;
        int m_nSelected;
        int m_nMaxIndex;
        int m_nSpeedIndex;
    };
    // The top index depends on how many visible rows record: 15 for one, 14 for two, 13 for three
    // or more. A selected index above the top is lowered to it, while a lower one such as 9 is
    // kept. A mode of 2 counts as recording just as 1 does.
    const Case cases[] = {
        {false, 4, {0, 0, 0, 0}, 15, 15, 15}, // none: row 1 records
        {false, 4, {1, 0, 0, 0}, 15, 15, 15}, {false, 4, {1, 1, 0, 0}, 15, 14, 14}, // two: up to 50000
        {false, 4, {1, 1, 1, 0}, 14, 13, 13}, // three: up to 20000
        {false, 8, {1, 1, 1, 1, 1, 1, 1, 1}, 9, 13, 9},
        {false, 2, {1, 1, 1, 1}, 15, 14, 14}, // hidden rows do not count
        {true, 8, {2, 1, 0, 0, 0, 0, 0, 0}, 15, 14, 14},
        {true, 8, {0, 0, 0, 0, 1, 1, 1, 1}, 15, 15, 15}, // rows 5-8 never record
    };
    for (const Case& c : cases) {
        CPrefsUsb u;
        u.m_bKdq650 = c.m_bKdq650;
        u.m_nChannels = c.m_nChannels;
        for (size_t i = 0; i < c.m_modes.size(); ++i)
            u.m_anMode[i] = c.m_modes[i];
        u.m_nSpeedIndex = c.m_nSelected;
        u.ModesChanged();
        EXPECT_EQ(u.m_nMaxSpeedIndex, c.m_nMaxIndex);
        EXPECT_EQ(u.m_nSpeedIndex, c.m_nSpeedIndex);
        // On the KDQ650 one of the first four rows must end up recording, even in the last case,
        // where only rows 5 to 8 were set. For the other model the added 1 lifts that demand.
        EXPECT_GT(u.m_anMode[0] + u.m_anMode[1] + u.m_anMode[2] + u.m_anMode[3] + (c.m_bKdq650 ? 0 : 1), 0);
    }
    EXPECT_EQ(CPrefsUsb::ModeChoices(true, 1).size(), 5u);
    // The row argument counts from zero: row 3 is the fourth channel and can still record, while
    // row 4 is the fifth and is display only.
    EXPECT_EQ(CPrefsUsb::ModeChoices(true, 3), (std::vector<std::string> {"Dspl Only", "Record"}));
    EXPECT_EQ(CPrefsUsb::ModeChoices(true, 4), (std::vector<std::string> {"Dspl Only"}));
    // Function codes are not used as table indexes directly; FunctionIndexOf finds the entry, and
    // the round trip must return the same code.
    EXPECT_EQ(CPrefsUsb::kFunctions[CPrefsUsb::FunctionIndexOf(42)].m_nCode, 42);
    EXPECT_STREQ(CPrefsUsb::kFunctions[CPrefsUsb::FunctionIndexOf(43)].m_pszName, "Lead aVL");
}

TEST(PrefsUsb, ChannelCountOnTheKdq650)
{
    CPrefsUsb u;
    u.m_bKdq650 = true;
    u.m_nChannels = 1;
    u.m_anMode[0] = 1;
    // Growing from 1 to 6 turns recording on for the new rows as far as the fourth and leaves the
    // fifth and sixth on display only. Four recording rows bring the top speed index down to 13.
    EXPECT_TRUE(u.ChannelCountChanged(6));
    EXPECT_EQ((std::vector<int>(u.m_anMode, u.m_anMode + 6)), (std::vector<int> {1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(u.m_nMaxSpeedIndex, 13);
    // Shrinking clears the modes of the rows that drop out, so they do not remain set behind the
    // smaller count.
    EXPECT_TRUE(u.ChannelCountChanged(2));
    EXPECT_EQ((std::vector<int>(u.m_anMode, u.m_anMode + 4)), (std::vector<int> {1, 1, 0, 0}));
    // Counts outside 1 to 8 are refused and the previous count stays in force.
    for (int refused : {0, 9, -3}) {
        EXPECT_FALSE(u.ChannelCountChanged(refused));
        EXPECT_EQ(u.m_nChannels, 2);
    }
}

TEST(PrefsUsb, TriggerLevelsAndStopLimits)
{
    CPrefsUsb u;
    // Channel 2 reads 10 / 65535 V per count from -5 V.
    u.m_afSlope[1] = 10.0f / 65535.0f;
    u.m_afOffset[1] = -5.0f;
    u.m_nTriggerBelow = 65535;
    u.m_nTriggerAbove = 0;
    // Start choices from 2 upwards name a channel, so 3 is the second channel, index 1. Selecting
    // it converts the stored counts to volts through that channel's slope and offset: 65535
    // becomes 5 V and 0 becomes -5 V.
    u.SelectStart(3);
    EXPECT_NEAR(u.m_fBelow, 5.0f, 1e-4);
    EXPECT_NEAR(u.m_fAbove, -5.0f, 1e-4);
    struct Case {
        float m_fValue;
        int m_nCounts;
    };
    // Counts are the volts less the offset, divided by the slope, then truncated: 0 V gives
    // 32767.5 and so 32767, and 4.9 V gives 64879. Results are held to 0 through 65535, and 1e30
    // checks that a value too large for an integer is limited as well.
    const Case cases[] = {{0.0f, 32767}, {4.9f, 64879}, {9.0f, 65535}, {-7.0f, 0}, {1e30f, 65535}};
    for (const Case& c : cases) {
        u.m_fAbove = c.m_fValue;
        EXPECT_EQ(u.TriggerAboveCounts(), c.m_nCounts) << c.m_fValue;
    }
    u.SelectStart(1); // external trigger: no channel levels
    EXPECT_EQ(u.TriggerBelowCounts(), 65535);
    // The last case left 1e30 in m_fAbove, which would give 65535 for a channel start. Getting 255
    // shows that the volts are not consulted for an external trigger.
    EXPECT_EQ(u.TriggerAboveCounts(), 255);
    EXPECT_FLOAT_EQ(u.m_fBelow, 5.0f);

    u.m_nSpeedIndex = 15; // 100000 per second
    u.m_nStopMode = 2;
    u.m_fStopValue = 1500; // ms
    EXPECT_EQ(u.StopPoints(), 150000);
    // Mode 1 limits the stop to 100000 points, so the 150000 that 1500 ms asks for at 100000 per
    // second is cut.
    u.ChooseMode(1);
    EXPECT_EQ(u.m_nStopMode, 2);
    EXPECT_EQ(u.StopPoints(), 100000);
    EXPECT_EQ(u.StopChoices(), (std::vector<std::string> {"Num_Points", "Timed"}));
    // In mode 1 the list lacks the first stop mode, so a list index is one less than the stop
    // mode: mode 2 sits at index 1, and picking index 0 stores 1. In mode 0 index and stop mode
    // are equal, as the pick of 3 below shows.
    EXPECT_EQ(u.StopIndex(), 1);
    u.SelectStop(0);
    EXPECT_EQ(u.m_nStopMode, 1);
    // A negative stop value yields zero points, not a negative count.
    u.m_fStopValue = -20;
    EXPECT_EQ(u.StopPoints(), 0);
    u.ChooseMode(0);
    u.SelectStop(3);
    EXPECT_EQ(u.m_nStopMode, 3);
    EXPECT_FALSE(u.ShowsStopValue());
}

namespace {
// Fixture for tests that need a real document, its files and the program's globals. SetUp runs the
// New steps and one simulated paint, so each test starts with a written current-settings file and
// a cleared apply flag.
class PrefsDoc : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_strSettingsName = "default.kxs";
        g_nSoftwareType = 1;
        g_bScopeMode = 0;
        g_bMulticastTransmit = false;
        m_doc.RunNewSettingsSteps();
        // As the main view does at its paint.
        ViewPaint();
    }
    // The globals outlive a test, so what the fixture and the tests change in these is put back
    // before another test in the same process runs.
    void TearDown() override
    {
        g_nSoftwareType = 0;
        g_bScopeMode = 0;
        g_bMulticastTransmit = false;
        g_hardware = KxHardwareState();
    }
    // The settings file is written only while m_bApplySettings is raised, and writing lowers it.
    // Calling this after a Cancel therefore shows whether anything was put in force.
    void ViewPaint()
    {
        if (m_doc.m_bApplySettings) {
            m_doc.WriteCurrentSettings();
            m_doc.m_bApplySettings = 0;
        }
    }
    // The record the last sheet appended to the log.
    std::string LastLoggedRecord() const
    {
        std::string log = m_dir.Read("ostrand.log");
        // The log gathers records, so the search runs from the end. The offset 18 is the length of
        // the marker with its blank and newline; without a marker the result is an empty string.
        size_t at = log.rfind("KymaDoc Settings \n");
        return at == std::string::npos ? std::string() : log.substr(at + 18);
    }

    // Members are constructed in this order and destroyed in reverse, so the directory and the
    // recorder exist before the document and outlive it.
    CTempProgramDir m_dir;
    CRecordingMessenger m_messenger;
    CKymaDoc m_doc;
};
} // namespace

TEST_F(PrefsDoc, OkWritesEveryPageBackAndCancelChangesNothing)
{
    const std::string before = m_dir.Read("cur_set.kxs");
    // Without this check, a file that was never written would read as empty both times and the
    // comparison after Cancel would prove nothing.
    ASSERT_FALSE(before.empty());

    // Cancel: the record is logged as it stands, nothing is put in force.
    {
        CPrefsSheet sheet(Kind::Serial, 1);
        sheet.Fill(m_doc);
        sheet.m_sampling.m_nChannels = 2;
        sheet.m_aRows[0].m_strTitle = "Pressure";
        sheet.m_network.m_bTransmit = 1;
        // Close is static and receives only the document, so the edits made to the sheet above
        // cannot reach it; Apply is the step that carries them over.
        CPrefsSheet::Close(m_doc, false);
        ViewPaint();
    }
    EXPECT_EQ(m_dir.Read("cur_set.kxs"), before);
    // The file has two lines ahead of the record that the log lacks, so they are put in front
    // before the whole texts are compared.
    EXPECT_EQ("5 \n 1 \n" + LastLoggedRecord(), before);
    EXPECT_EQ(m_doc.m_nChannels, 4);
    EXPECT_FALSE(g_bMulticastTransmit.load());

    CPrefsSheet sheet(Kind::Serial, 1);
    sheet.Fill(m_doc);
    EXPECT_EQ(sheet.m_sampling.m_nSpeed, 200);
    EXPECT_EQ(sheet.m_sampling.m_nComboIndex, 7);
    sheet.m_sampling.m_nChannels = 2;
    // The stop mode and the points must be set before the speed is picked, because the pick reruns
    // the rule of the stop mode in force at that moment.
    sheet.m_sampling.m_nStopMode = 1;
    sheet.m_sampling.m_nStopAfterPoints = 500;
    sheet.m_sampling.SelectSpeed(9); // 1000: the points rule gives 500 ms
    EXPECT_DOUBLE_EQ(sheet.m_sampling.m_dStopAfterTime, 500.0);
    sheet.m_sampling.m_nStartMode = 1;
    sheet.m_sampling.m_fDisplayTime = 2.5f;
    CPrefsSheet::Row& row = sheet.m_aRows[1];
    row.m_strTitle = "Blood Pressure";
    row.m_strUnits = "mmHg";
    // Two calibration points fix the scale: 100 units at 1 V and 0 at 0 V make 100 units per volt,
    // which is what the document's channel must hold.
    row.m_fPoint1Volts = 1.0f;
    row.m_fPoint1Units = 100.0f;
    row.m_fPoint2Volts = 0.0f;
    row.m_fPoint2Units = 0.0f;
    row.m_fYMax = 200.0f;
    row.m_fYMin = 0.0f;
    sheet.m_stim.m_nType = 1;
    sheet.m_stim.m_fFrequency = 50.0f;
    sheet.m_stim.m_fPulseWidth = 4.0f;
    sheet.m_functions.m_nThreshold = 70;
    ASSERT_EQ(sheet.Check(), "");
    // Order matters here: Apply moves the sheet into the document, Close logs the record from the
    // document, and the paint then writes the file. Closing first would log the old values.
    sheet.Apply(m_doc);
    CPrefsSheet::Close(m_doc, true);
    ViewPaint();

    EXPECT_EQ(m_doc.m_nChannels, 2);
    EXPECT_EQ(m_doc.m_bLayoutChanged, 1);
    EXPECT_EQ(m_doc.m_templateBlock.m_nRate, 1000);
    EXPECT_EQ(m_doc.m_nStopAfterPoints, 500);
    // The document keeps this time in seconds while the sheet works in milliseconds, so 500
    // becomes 0.5.
    EXPECT_FLOAT_EQ(m_doc.m_fStopAfterTime, 0.5f);
    EXPECT_FLOAT_EQ(m_doc.m_fDisplayTime, 2.5f);
    const CChannel& c = m_doc.m_templateBlock.GetChannel(1);
    EXPECT_EQ(c.m_strTitle, "Blood Pressure");
    EXPECT_EQ(c.m_strUnits, "mmHg");
    EXPECT_FLOAT_EQ(c.m_fUnitsPerVolt, 100.0f);
    EXPECT_FLOAT_EQ(m_doc.m_display.m_afUserMax[1], 200.0f);
    // 50 Hz is a period of 20 ms, and the 4 ms width leaves 16.
    EXPECT_FLOAT_EQ(m_doc.m_stim.m_fInterval, 16.0f);
    EXPECT_EQ(m_doc.m_stim.m_nMode, 1);
    EXPECT_EQ(m_doc.m_display.m_nThreshold, 70);

    // What was logged is what "\cur_set.kxs" now holds, and the next New
    // brings it back, start and stop modes included.
    const std::string after = m_dir.Read("cur_set.kxs");
    EXPECT_NE(after, before);
    EXPECT_EQ("5 \n 1 \n" + LastLoggedRecord(), after);
    CKymaDoc next;
    next.RunNewSettingsSteps();
    EXPECT_EQ(next.m_nChannels, 2);
    EXPECT_EQ(next.m_templateBlock.m_nRate, 1000);
    EXPECT_EQ(next.m_templateBlock.GetChannel(1).m_strTitle, "Blood Pressure");
    EXPECT_EQ(next.m_nStartMode, 1);
    EXPECT_EQ(next.m_nStopMode, 1);
    EXPECT_EQ(next.m_nStopAfterPoints, 500);
}

TEST_F(PrefsDoc, FillReadsTheDocumentAndComputedChannels)
{
    m_doc.m_stim.m_fPulseWidth = 0;
    m_doc.m_stim.m_fInterval = 0; // no period: the record's frequency stands
    m_doc.m_stim.m_fFrequency = 25;
    m_doc.m_display.m_anFunction[2] = 1;
    // A computed channel shows its function scaling as two calibration points: at 1 V 60 + 5 = 65,
    // and at 0 V the offset 5 alone.
    m_doc.m_templateBlock.GetChannel(2).SetFunctionScaling(60.0f, 5.0f);
    m_doc.m_templateBlock.GetChannel(2).m_strFunctionUnits = "BPM";
    m_doc.m_templateBlock.GetChannel(6).m_strTitle = "Kept";
    m_doc.m_nStopAfterPoints = 500;
    m_doc.m_templateBlock.m_nRate = 1000;
    m_doc.m_nStopMode = 0;

    CPrefsSheet sheet(Kind::Serial, 1);
    sheet.Fill(m_doc);
    EXPECT_FLOAT_EQ(sheet.m_stim.m_fFrequency, 25.0f);
    EXPECT_EQ(sheet.m_sampling.m_nStopMode, 1); // a points limit is a points stop
    EXPECT_DOUBLE_EQ(sheet.m_sampling.m_dStopAfterTime, 500.0);
    const CPrefsSheet::Row& rate = sheet.m_aRows[2];
    EXPECT_FLOAT_EQ(rate.m_fPoint1Units, 65.0f);
    EXPECT_FLOAT_EQ(rate.m_fPoint2Units, 5.0f);
    EXPECT_EQ(rate.m_strUnits, "BPM");
    EXPECT_EQ(sheet.m_aRows[6].m_strTitle, "Kept"); // past the count, not a default
    EXPECT_EQ(sheet.m_network.m_bTransmit, 0);

    // The count published to the channel pages enables its rows; past
    // eight, the maker's edition has no page for them.
    sheet.m_aRows[1].m_bEnabled = 0;
    EXPECT_TRUE(sheet.PublishChannelCount(3));
    EXPECT_EQ(sheet.m_aRows[1].m_bEnabled, 1);
    EXPECT_TRUE(m_messenger.Texts().empty());
    EXPECT_FALSE(sheet.PublishChannelCount(10));
    EXPECT_EQ(m_messenger.Texts(),
        std::vector<std::string> {"You need to enable the channels in the channel page"});
    CPrefsSheet ni(Kind::Ni, 0);
    // Edition 0 has the page for channels 9 to 16, so a count of 12 is accepted here where 10 was
    // refused above.
    EXPECT_TRUE(ni.PublishChannelCount(12));
    EXPECT_EQ(ni.m_aRows[11].m_bEnabled, 1);
}

TEST_F(PrefsDoc, UsbSheetWritesModesFunctionsAndClampedTriggers)
{
    // The model has to be set before the sheet is built and filled, since the test does not set
    // m_bKdq650 itself. TearDown resets the hardware state.
    g_hardware.m_strModel = "KDQ650";
    m_doc.m_nDetectedSource = 4;
    m_doc.m_nDataSource = 4;
    CPrefsSheet sheet(CPrefsSheet::KindFor(m_doc.m_nDetectedSource), 1);
    sheet.Fill(m_doc);
    CPrefsUsb& u = sheet.m_usb;
    EXPECT_TRUE(u.m_bKdq650);
    u.m_anMode[0] = 3; // a range code
    // Leaving a single recording row is what makes speed index 15, 100000 per second, available to
    // the pick below.
    u.m_anMode[1] = u.m_anMode[2] = u.m_anMode[3] = 0;
    u.m_anFunction[1] = 1;
    u.ModesChanged();
    u.SelectSpeed(15);
    // Choice 2 is the first channel, stored as trigger source 0. It must come before the levels
    // are set, because selecting a start reloads both from the stored counts.
    u.SelectStart(2);
    u.m_fBelow = 1e9f;
    u.m_fAbove = -1e9f;
    u.m_nStopMode = 1;
    // Stop mode 1 counts points, so the fraction is dropped and the document receives 250.
    u.m_fStopValue = 250.7f;
    sheet.m_stimPage.SetMode(StimSettings::Constant);
    sheet.m_stimPage.SetValue(0, 2.0);
    // The USB page set has no Network page, yet Apply still carries this value into the global
    // transmit flag.
    sheet.m_network.m_bTransmit = 1;
    ASSERT_EQ(sheet.Check(), "");
    sheet.Apply(m_doc);
    CPrefsSheet::Close(m_doc, true);

    // Despite its name the field holds the mode code itself, so the range code 3 must arrive
    // unchanged and not be reduced to 1.
    EXPECT_EQ(m_doc.m_templateBlock.GetChannel(0).m_bHasData, 3);
    EXPECT_EQ(m_doc.m_templateBlock.GetChannel(1).m_bHasData, 0);
    EXPECT_EQ(m_doc.m_display.m_anFunction[1], 1);
    EXPECT_EQ(m_doc.m_templateBlock.m_nRate, 100000);
    EXPECT_EQ(m_doc.m_display.m_nTriggerSource, 0);
    EXPECT_EQ(m_doc.m_display.m_nTriggerBelow, 65535);
    EXPECT_EQ(m_doc.m_display.m_nTriggerAbove, 0);
    EXPECT_EQ(m_doc.m_nStopAfterPoints, 250);
    EXPECT_EQ(m_doc.m_stim.m_nMode, StimSettings::Constant);
    EXPECT_FLOAT_EQ(m_doc.m_stim.m_fAmplitude, 2.0f);
    EXPECT_TRUE(g_bMulticastTransmit.load());
    EXPECT_EQ(m_doc.m_settings.m_abEnabled[0], 3);
}
