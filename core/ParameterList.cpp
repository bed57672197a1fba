/*
 * Builds the whole parameter table at compile time: each kit track gets one entry per trackParts
 * item, in that order, and the master entries follow. Track names are joined into fixed buffers
 * whose storage outlives every pointer the table holds. findParameter searches this table by name.
 * The ParameterMapping functions turn a normalised 0..1 value into engine units.
 */
#include "core/ParameterList.h"

#include <cmath>

namespace krevo
{
namespace
{
/** A parameter name made at compile time: a track's name, a space and the part ("Hi Hat 1 Decay"). */
struct ParameterName
{
    // Because the buffer is zero-initialised, the byte after the last copied character is the
    // terminator; a name plus part must fit in 31 characters.
    std::array<char, 32> text {};
};

constexpr ParameterName joinName (const char* trackName, const char* part)
{
    ParameterName name;
    size_t length = 0;

    for (auto* c = trackName; *c != 0; ++c)
        name.text[length++] = *c;

    name.text[length++] = ' ';

    for (auto* c = part; *c != 0; ++c)
        name.text[length++] = *c;

    return name;
}

constexpr ParameterKind decayParameterKind (DecayKind kind)
{
    switch (kind)
    {
        case DecayKind::kick:   return ParameterKind::kickDecay;
        case DecayKind::snare:  return ParameterKind::snareDecay;
        case DecayKind::hiHat:  return ParameterKind::hiHatDecay;
        case DecayKind::cymbal: return ParameterKind::cymbalDecay;
    }

    // This line is reached only for a value outside the four enumerators, and it falls back to the
    // kick mapping.
    return ParameterKind::kickDecay;
}

/** The parameters of a track, in id order within it; a decay takes its kind from the track. */
struct TrackPart
{
    const char* name;
    float defaultValue;
    // Empty only for the decay part, whose kind comes from the track's decayKind.
    std::optional<ParameterKind> kind;
};

constexpr std::array<TrackPart, parametersPerTrack> trackParts { {
    { "Volume", 1.0f, ParameterKind::volume },
    { "Pan", 0.5f, ParameterKind::pan },
    { "Pitch", 0.5f, ParameterKind::pitch },
    { "Decay", 0.5f, std::nullopt },
    { "Mute", 0.0f, ParameterKind::mute },
} };

constexpr int numTrackParameters = numTracks * parametersPerTrack;

// The names are stored in this static array, so the pointers copied into parameterTable stay valid
// for the whole program.
constexpr std::array<ParameterName, numTrackParameters> trackParameterNames = []
{
    std::array<ParameterName, numTrackParameters> names {};

    for (size_t i = 0; i < names.size(); ++i)
        names[i] = joinName (kitTracks[i / parametersPerTrack].name, trackParts[i % parametersPerTrack].name);

    return names;
}();

// the master section follows the tracks
constexpr std::array<ParameterInfo, numParameters - numTrackParameters> masterParameters { {
    { "Filter Cutoff", 1.0f, ParameterKind::filterCutoff, -1 },
    { "Filter Resonance", 0.0f, ParameterKind::filterResonance, -1 },
    { "Drive", 0.0f, ParameterKind::drive, -1 },
    { "Reverb", 0.0f, ParameterKind::reverb, -1 },
    { "Compressor", 0.0f, ParameterKind::compressor, -1 },
    { "Master Gain", 0.71f, ParameterKind::masterGain, -1 },
    { "Bypass", 0.0f, ParameterKind::bypass, -1 },
} };

// Ties the layout to ParameterIndex: Filter Cutoff directly follows the last track entry, and
// Bypass is last.
static_assert (numTrackParameters == ParameterIndex::filterCutoff && numParameters - 1 == ParameterIndex::bypass);

constexpr std::array<ParameterInfo, numParameters> parameterTable = []
{
    std::array<ParameterInfo, numParameters> list {};

    for (size_t i = 0; i < numTrackParameters; ++i)
    {
        const auto track = i / parametersPerTrack;
        const auto& part = trackParts[i % parametersPerTrack];
        // The track index lets voice changes find that track's synth; master entries carry -1.
        list[i] = { trackParameterNames[i].text.data(), part.defaultValue,
                    part.kind.value_or (decayParameterKind (kitTracks[track].decayKind)), static_cast<int> (track) };
    }

    for (size_t i = 0; i < masterParameters.size(); ++i)
        list[numTrackParameters + i] = masterParameters[i];

    return list;
}();
} // namespace

const std::array<ParameterInfo, numParameters>& parameterList() noexcept
{
    return parameterTable;
}

std::optional<ParameterInfo> findParameter (const juce::String& name) noexcept
{
    // The match is linear and case-sensitive on the spaced name, and it returns a copy of the
    // entry.
    for (const auto& info : parameterList())
        if (name == info.name)
            return info;

    return std::nullopt;
}

bool dependsOnSampleRate (ParameterKind kind) noexcept
{
    switch (kind)
    {
        case ParameterKind::pitch:
        case ParameterKind::kickDecay:
        case ParameterKind::snareDecay:
        case ParameterKind::hiHatDecay:
        case ParameterKind::cymbalDecay:
        case ParameterKind::filterCutoff:
        case ParameterKind::filterResonance:
        case ParameterKind::drive:
        case ParameterKind::reverb:
        case ParameterKind::compressor:
            return true;

        case ParameterKind::volume:
        case ParameterKind::pan:
        case ParameterKind::mute:
        case ParameterKind::masterGain:
        case ParameterKind::bypass:
            break;
    }

    return false;
}

namespace ParameterMapping
{
    double masterGain (float v) noexcept
    {
        // Below the knee, the curve is a square scaled so that the default 0.71 gives 1, and v =
        // 0.355 gives 0.25. Above the knee, a straight line rises to (1 - 0.71) * 3.4482756 + 1 =
        // 2 at v = 1.
        if (static_cast<double> (v) <= 0.71)
        {
            const auto x = 1.4084507 * static_cast<double> (v);
            return x * x;
        }

        // single precision above the knee, as the curve was always computed there
        return static_cast<double> ((v - 0.71f) * 3.4482756f + 1.0f);
    }

