/*
 * Turns a stimulator record into the bytes and request words for two kinds of unit. On the serial
 * side BuildSerialPulses puts the bytes of BuildSerialLevel in front of its timing command. On the
 * USB side BuildTable lays out the segments and passes them to CheckUsbProgram, after which
 * UsbTableBytes and UsbParameters encode the result. Those two clamp or wrap silently and report
 * nothing, so they belong after a successful check.
 */
#include "stimulator/KxStimProgram.h"

#include "base/KxCLocale.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kx {
namespace {

const char* const kRefused = "The stimulator was not programmed: ";

std::string Refusal(const std::string& why)
{
    return kRefused + why;
}

// trunc(x), with the hair of rounding error that decimal inputs carry
// (5 ms x 1000/s is 4.9999999...) taken off first.
int64_t Trunc(double x)
{
    // The nudge goes away from zero, so 4.9999999999 becomes 5 and -2.9999999999 becomes -3. x
    // must be finite and fit in 64 bits, because the cast is undefined otherwise.
    return static_cast<int64_t>(x + (x >= 0 ? 1e-9 : -1e-9));
}

int Clamp12(int64_t code)
{
    return static_cast<int>(std::clamp<int64_t>(code, 0, kStimCodeMax));
}

struct Segment {
    double m_dMs;
    float m_fLevel;
};

// A piece of d ms as whole segments of the longest length that does not
// wrap, then the rest.
void Split(std::vector<Segment>& out, double ms, float level)
{
    // Counts whole pieces in ticks: 1500 ms is 150000 ticks, and 150000 / 65278 gives 2 pieces of
    // 652.78 ms with 194.44 ms left over.
    const int64_t whole = Trunc(ms * 100.0) / kMaxPieceTicks;
    // The size test stops a huge duration from growing the vector without bound. It lets the table
    // run just past the segment limit, so the caller still sees that it is too long.
    for (int64_t k = 0; k < whole && out.size() <= StimSettings::kMaxSegments; ++k)
        out.push_back({kMaxPieceMs, level});
    // Added even when nothing is left, so each call yields at least one segment, possibly of 0 ms.
    // Callers that count segments depend on this.
    out.push_back({std::max(0.0, ms - static_cast<double>(whole) * kMaxPieceMs), level});
}

bool Finite(double v)
{
    return std::isfinite(v);
}

} // namespace

int SerialLevelCode(float volts, int outputZero)
{
    // 0 V gives 2048, 5 V gives 4095 and -5 V gives 0. The offset comes off after truncation, so
    // an offset of 10 moves 0 V to 2038.
    return Clamp12(Trunc(static_cast<double>(volts) * 409.5 + 2048.0) - outputZero);
}

int UsbLevelCode(float volts)
{
    // 0 V gives 2047.5, cut to 2047 or 0x07FF, the same level UsbTableBytes writes into unused
    // entries.
    return Clamp12(Trunc((static_cast<double>(volts) + 5.0) * 409.5));
}

uint16_t UsbDurationWord(float ms)
{
    // 10 ms gives 1000 + 257 = 1257. The mask wraps without notice, so 653 ms would come out as
    // 65557 - 65536 = 21; CheckUsbProgram refuses such lengths beforehand.
    return static_cast<uint16_t>(Trunc(static_cast<double>(ms) * 100.0 + kDurationBias) & 0xFFFF);
}

float StimIntervalFromFrequency(const StimSettings& stim)
{
    // Guards the division; zero, negative and NaN frequencies give 0, which callers can treat like
    // a pulse that fills its period.
    if (!(stim.m_fFrequency > 0.0f))
        return 0.0f;
    return 1000.0f / stim.m_fFrequency - stim.m_fPulseWidth;
}

KxSerialProgram BuildSerialLevel(const StimSettings& stim, int outputZero, bool fullScale)
{
    KxSerialProgram p;
    // These bytes form code 2047 and are sent as they are when fullScale is set, without looking
    // at the amplitude or the offset. Otherwise 1 V with no offset gives 2457 = 0x999, sent as
    // 0x99 then 0x09.
    int low = 0xFF, high = 0x07;
    if (!fullScale) {
        if (!Finite(stim.m_fAmplitude)) {
            p.m_strError = Refusal("the amplitude is not a number.");
            return p;
        }
        const int code = SerialLevelCode(stim.m_fAmplitude, outputZero);
        low = code & 0xFF;
        high = code >> 8;
    }
    p.m_bytes = {'C', static_cast<uint8_t>(low), static_cast<uint8_t>(high)};
    p.m_strDebug = KxFormat(" amplitude low = %d   amplitude high = %d ", low, high);
    p.m_bOk = true;
    return p;
}

