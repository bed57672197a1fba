#include "core/ParameterText.h"

#include <cmath>
#include <limits>

namespace krevo
{
namespace
{
    float sane (float v) noexcept
    {
        return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : (v > 0.0f ? 1.0f : 0.0f);
    }

    juce::String decibels (double gain)
    {
        const auto db = gain > 0.0 ? std::max (-100.0, 20.0 * std::log10 (gain)) : -100.0;
        auto text = ParameterText::fixed (db, 1);

        if (text.contains ("-100"))
            return "-inf dB";

        // unity gain reads 0.0dB, not -0.0dB, even when the curve lands a hair below 1
        if (text == "-0.0")
            text = "0.0";

        return text + "dB";
    }

    juce::String secondsOrMilliseconds (float milliseconds)
    {
        if (milliseconds > 999.0f)
            return ParameterText::fixed (static_cast<double> (milliseconds) / 1000.0, 2) + "sec";

        return juce::String (static_cast<int> (milliseconds)) + "ms";
    }

    /** A typed text split into its leading number and the unit after it (trimmed, lower case). */
    struct NumberAndUnit
    {
        double number = 0.0;
        bool hasNumber = false;
        juce::String unit;
    };

    NumberAndUnit split (const juce::String& text)
    {
        const auto trimmed = text.trim().toLowerCase();

        // walked with a pointer: indexing a juce::String counts from its start each time, which made a long run
        // of digits take time growing with its square
        const auto start = trimmed.getCharPointer();
        auto end = start;
        bool hasDigit = false;

        for (;; ++end)
        {
            const auto c = *end;
            const bool digit = c >= '0' && c <= '9';

            if (! digit && c != '+' && c != '-' && c != '.')
                break;

            hasDigit = hasDigit || digit;
        }

        NumberAndUnit result;
        result.hasNumber = hasDigit;
        result.number = juce::String (start, end).getDoubleValue();
        result.unit = juce::String (end).trim();
        return result;
    }

    std::optional<float> normalised (double v)
    {
        if (! std::isfinite (v))
            return std::nullopt;

        return static_cast<float> (juce::jlimit (0.0, 1.0, v));
    }

    /** Truncating texts (whole steps, ms, %, Hz) cover a range of values: keep the exact inverse when it shows the
        same text as the middle of that range, else take the middle, so a typed text always reads back as typed. */
    std::optional<float> preferExact (ParameterKind kind, double exact, double middle)
    {
        const auto exactValue = normalised (exact);
        const auto middleValue = normalised (middle);

        if (! exactValue || ! middleValue)
            return std::nullopt;

        return ParameterText::text (kind, *exactValue) == ParameterText::text (kind, *middleValue) ? exactValue
                                                                                                  : middleValue;
    }

    // The two readings below give NaN for a text that is not one, a plain number passed on by value: GCC 12
    // warned of an optional<double> payload "maybe used uninitialized" in sanitized builds.
    constexpr auto notAReading = std::numeric_limits<double>::quiet_NaN();

    /** Exact and middle values of a typed decay in milliseconds; whole milliseconds truncate below one second. */
    std::optional<float> decayValue (ParameterKind kind, double ms, double msAtOne)
    {
        if (std::isnan (ms))
            return std::nullopt;

        const auto middle = ms < 999.5 ? std::min (std::floor (ms) + 0.5, 999.0) : ms;
        return preferExact (kind, ms / msAtOne, middle / msAtOne);
    }

    /** The gain a typed level in dB stands for, or NaN. */
    double decibelsToGain (const NumberAndUnit& parsed)
    {
        if (! parsed.hasNumber)
            return parsed.unit.startsWith ("-inf") || parsed.unit.startsWith ("inf") ? 0.0 : notAReading;

        if (parsed.unit.isNotEmpty() && parsed.unit != "db")
            return notAReading;

        return parsed.number <= -100.0 ? 0.0 : std::pow (10.0, parsed.number / 20.0);
    }

