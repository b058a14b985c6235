/*
 * Checks the channel menu, the scale arithmetic and the filter helpers by calling them directly,
 * with no view or document. The menu tests fill a KxChannelMenuState, build the menu from it and
 * compare either its outline as text or the command ids it checks. The scaling tests feed in
 * limits and calibrations whose results can be worked out by hand. The filter tests look at the
 * preview curve and then measure the mains presets through the gain of CChannelFilter itself. The
 * tests share no state, so their order does not matter.
 */
#include "chart/KxChannelMenu.h"
#include "chart/KxChannelScaling.h"
#include "chart/KxFilterPreview.h"
#include "model/CChannel.h"
#include "model/signals/CChannelFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {
// The menu as one line: entries by text, sub-menus in brackets, separators
// as "|", checked entries with a "*".
std::string Outline(const std::vector<KxMenuItem>& menu)
{
    std::string s;
    for (const KxMenuItem& m : menu) {
        // The comma goes before an entry, so neither the line nor a bracket ends with one.
        if (!s.empty())
            s += ", ";
        if (m.IsSeparator()) {
            s += "|";
            continue;
        }
        s += m.text;
        if (m.checked)
            s += "*";
        // The same function writes the sub-menu, so its entries get their own commas and stars:
        // "Input Mode [Off, Record*]".
        if (!m.sub.empty())
            s += " [" + Outline(m.sub) + "]";
    }
    return s;
}

// Starts with "Raw Data", which is 8 characters long. The cases cut it off with substr(8) and put
// "Raw Data*" in its place, so a change to the first entry must keep that length in step.
const char kFunctions[] = "Raw Data, Periodic [Rate, Frequency, Period, Max, Min, Mean], "
                          "Integral [Regular, Abs.Integral], Derivative, Spirometry [Calibrate, Volume]";
const char kTail[] = "Dac Output, Set Raw Ch.";
} // namespace

// The five input modes appear on the first two channels when the unit model is 3 or beta is on;
// model 4 gets the short list. Beta also adds Filter, but not on the first channel, which has no
// function entries.
TEST(ChannelMenu, EntriesByChannelModelAndBetaMode)
{
    const std::string common = "Invert, Units, SetScale";
    const std::string modesUsb = "Input Mode [Off, BNC*, 3-10KHz, 0.03-150Hz, 0.3-35Hz]";
    const std::string modesPlain = "Input Mode [Off, Record*]";
    const std::string cardiac = "Cardiac [Lead III, Lead aVL, Lead aVR, Lead aVF, Angle]";
    const std::string fn = std::string(kFunctions);
    struct Case {
        int channel;
        int unitModel;
        bool beta;
        std::string expected;
    } cases[] = {
        // The first channel: only input mode and the scale entries.
        {0, 0, false, modesPlain + ", " + common},
        {0, 3, false, modesUsb + ", " + common},
        {0, 4, false, modesPlain + ", " + common},
        {0, 0, true, modesUsb + ", " + common},
        {1, 0, false, modesPlain + ", " + common + ", |, Raw Data*" + fn.substr(8) + ", " + kTail},
        {1, 3, false, modesUsb + ", " + common + ", |, Raw Data*" + fn.substr(8) + ", " + kTail},
        {1, 0, true, modesUsb + ", " + common + ", |, Raw Data*" + fn.substr(8) + ", Filter, " + kTail},
        // From the third channel on: cardiac leads; input modes only on two.
        {2, 3, false,
            modesPlain + ", " + common + ", |, Raw Data*" + fn.substr(8) + ", " + cardiac + ", " + kTail},
        {15, 0, true,
            modesPlain + ", " + common + ", |, Raw Data*" + fn.substr(8) + ", " + cardiac + ", Filter, "
                + kTail},
    };
    for (const Case& c : cases) {
        KxChannelMenuState s;
        s.channel = c.channel;
        // Mode 1 is the second entry of either list, hence the star on BNC or on Record. The
        // function stays at its default, which puts the star on Raw Data.
        s.inputMode = 1;
        s.unitModel = c.unitModel;
        s.beta = c.beta;
        EXPECT_EQ(Outline(KxBuildChannelMenu(s)), c.expected)
            << "channel " << c.channel << " model " << c.unitModel << " beta " << c.beta;
    }
}