// Uses the stored m_fInterval and never reads the frequency, so the interval must be current
// before the call, as CStimPageValues::Apply leaves it. Each refusal returns with no bytes and
// before stim is written.
KxSerialProgram BuildSerialPulses(StimSettings& stim, int firmware, int rate, int outputZero)
{
    KxSerialProgram p;
    const double width = stim.m_fPulseWidth, interval = stim.m_fInterval;
    if (!Finite(width) || !Finite(interval) || width <= 0.0 || rate <= 0) {
        p.m_strError = Refusal("the pulse width must be above 0 ms.");
        return p;
    }
    if (interval <= 0.0) {
        p.m_strError = Refusal("the pulse width must be shorter than the pulse period (1000 / frequency).");
        return p;
    }
    KxSerialProgram level = BuildSerialLevel(stim, outputZero);
    if (!level.m_bOk)
        return level;

    if (firmware > 3) {
        // The unit counts pulses in twos in one byte: 128 would wrap to 0,
        // which it plays as continuous output.
        if (stim.m_nPulseCount < 0 || stim.m_nPulseCount > 127) {
            p.m_strError = Refusal("a serial unit plays at most 127 pulses in a series (0 plays them without end).");
            return p;
        }
        // Durations are counted in samples: at 100000 samples per second a 5 ms pulse is 500.
        const int64_t on = Trunc(rate * width / 1000.0);
        const int64_t off = Trunc(rate * interval / 1000.0);
        // The limit leaves room for the 1 added to the high byte below: 65000 is 0xFDE8, so that
        // byte reaches at most 0xFE.
        if (on > 65000 || off > 65000) {
            p.m_strError = " Either On or Off duration is more than acceptable";
            return p;
        }
        p.m_bytes = level.m_bytes;
        // This form sends the high byte first, raised by 1, then the low byte: 500 = 0x01F4 goes
        // out as 0x02, 0xF4.
        p.m_bytes.push_back('Q');
        p.m_bytes.push_back(static_cast<uint8_t>((on >> 8) + 1));
        p.m_bytes.push_back(static_cast<uint8_t>(on & 0xFF));
        p.m_bytes.push_back(static_cast<uint8_t>((off >> 8) + 1));
        p.m_bytes.push_back(static_cast<uint8_t>(off & 0xFF));
        p.m_bytes.push_back(static_cast<uint8_t>((2 * stim.m_nPulseCount) & 0xFF));
        p.m_strDebug = KxFormat(" time_on = %d   time_off = %d no_of_pulses = %d  m_pulse_width = %f,m_interpulse_delay = %f ",
            static_cast<int>(on), static_cast<int>(off), stim.m_nPulseCount, width, interval);
        p.m_bOk = true;
        return p;
    }

    // Older units time with a hardware timer of 921.6 ticks per millisecond.
    if (width > 12500.0 || interval > 12500.0) {
        p.m_strError = " Either On or Off duration is more than acceptable";
        return p;
    }
    // Longer times are divided into equal parts of at most 50 ms, since 50 x 921.6 = 46080 ticks
    // still fits 16 bits. 120 ms gives a multiplier of 1 + 2 = 3 and parts of 40 ms. The 12500 ms
    // limit above holds the multiplier to 251, which fits the single byte it is sent in.
    int onMultiplier = width > 50.0 ? 1 + static_cast<int>(Trunc(width / 50.0)) : 1;
    int offMultiplier = interval > 50.0 ? 1 + static_cast<int>(Trunc(interval / 50.0)) : 1;
    if (onMultiplier > 255) {
        p.m_strError = " On  duration is more than acceptable";
        return p;
    }
    if (offMultiplier > 255) {
        p.m_strError = " Off  duration is more than acceptable";
        return p;
    }
    // Units without multipliers would play the reloads as 50 ms pieces:
    // refused before anything is sent rather than after.
    if (firmware <= 2 && (onMultiplier > 1 || offMultiplier > 1)) {
        p.m_strError = " You need updated firmware to use pulse width or interpulse duration greater than 50mSec";
        return p;
    }
    if (stim.m_nPulseCount < 0 || stim.m_nPulseCount > 255 || stim.m_nTrainCount < 0 || stim.m_nTrainCount > 255) {
        p.m_strError = Refusal("this unit counts at most 255 pulses and 255 trains.");
        return p;
    }
    // The timer value is 0xFFFF less the ticks of one part: 40 ms is 36864 ticks, giving 28671.
    const int onReload = 0xFFFF - static_cast<int>(Trunc(width / onMultiplier * 921.6));
    const int offReload = 0xFFFF - static_cast<int>(Trunc(interval / offMultiplier * 921.6));
    // Stored only now that every refusal is past, so a refused program leaves the earlier
    // multipliers in place.
    stim.m_nOnMultiplier = onMultiplier;
    stim.m_nOffMultiplier = offMultiplier;
    p.m_bytes = level.m_bytes;
    p.m_bytes.push_back('Q');
    // Here the low byte goes before the high one and nothing is added, the reverse of the form for
    // newer firmware.
    for (int v : {onReload & 0xFF, onReload >> 8, offReload & 0xFF, offReload >> 8, stim.m_nPulseCount, 0xFF, 0xFF,
             stim.m_nTrainCount})
        p.m_bytes.push_back(static_cast<uint8_t>(v));
    // Firmware 2 and older gets no multiplier bytes; the check above has made sure both are 1
    // there.
    if (firmware > 2) {
        p.m_bytes.push_back(static_cast<uint8_t>(onMultiplier));
        p.m_bytes.push_back(static_cast<uint8_t>(offMultiplier));
    }
    p.m_strDebug = KxFormat(" time_on = %d   time_off = %d no_of_pulses = %d train_delay = %d number of train = %d "
                            "m_pulse_width = %f,m_interpulse_delay = %f, m_scale_factor_on = %d , m_scale_factor_off = %d",
        onReload, offReload, stim.m_nPulseCount, stim.m_nTrainInterval, stim.m_nTrainCount, width, interval,
        onMultiplier, offMultiplier);
    p.m_bOk = true;
    return p;
}