    /** A typed time in milliseconds, or NaN. */
    double milliseconds (const NumberAndUnit& parsed)
    {
        if (! parsed.hasNumber)
            return notAReading;

        if (parsed.unit.isEmpty() || parsed.unit == "ms")
            return parsed.number;

        if (parsed.unit == "s" || parsed.unit == "sec")
            return parsed.number * 1000.0;

        return notAReading;
    }
} // namespace

juce::String ParameterText::fixed (double x, int decimals)
{
    const auto scale = std::pow (10.0, decimals);
    const auto scaled = static_cast<juce::int64> (std::round (std::abs (x) * scale));
    const auto unit = static_cast<juce::int64> (scale);
    auto text = juce::String (scaled / unit);

    if (decimals > 0)
        text << "." << juce::String (scaled % unit).paddedLeft ('0', decimals);

    return (x < 0.0 ? "-" : "") + text;
}

juce::String ParameterText::text (ParameterKind kind, float value)
{
    const auto v = sane (value);
    const auto x = static_cast<double> (v);

    switch (kind)
    {
        case ParameterKind::pan:
        {
            const auto steps = static_cast<int> (v * 200.0f - 100.0f);   // truncates toward zero
            if (steps == 0)
                return "Center";

            return juce::String (std::abs (steps)) + (steps > 0 ? "R" : "L");
        }

        case ParameterKind::pitch:
        {
            const auto semitones = v * 24.0f - 12.0f;
            return (semitones > 0.0f ? "+" : "") + fixed (semitones, 1) + "st";
        }

        case ParameterKind::volume:
            return decibels (static_cast<double> (v * v));

        case ParameterKind::kickDecay:
            return juce::String (x < 0.025 ? 5 : static_cast<int> (200.0f * v)) + "ms";

        case ParameterKind::snareDecay:
            return juce::String (x < 0.1 ? 20 : static_cast<int> (200.0f * v)) + "ms";

        case ParameterKind::hiHatDecay:
            return secondsOrMilliseconds (x < 0.03 ? 30.0f : 1000.0f * v);

        case ParameterKind::cymbalDecay:
            // reads twice the decay the cymbal really has; users know the knob by these numbers
            return secondsOrMilliseconds (x < 0.1 ? 400.0f : 4000.0f * v);

        case ParameterKind::filterCutoff:
        {
            const auto hz = std::exp (6.907755 * x + 2.9957323);
            if (hz > 999.0)
                return fixed (hz / 1000.0, 1) + "kHz";

            return juce::String (static_cast<int> (hz)) + "Hz";
        }

        case ParameterKind::filterResonance:
        case ParameterKind::drive:
        case ParameterKind::reverb:
        case ParameterKind::compressor:
            return juce::String (static_cast<int> (100.0f * v)) + "%";

        case ParameterKind::masterGain:
            return decibels (ParameterMapping::masterGain (v));

        case ParameterKind::mute:
            return v > 0.5f ? "mute" : "on";

        case ParameterKind::bypass:
            return v < 0.5f ? "off" : "on";
    }

    return {};
}

std::optional<float> ParameterText::value (ParameterKind kind, const juce::String& text)
{
    const auto parsed = split (text);
    const auto& unit = parsed.unit;

    switch (kind)
    {
        case ParameterKind::pan:
        {
            if (! parsed.hasNumber)
                return unit == "center" || unit == "centre" || unit == "c" ? std::optional<float> (0.5f)
                                                                            : std::nullopt;
            if (unit.isNotEmpty() && unit != "r" && unit != "l")
                return std::nullopt;

            const auto steps = std::trunc (unit == "l" ? -std::abs (parsed.number) : parsed.number);
            const auto middle = steps > 0.0 ? steps + 0.5 : (steps < 0.0 ? steps - 0.5 : 0.0);
            return preferExact (kind, (steps + 100.0) / 200.0, (middle + 100.0) / 200.0);
        }

        case ParameterKind::pitch:
        {
            if (! parsed.hasNumber || (unit.isNotEmpty() && unit != "st"))
                return std::nullopt;

            // "-0.0st" and "+0.0st" are shown for values just beside the centre: land beside it too
            auto semitones = parsed.number;
            if (semitones == 0.0 && text.trim().startsWithChar ('-'))
                semitones = -0.02;
            else if (semitones == 0.0 && text.trim().startsWithChar ('+'))
                semitones = 0.02;

            return normalised ((semitones + 12.0) / 24.0);
        }

        case ParameterKind::volume:
        {
            const auto gain = decibelsToGain (parsed);
            return std::isnan (gain) ? std::nullopt : normalised (std::sqrt (gain));
        }

        case ParameterKind::kickDecay:
        case ParameterKind::snareDecay:
            return decayValue (kind, milliseconds (parsed), 200.0);

        case ParameterKind::hiHatDecay:
            return decayValue (kind, milliseconds (parsed), 1000.0);

        case ParameterKind::cymbalDecay:
            return decayValue (kind, milliseconds (parsed), 4000.0);

        case ParameterKind::filterCutoff:
        {
            if (! parsed.hasNumber || parsed.number <= 0.0)
                return std::nullopt;

            const auto toValue = [] (double hz) { return (std::log (hz) - 2.9957323) / 6.907755; };

            if (unit == "khz" || unit == "k")
                return normalised (toValue (parsed.number * 1000.0));

            if (unit.isNotEmpty() && unit != "hz")
                return std::nullopt;

            const auto middle = parsed.number < 999.0 ? std::floor (parsed.number) + 0.5 : parsed.number;
            return preferExact (kind, toValue (parsed.number), toValue (middle));
        }

        case ParameterKind::filterResonance:
        case ParameterKind::drive:
        case ParameterKind::reverb:
        case ParameterKind::compressor:
            if (! parsed.hasNumber || (unit.isNotEmpty() && unit != "%"))
                return std::nullopt;

            return preferExact (kind, parsed.number / 100.0, (std::floor (parsed.number) + 0.5) / 100.0);

        case ParameterKind::masterGain:
        {
            const auto gain = decibelsToGain (parsed);
            if (std::isnan (gain))
                return std::nullopt;

            if (gain <= 1.0)
                return normalised (std::sqrt (gain) / 1.4084507);

            return normalised ((gain - 1.0) / 3.4482756 + 0.71);
        }

        case ParameterKind::mute:
            if (unit == "mute" || unit == "muted")
                return 1.0f;
            if (unit == "on")
                return 0.0f;
            return parsed.hasNumber && unit.isEmpty() ? normalised (parsed.number) : std::nullopt;

        case ParameterKind::bypass:
            if (unit == "on")
                return 1.0f;
            if (unit == "off")
                return 0.0f;
            return parsed.hasNumber && unit.isEmpty() ? normalised (parsed.number) : std::nullopt;
    }

    return std::nullopt;
}
} // namespace krevo