// Some ids carry the channel: with channel 5, Invert is 1506 + 5 = 1511 and Units is 1398 + 5 =
// 1403. Others, such as Volume and Filter, are the same for all channels, so the view has to
// remember which channel the menu was opened on.
TEST(ChannelMenu, CommandIdsFollowTheChannelAndTheCurrentChoicesAreChecked)
{
    KxChannelMenuState s;
    s.channel = 5;
    s.beta = true;
    const std::vector<KxMenuItem> menu = KxBuildChannelMenu(s);
    for (auto [id, text] : std::vector<std::pair<int, std::string>> {{1511, "Invert"}, {1403, "Units"},
             {33049, "SetScale"}, {33065, "Set Raw Ch."}, {33081, "Calibrate"}, {33116, "Volume"},
             {33142, "Lead aVR"}, {33212, "Filter"}, {33121, "Dac Output"}, {33204, "Off"}}) {
        const KxMenuItem* m = KxFindMenuItem(menu, id);
        ASSERT_NE(m, nullptr) << id;
        EXPECT_EQ(m->text, text);
    }
    // A function code is checked at 33100 + code, so 45 gives 33145, except the filter: 22 gives
    // 33212. The input mode is checked at 33204 + mode.
    struct Case {
        int function;
        int inputMode;
        std::vector<int> checked;
    } cases[] = {
        {0, 0, {33100, 33204}},
        {3, 1, {33103, 33205}},
        {11, 0, {33111, 33204}},
        {16, 0, {33116, 33204}},
        {45, 0, {33145, 33204}},
        {22, 0, {33204, 33212}},
        // A code from a damaged file checks no other command.
        {104, 0, {33204}},
        {-7, 0, {33204}},
    };
    for (const Case& c : cases) {
        s.function = c.function;
        s.inputMode = c.inputMode;
        std::vector<int> checked;
        // A std::function held by name, because the lambda has to call itself for the sub-menus.
        std::function<void(const std::vector<KxMenuItem>&)> walk = [&](const std::vector<KxMenuItem>& items) {
            for (const KxMenuItem& m : items) {
                if (m.checked)
                    checked.push_back(m.id);
                walk(m.sub);
            }
        };
        walk(KxBuildChannelMenu(s));
        // The walk meets the input mode before the functions, so 33204 comes ahead of 33100; the
        // expected lists are in ascending order.
        std::sort(checked.begin(), checked.end());
        EXPECT_EQ(checked, c.checked) << "function " << c.function;
    }
}

