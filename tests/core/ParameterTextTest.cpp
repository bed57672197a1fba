/*
 * Checks the conversions between a parameter's normalised value and the text a host shows. A table
 * of value-to-text cases pins each kind's display, a round-trip suite sweeps 1001 values of each
 * kind through text and back, and a table of typed inputs checks parsing, including input that
 * must be refused. fixed is tested on its own for how it rounds.
 */
#include "core/ParameterText.h"

#include <gtest/gtest.h>

namespace
{
using krevo::ParameterKind;
namespace ParameterText = krevo::ParameterText;

// name labels the test instance; kind and the normalised value go in, and text is the exact
// display expected.
struct TextCase
{
    const char* name;
    ParameterKind kind;
    float value;
    const char* text;
};

class ParameterTextShown : public ::testing::TestWithParam<TextCase> {};

TEST_P (ParameterTextShown, ReadsAsTheHostShowsIt)
{
    // Compared as std::string so that a failure prints both texts readably.
    EXPECT_EQ (ParameterText::text (GetParam().kind, GetParam().value).toStdString(), GetParam().text);
}

// From the table: pan reads Center up to 0.504 and 1R from 0.505; pitch spans -12 to +12 semitones
// over 0 to 1, so 17/24 gives +5.0st; kick decay gives 140ms at 0.7 and 200ms at 1.0 but 5ms at
// both 0.01 and 0.025, so short settings stop at a floor; hi-hat reads 999ms at 0.999 and switches
// to seconds at 1.0; mute and bypass count 0.5 as on; out-of-range values clamp and NaN reads as
// zero.
INSTANTIATE_TEST_SUITE_P (Texts, ParameterTextShown, ::testing::Values (
    TextCase { "PanMiddle", ParameterKind::pan, 0.5f, "Center" },
    TextCase { "PanAlmostRight", ParameterKind::pan, 0.504f, "Center" },
    TextCase { "PanJustRight", ParameterKind::pan, 0.505f, "1R" },
    TextCase { "PanHalfLeft", ParameterKind::pan, 0.25f, "50L" },
    TextCase { "PanHardRight", ParameterKind::pan, 1.0f, "100R" },
    TextCase { "PitchCentre", ParameterKind::pitch, 0.5f, "0.0st" },
    TextCase { "PitchUpFive", ParameterKind::pitch, 17.0f / 24.0f, "+5.0st" },
    TextCase { "PitchDownThreeAndHalf", ParameterKind::pitch, 8.5f / 24.0f, "-3.5st" },
    TextCase { "PitchLowest", ParameterKind::pitch, 0.0f, "-12.0st" },
    TextCase { "VolumeSilent", ParameterKind::volume, 0.0f, "-inf dB" },
    TextCase { "VolumeHalf", ParameterKind::volume, 0.5f, "-12.0dB" },
    TextCase { "VolumeFull", ParameterKind::volume, 1.0f, "0.0dB" },
    TextCase { "VolumeBelowFloor", ParameterKind::volume, 0.001f, "-inf dB" },
    TextCase { "KickDecayShortest", ParameterKind::kickDecay, 0.01f, "5ms" },
    TextCase { "KickDecayAtKnee", ParameterKind::kickDecay, 0.025f, "5ms" },
    TextCase { "KickDecaySeventy", ParameterKind::kickDecay, 0.7f, "140ms" },
    TextCase { "KickDecayLongest", ParameterKind::kickDecay, 1.0f, "200ms" },
    TextCase { "SnareDecayShortest", ParameterKind::snareDecay, 0.05f, "20ms" },
    TextCase { "SnareDecayHalf", ParameterKind::snareDecay, 0.5f, "100ms" },
    TextCase { "HiHatDecayShortest", ParameterKind::hiHatDecay, 0.01f, "30ms" },
    TextCase { "HiHatDecayJustUnderSecond", ParameterKind::hiHatDecay, 0.999f, "999ms" },
    TextCase { "HiHatDecayLongest", ParameterKind::hiHatDecay, 1.0f, "1.00sec" },
    TextCase { "CymbalDecayShortest", ParameterKind::cymbalDecay, 0.05f, "400ms" },
    TextCase { "CymbalDecayFifth", ParameterKind::cymbalDecay, 0.2f, "800ms" },
    TextCase { "CymbalDecayHalf", ParameterKind::cymbalDecay, 0.5f, "2.00sec" },
    TextCase { "CymbalDecayLongest", ParameterKind::cymbalDecay, 1.0f, "4.00sec" },
    TextCase { "CutoffLowest", ParameterKind::filterCutoff, 0.0f, "20Hz" },
    TextCase { "CutoffHalf", ParameterKind::filterCutoff, 0.5f, "632Hz" },
    TextCase { "CutoffNinety", ParameterKind::filterCutoff, 0.9f, "10.0kHz" },
    TextCase { "CutoffHighest", ParameterKind::filterCutoff, 1.0f, "20.0kHz" },
    TextCase { "ResonanceTwentyNine", ParameterKind::filterResonance, 0.29f, "29%" },
    TextCase { "DriveFull", ParameterKind::drive, 1.0f, "100%" },
    TextCase { "MasterDefault", ParameterKind::masterGain, 0.71f, "0.0dB" },
    TextCase { "MasterHalf", ParameterKind::masterGain, 0.5f, "-6.1dB" },
    TextCase { "MasterNinety", ParameterKind::masterGain, 0.9f, "4.4dB" },
    TextCase { "MasterFull", ParameterKind::masterGain, 1.0f, "6.0dB" },
    TextCase { "MasterSilent", ParameterKind::masterGain, 0.0f, "-inf dB" },
    TextCase { "MuteHalf", ParameterKind::mute, 0.5f, "on" },
    TextCase { "MuteAbove", ParameterKind::mute, 0.51f, "mute" },
    TextCase { "BypassBelow", ParameterKind::bypass, 0.49f, "off" },
    TextCase { "BypassHalf", ParameterKind::bypass, 0.5f, "on" },
    TextCase { "OutOfRangeIsClamped", ParameterKind::pan, 7.0f, "100R" },
    TextCase { "NotANumberReadsAsZero", ParameterKind::drive, std::numeric_limits<float>::quiet_NaN(), "0%" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ParameterText, FixedRoundsHalvesAwayFromZeroAndKeepsTheSign)
{
    EXPECT_EQ (ParameterText::fixed (-0.04, 1), "-0.0");
    EXPECT_EQ (ParameterText::fixed (0.25, 1), "0.3");
    EXPECT_EQ (ParameterText::fixed (-0.25, 1), "-0.3");
    EXPECT_EQ (ParameterText::fixed (9.9526, 1), "10.0");
    EXPECT_EQ (ParameterText::fixed (1.0, 2), "1.00");
}

// Every text a parameter shows must read back as a value that shows the same text, so a host that lets the
// user type a value gets what was typed.
class ParameterTextRoundTrip : public ::testing::TestWithParam<ParameterKind> {};

// Each of the values 0, 0.001 and so on up to 1.0 is shown, parsed and shown again; the parsed
// value need not equal the starting one, only its text must.
TEST_P (ParameterTextRoundTrip, ShownTextReadsBackToTheSameText)
{
    for (int i = 0; i <= 1000; ++i)
    {
        // Dividing by 1000 with i running to 1000 includes both ends of the range, 0 and 1.
        const auto shown = ParameterText::text (GetParam(), static_cast<float> (i) / 1000.0f);
        const auto parsed = ParameterText::value (GetParam(), shown);

        // ASSERT stops the sweep at the first text that does not parse and prints that text.
        ASSERT_TRUE (parsed.has_value()) << shown;
        EXPECT_EQ (ParameterText::text (GetParam(), *parsed), shown) << "from " << i / 1000.0;
    }
}

// Covers the kinds of the display table plus reverb and compressor, whose texts are checked here
// only by this round trip.
INSTANTIATE_TEST_SUITE_P (Kinds, ParameterTextRoundTrip, ::testing::Values (
    ParameterKind::volume, ParameterKind::pan, ParameterKind::pitch, ParameterKind::kickDecay,
    ParameterKind::snareDecay, ParameterKind::hiHatDecay, ParameterKind::cymbalDecay, ParameterKind::mute,
    ParameterKind::filterCutoff, ParameterKind::filterResonance, ParameterKind::drive, ParameterKind::reverb,
    ParameterKind::compressor, ParameterKind::masterGain, ParameterKind::bypass));

struct TypedCase
{
    const char* name;
    ParameterKind kind;
    const char* text;
    // A negative expected value marks text that must be refused, since no normalised result can be
    // below zero.
    float value;   // negative: the text must be refused
};

class ParameterTextTyped : public ::testing::TestWithParam<TypedCase> {};

TEST_P (ParameterTextTyped, ReadsWhatAUserTypes)
{
    const auto parsed = ParameterText::value (GetParam().kind, GetParam().text);

    // value_or (-1) turns an unexpected refusal into a failed comparison instead of reading an
    // empty optional.
    if (GetParam().value < 0.0f)
        EXPECT_FALSE (parsed.has_value());
    else
        EXPECT_NEAR (parsed.value_or (-1.0f), GetParam().value, 1.0e-5f);
}

// Parsing trims spaces and ignores case ("50l", "center", "Mute"), takes units with or without a
// space, reads "s" and "sec" as seconds and "k" as kilohertz, clamps 150% to 1, and maps 0dB on
// the master to 0.71. Empty text, words, a unit of another kind and a pan word without a number
// are refused.
INSTANTIATE_TEST_SUITE_P (Typed, ParameterTextTyped, ::testing::Values (
    TypedCase { "PanRight", ParameterKind::pan, "50R", 0.75f },
    TypedCase { "PanLeftLowerCase", ParameterKind::pan, " 50l ", 0.25f },
    TypedCase { "PanCentre", ParameterKind::pan, "center", 0.5f },
    TypedCase { "PitchPlain", ParameterKind::pitch, "-12", 0.0f },
    TypedCase { "VolumeMinusSix", ParameterKind::volume, "-6.0 dB", 0.70795f },
    TypedCase { "VolumeInf", ParameterKind::volume, "-inf dB", 0.0f },
    TypedCase { "HiHatSeconds", ParameterKind::hiHatDecay, "0.5 s", 0.5f },
    TypedCase { "CymbalSeconds", ParameterKind::cymbalDecay, "2.00sec", 0.5f },
    TypedCase { "CutoffKilohertz", ParameterKind::filterCutoff, "20k", 1.0f },
    TypedCase { "PercentBeyondRangeClamps", ParameterKind::drive, "150%", 1.0f },
    TypedCase { "MasterUnity", ParameterKind::masterGain, "0dB", 0.71f },
    TypedCase { "MasterSix", ParameterKind::masterGain, "6.0dB", 0.998626f },
    TypedCase { "MuteWord", ParameterKind::mute, "Mute", 1.0f },
    TypedCase { "BypassOff", ParameterKind::bypass, "off", 0.0f },
    TypedCase { "Empty", ParameterKind::drive, "", -1.0f },
    TypedCase { "Words", ParameterKind::volume, "loud", -1.0f },
    TypedCase { "WrongUnit", ParameterKind::filterCutoff, "10 ms", -1.0f },
    TypedCase { "PanGarbage", ParameterKind::pan, "left", -1.0f }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