    double decaySamples (ParameterKind kind, float v, double sampleRate) noexcept
    {
        const auto x = static_cast<double> (v);

        switch (kind)
        {
            // The floors keep a zero knob from meaning no decay: at 44100 Hz the kick's floor
            // gives 44100 * 0.025 * 0.2 = 220.5 samples.
            case ParameterKind::kickDecay:   return sampleRate * std::max (0.025, x) * 0.2;
            case ParameterKind::snareDecay:  return sampleRate * std::max (0.1, x) * 0.2;
            case ParameterKind::hiHatDecay:  return sampleRate * std::max (0.03, x);
            case ParameterKind::cymbalDecay: return sampleRate * std::max (0.1, x) * 2.0;
            case ParameterKind::volume:
            case ParameterKind::pan:
            case ParameterKind::pitch:
            case ParameterKind::mute:
            case ParameterKind::filterCutoff:
            case ParameterKind::filterResonance:
            case ParameterKind::drive:
            case ParameterKind::reverb:
            case ParameterKind::compressor:
            case ParameterKind::masterGain:
            case ParameterKind::bypass:
                break;
        }

        return 0.0;
    }

    float filterCutoffHz (float v) noexcept
    {
        // This is an exponential sweep: v = 0 gives about 20 Hz, v = 0.5 about 632 Hz and v = 1
        // about 20000 Hz.
        return static_cast<float> (std::exp (6.907755 * static_cast<double> (v) + 2.9957323));
    }

    float filterResonance (float v) noexcept { return std::sqrt (v) * 0.95f; }
    // The threshold runs from -1 dB at v = 0 to -40 dB at v = 1.
    float compressorThresholdDb (float v) noexcept { return -39.0f * v - 1.0f; }

    float compressorMakeupGain (float v) noexcept
    {
        // v = 0 gives exp(0.6931472) - 1 = 1, and v = 1 gives about 10 - 1 = 9.
        return static_cast<float> (std::exp (1.6094379 * static_cast<double> (v) + 0.6931472) - 1.0);
    }
} // namespace ParameterMapping
} // namespace krevo