// The top and bottom edges belong to no strip: y = 330, shared by both, gives -1, while 329 and
// 331 hit. To the right a click still counts past the strip's own edge at 975, up to 989 for a
// width of 1000.
TEST(ChannelMenu, StripUnderTheClick)
{
    KxChartLayout lay;
    lay.channels = 2;
    lay.strip[0] = {0, 30, 975, 330};
    lay.strip[1] = {0, 330, 975, 630};
    struct Case {
        int x, y, strip;
    } cases[] = {{10, 31, 0}, {10, 329, 0}, {10, 330, -1}, {10, 331, 1}, {10, 30, -1}, {10, 700, -1},
        {989, 100, 0}, {990, 100, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(KxMenuStripAt(lay, 1000, c.x, c.y), c.strip) << c.x << "," << c.y;
}

TEST(ChannelScaling, AutoScaleSpanAndMargin)
{
    // An offset in the calibration does not change the span: 0.2 V in units.
    EXPECT_FLOAT_EQ(KxAutoScaleSpan(1.0f, 0), 0.2f);
    // An inverted channel has a negative scale, but the span stays positive: 50 * 0.2 = 10.
    EXPECT_FLOAT_EQ(KxAutoScaleSpan(-50.0f, 0), 10.0f);
    // With function code 3 the calibration is not used: the span is 1, not 50 * 0.2.
    EXPECT_FLOAT_EQ(KxAutoScaleSpan(50.0f, 3), 1.0f);
    float max = 0, min = 0;
    // A flat signal at 1 V: 0.2 V around it, 0.5 % on top, a little more below.
    KxAutoScaleLimits(1.0f, 1.0f, 0.2f, max, min);
    EXPECT_FLOAT_EQ(max, 1.1f + 0.2f * 0.005f);
    // The lower margin is taken from the range already widened at the top: 1.101 - 0.9 = 0.201,
    // and 0.5 % of that is 0.001005.
    EXPECT_FLOAT_EQ(min, 0.9f - (max - 0.9f) * 0.005f);
    // A wide signal keeps its range, with the margin.
    KxAutoScaleLimits(4.0f, -2.0f, 0.2f, max, min);
    // The range of 6 exceeds the span of 0.2, so it is kept: 0.5 % of 6 is 0.03.
    EXPECT_FLOAT_EQ(max, 4.03f);
    EXPECT_FLOAT_EQ(min, -2.0f - 6.03f * 0.005f);
}

TEST(ChannelScaling, FullScaleChecksAndAveraging)
{
    CChannel c;
    c.SetHardwareCalibration(10.0f / 8192.0f, -5.0f);
    c.SetUnitsLine(20.0f, 100.0f, "mmHg");
    float max = 0, min = 0;
    KxFullScaleLimits(c, max, min);
    EXPECT_FLOAT_EQ(max, 200.0f);
    EXPECT_FLOAT_EQ(min, 0.0f);

    // An empty text means accepted. The maximum comes first and must lie above the minimum; NAN
    // needs care because each ordered comparison with it is false.
    EXPECT_EQ(KxCheckScale(5, -5), "");
    EXPECT_NE(KxCheckScale(1, 1), "");
    EXPECT_NE(KxCheckScale(-1, 1), "");
    EXPECT_NE(KxCheckScale(NAN, 1), "");
    // Equal readings leave no line to draw through the two points, and equal targets would give a
    // scale of 0.
    EXPECT_NE(KxCheckConversion(1.0, 1.0, 0, 10), "");
    EXPECT_NE(KxCheckConversion(1.0, 2.0, 5, 5), "");
    EXPECT_EQ(KxCheckConversion(1.0, 2.0, 0, 10), "");
    float scale = 0, offset = 0;
    // 1 goes to 10 and 3 to 30: scale (30 - 10) / (3 - 1) = 10, offset 10 - 10 * 1 = 0.
    KxFunctionConversion(1.0, 3.0, 10, 30, scale, offset);
    EXPECT_FLOAT_EQ(scale, 10.0f);
    EXPECT_FLOAT_EQ(offset, 0.0f);
    // The limit goes back through the old line and out through the new one: (3 - 0) / 1 = 3, then
    // 10 * 3 + 5 = 35.
    EXPECT_FLOAT_EQ(KxConvertLimit(3.0f, 1.0f, 0.0f, 10.0f, 5.0f), 35.0f);

    // Counts 0, 8, 16, ...: the mean of a window is its middle sample, and
    // the window stops at the ends of the samples.
    c.SetSize(10);
    for (int i = 0; i < 10; ++i)
        c.m_samples[static_cast<size_t>(i)] = static_cast<uint16_t>(8 * i);
    const double step = 8 * 10.0 / 8192.0;
    EXPECT_NEAR(KxMeanVolts(c, 4, 0), -5.0 + 4 * step, 1e-6);
    EXPECT_NEAR(KxMeanVolts(c, 4, 2), -5.0 + 4 * step, 1e-6);
    // Two samples either side of 0 leaves samples 0 to 2, with their mean at sample 1.
    EXPECT_NEAR(KxMeanVolts(c, 0, 2), -5.0 + 1 * step, 1e-6);
    // Three either side of 9 leaves samples 6 to 9, with their mean at 7.5.
    EXPECT_NEAR(KxMeanVolts(c, 9, 3), -5.0 + 7.5 * step, 1e-6);
    EXPECT_NEAR(KxMeanVolts(c, 4, -3), -5.0 + 4 * step, 1e-6);
}

TEST(FilterDialog, PreviewAndTexts)
{
    std::vector<float> x, y;
    // Equal sliders: an empty stop band, everything passes.
    KxFilterPreview(30, 30, 100, x, y);
    ASSERT_EQ(y.size(), 100u);
    for (float v : y)
        EXPECT_EQ(v, 100.0f);
    // Low below high is a band-pass. The lower edge passes and the upper one does not: points 10
    // to 19 are at 100.
    KxFilterPreview(10, 20, 100, x, y);
    EXPECT_EQ(y[9], 0.0f);
    EXPECT_EQ(y[10], 100.0f);
    EXPECT_EQ(y[19], 100.0f);
    EXPECT_EQ(y[20], 0.0f);
    KxFilterPreview(60, 40, 250, x, y);
    EXPECT_EQ(y[39], 100.0f);
    EXPECT_EQ(y[40], 0.0f);
    EXPECT_EQ(y[59], 0.0f);
    EXPECT_EQ(y[60], 100.0f);
    // The points are spread over 250 Hz: 99 * 250 / 100 = 247.5, cut to a whole number.
    EXPECT_EQ(x[99], 247.0f);
    EXPECT_EQ(KxFilterTop(201), 100);
    EXPECT_EQ(KxLowFilterText(25), "Low Filter = 25 Hz");
    EXPECT_EQ(KxHighFilterText(100), "High Filter = 100 Hz");
}

// Measured against the filter's own response: the preset must take the hum
// out and leave the signal 10 Hz away.
TEST(FilterDialog, MainsPresetsRejectTheHumAndPassTheRest)
{
    // KxMainsNotch gives its limits as fractions of the sampling rate, the form Set and Gain take,
    // so mains and hz are divided by the rate too.
    for (int rate : {200, 1000, 10000}) {
        for (double mains : {50.0, 60.0}) {
            float low = 0, high = 0;
            ASSERT_TRUE(KxMainsNotch(rate, mains, low, high)) << rate;
            EXPECT_LT(high, low) << "a band-stop";
            CChannelFilter f;
            f.Set(low, high);
            ASSERT_EQ(f.GetKind(), CChannelFilter::kBandStop);
            const double atMains = 20 * std::log10(f.Gain(mains / rate));
            // -30 dB is a gain of about 0.03. A gain of exactly 0 gives minus infinity and passes
            // as well.
            EXPECT_LT(atMains, -30.0) << rate << " Hz rate, " << mains << " Hz";
            double worst = 0;
            for (double hz = 0; hz <= rate / 2.0; hz += 0.25) {
                // Frequencies less than 10 Hz from the mains are left out; those exactly 10 Hz
                // away are measured.
                if (std::fabs(hz - mains) < 10.0)
                    continue;
                worst = std::max(worst, std::fabs(20 * std::log10(f.Gain(hz / rate))));
            }
            EXPECT_LT(worst, 1.0) << rate << " Hz rate, " << mains << " Hz";
        }
    }
    float low = 0, high = 0;
    // At 100 samples/s the mains sits right at half the rate, and a rate of 0 has no frequencies
    // at all; both are refused.
    EXPECT_FALSE(KxMainsNotch(100, 50, low, high));
    EXPECT_FALSE(KxMainsNotch(0, 50, low, high));
}