bool CheckUsbProgram(const StimSettings& stim, std::string& error)
{
    // Comes first because the count bounds the array loop below.
    if (stim.m_nPointCount < 1 || stim.m_nPointCount > StimSettings::kMaxSegments) {
        error = Refusal(KxFormat("the table holds %d segments; the unit plays 1 to 32.", stim.m_nPointCount));
        return false;
    }
    for (int i = 0; i < stim.m_nPointCount; ++i) {
        const float ms = stim.m_afSegmentDuration[i];
        // Finite is asked before Trunc, whose cast cannot take NaN. Comparing whole ticks rather
        // than milliseconds lets 652.78 pass although its float is slightly larger.
        if (!Finite(ms) || ms < 0.0f || Trunc(ms * 100.0) > kMaxPieceTicks || !Finite(stim.m_afSegmentLevel[i])) {
            error = Refusal(KxFormat("segment %d lasts %.2f ms; the unit plays segments of 0 to %.2f ms.", i + 1,
                static_cast<double>(ms), kMaxPieceMs));
            return false;
        }
    }
    // 0 repeats play without end, as Constant asks; 256 would wrap to it.
    if (stim.m_nRepeatCount < 0 || stim.m_nRepeatCount > 255) {
        error = Refusal(KxFormat("it repeats %d times; the unit counts 0 (without end) to 255.", stim.m_nRepeatCount));
        return false;
    }
    // The delay is sent without the 257 bias, so it may use all 16 bits, unlike a segment's
    // duration.
    if (!Finite(stim.m_fStartDelay) || stim.m_fStartDelay < 0.0f || Trunc(stim.m_fStartDelay * 100.0) > 0xFFFF) {
        error = Refusal("the start delay must be between 0 and 655.35 ms on the USB unit.");
        return false;
    }
    return true;
}

// Each mode fills a local table plus a point and repeat count, which are copied into the record
// together at the end. Custom is the exception: its segments are already in the record, so they
// are only checked and nothing is rewritten.
bool BuildTable(StimSettings& stim, std::string& error)
{
    std::vector<Segment> table;
    int points = 0, repeats = 1;
    float interval = stim.m_fInterval;
    const bool pulsed = stim.m_nMode == StimSettings::Pulses || stim.m_nMode == StimSettings::Trains;
    if (pulsed) {
        if (!(stim.m_fFrequency > 0.0f) || !Finite(stim.m_fFrequency)) {
            error = Refusal("the pulse frequency must be above 0 Hz.");
            return false;
        }
        interval = StimIntervalFromFrequency(stim);
        if (!(stim.m_fPulseWidth > 0.0f) || !(interval > 0.0f)) {
            error = Refusal("the pulse width must be above 0 ms and shorter than the pulse period (1000 / frequency).");
            return false;
        }
    }
    switch (stim.m_nMode) {
    case StimSettings::Off:
        // All entries are set to 0 V and 0 ms, though only the first counts as a point.
        table.assign(StimSettings::kMaxSegments, {0.0, 0.0f});
        points = 1;
        repeats = 1;
        break;
    case StimSettings::Pulses:
        // The table holds one period and the repeat count plays the series. At 1 Hz with a 10 ms
        // pulse, the 990 ms interval splits into 652.78 and 337.22 ms, making 3 points.
        Split(table, stim.m_fPulseWidth, stim.m_fAmplitude);
        Split(table, interval, 0.0f);
        if (table.size() >= StimSettings::kMaxSegments) {
            error = Refusal("the pulse and its interval need more segments than the unit holds.");
            return false;
        }
        points = static_cast<int>(table.size());
        repeats = stim.m_nPulseCount;
        break;
    case StimSettings::Trains: {
        // Train pulses and intervals are pushed without Split, so each must fit a single segment;
        // 650 ms stays under the 652.78 ms limit.
        if (stim.m_fPulseWidth >= 650.0f || interval >= 650.0f) {
            error = Refusal("in trains the pulse width and the interval must each be below 650 ms.");
            return false;
        }
        if (stim.m_nPulseCount < 1 || 2 * stim.m_nPulseCount > StimSettings::kMaxSegments) {
            error = Refusal(KxFormat("a train of %d pulses needs %d segments; the unit holds 32 (at most 16 pulses).",
                stim.m_nPulseCount, 2 * stim.m_nPulseCount));
            return false;
        }
        for (int k = 0; k < stim.m_nPulseCount; ++k) {
            table.push_back({stim.m_fPulseWidth, stim.m_fAmplitude});
            table.push_back({interval, 0.0f});
        }
        if (stim.m_nTrainCount > 1) {
            // The train interval runs from start to start, so the pulses' own periods are taken
            // off. With 2000 ms and 10 pulses at 20 Hz, the gap is 2000 - 500 = 1500 ms, or 3
            // segments after the 20 of the pulses. As Split adds at least one segment, 16 pulses
            // fit only when there is a single train.
            const double gap = std::max(0.0, stim.m_nTrainInterval - stim.m_nPulseCount * 1000.0 / stim.m_fFrequency);
            Split(table, gap, 0.0f);
        }
        // A gap cut to fit would bring the trains closer than set.
        if (table.size() > StimSettings::kMaxSegments) {
            error = Refusal("the pulses and the gap between trains need more segments than the unit holds.");
            return false;
        }
        points = static_cast<int>(table.size());
        repeats = stim.m_nTrainCount;
        break;
    }
    case StimSettings::Constant:
        table.assign(StimSettings::kMaxSegments, {kMaxPieceMs, stim.m_fAmplitude});
        points = 1;
        repeats = 0;
        break;
    case StimSettings::Step: {
        const int n = stim.m_nStepCount;
        // n steps visit n + 1 levels because both ends are played: 0 V to 4 V in 4 steps gives 0,
        // 1, 2, 3 and 4 V. With gaps each level takes two segments, so 15 steps fill the table;
        // without them one closing segment is added, so 30 do.
        const bool gaps = stim.m_fInterStepWidth > 0.0f;
        const int needed = gaps ? 2 * n + 2 : n + 2;
        if (n < 1) {
            error = Refusal("the number of steps must be at least 1.");
            return false;
        }
        if (needed > StimSettings::kMaxSegments) {
            error = Refusal(KxFormat("%d steps need %d segments; the unit holds 32.", n, needed));
            return false;
        }
        if (!(stim.m_fStepWidth >= 0.0f) || Trunc(stim.m_fStepWidth * 100.0) > kMaxPieceTicks
            || Trunc(stim.m_fInterStepWidth * 100.0) > kMaxPieceTicks) {
            error = Refusal(KxFormat("a step or the gap after it is longer than the unit's longest segment (%.2f ms).",
                kMaxPieceMs));
            return false;
        }
        const double size = (static_cast<double>(stim.m_fEndAmplitude) - stim.m_fAmplitude) / n;
        for (int k = 0; k <= n; ++k) {
            table.push_back({stim.m_fStepWidth, static_cast<float>(stim.m_fAmplitude + k * size)});
            if (gaps)
                table.push_back({stim.m_fInterStepWidth, stim.m_fHoldingPotential});
        }
        // Closes on the holding potential, as the last gap does in the other layout.
        if (!gaps)
            table.push_back({kMaxPieceMs, stim.m_fHoldingPotential});
        points = static_cast<int>(table.size());
        repeats = 1;
        break;
    }
    case StimSettings::Custom:
        return CheckUsbProgram(stim, error);
    default:
        error = Refusal(KxFormat("the stimulator mode %d is not known.", stim.m_nMode));
        return false;
    }

    // Works on a copy so that a failed check leaves the caller's record alone. Clearing both
    // arrays removes segments left from a longer table.
    StimSettings built = stim;
    std::fill(std::begin(built.m_afSegmentDuration), std::end(built.m_afSegmentDuration), 0.0f);
    std::fill(std::begin(built.m_afSegmentLevel), std::end(built.m_afSegmentLevel), 0.0f);
    for (size_t i = 0; i < table.size() && i < StimSettings::kMaxSegments; ++i) {
        built.m_afSegmentDuration[i] = static_cast<float>(table[i].m_dMs);
        built.m_afSegmentLevel[i] = table[i].m_fLevel;
    }
    built.m_nPointCount = points;
    built.m_nRepeatCount = repeats;
    if (pulsed)
        built.m_fInterval = interval;
    built.m_nLastProgrammed = 4;
    // Catches what the modes did not test themselves, such as the start delay or a pulse count of
    // 300 that has become the repeat count.
    if (!CheckUsbProgram(built, error))
        return false;
    stim = built;
    return true;
}

std::array<uint8_t, kUsbTableBytes> UsbTableBytes(const StimSettings& stim)
{
    std::array<uint8_t, kUsbTableBytes> bytes {};
    const int used = std::clamp(stim.m_nPointCount, 0, static_cast<int>(StimSettings::kMaxSegments));
    for (int i = 0; i < StimSettings::kMaxSegments; ++i) {
        // The fillers equal the codes for 0 V and 0 ms. A used segment of 1 V for 10 ms gives
        // 0x0999 and 0x04E9, stored as 99 09 E9 04.
        uint16_t level = 0x07FF, duration = 0x0101;
        if (i < used) {
            level = static_cast<uint16_t>(UsbLevelCode(stim.m_afSegmentLevel[i]));
            duration = UsbDurationWord(stim.m_afSegmentDuration[i]);
        }
        bytes[static_cast<size_t>(4 * i)] = static_cast<uint8_t>(level & 0xFF);
        bytes[static_cast<size_t>(4 * i + 1)] = static_cast<uint8_t>(level >> 8);
        bytes[static_cast<size_t>(4 * i + 2)] = static_cast<uint8_t>(duration & 0xFF);
        bytes[static_cast<size_t>(4 * i + 3)] = static_cast<uint8_t>(duration >> 8);
    }
    return bytes;
}

void UsbParameters(const StimSettings& stim, uint16_t& value, uint16_t& index)
{
    const int points = std::clamp(stim.m_nPointCount, 0, static_cast<int>(StimSettings::kMaxSegments));
    // 5 repeats of 3 points give 0x0503.
    value = static_cast<uint16_t>(((stim.m_nRepeatCount & 0xFF) << 8) + points);
    index = static_cast<uint16_t>(std::clamp<int64_t>(Trunc(stim.m_fStartDelay * 100.0), 0, 0xFFFF));
}

} // namespace kx
