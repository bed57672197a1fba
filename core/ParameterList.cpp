#include "core/ParameterList.h"

#include <cmath>

namespace krevo
{
const std::array<ParameterInfo, numParameters>& parameterList() noexcept
{
    using K = ParameterKind;
    static const std::array<ParameterInfo, numParameters> list { {
        { "Kick Volume", 1.0f, K::volume, 0 },       { "Kick Pan", 0.5f, K::pan, 0 },
        { "Kick Pitch", 0.5f, K::pitch, 0 },         { "Kick Decay", 0.5f, K::kickDecay, 0 },
        { "Kick Mute", 0.0f, K::mute, 0 },           { "Snare Volume", 1.0f, K::volume, 1 },
        { "Snare Pan", 0.5f, K::pan, 1 },            { "Snare Pitch", 0.5f, K::pitch, 1 },
        { "Snare Decay", 0.5f, K::snareDecay, 1 },   { "Snare Mute", 0.0f, K::mute, 1 },
        { "Hi Hat 1 Volume", 1.0f, K::volume, 2 },   { "Hi Hat 1 Pan", 0.5f, K::pan, 2 },
        { "Hi Hat 1 Pitch", 0.5f, K::pitch, 2 },     { "Hi Hat 1 Decay", 0.5f, K::hiHatDecay, 2 },
        { "Hi Hat 1 Mute", 0.0f, K::mute, 2 },       { "Hi Hat 2 Volume", 1.0f, K::volume, 3 },
        { "Hi Hat 2 Pan", 0.5f, K::pan, 3 },         { "Hi Hat 2 Pitch", 0.5f, K::pitch, 3 },
        { "Hi Hat 2 Decay", 0.5f, K::hiHatDecay, 3 }, { "Hi Hat 2 Mute", 0.0f, K::mute, 3 },
        { "Cymbal Volume", 1.0f, K::volume, 4 },     { "Cymbal Pan", 0.5f, K::pan, 4 },
        { "Cymbal Pitch", 0.5f, K::pitch, 4 },       { "Cymbal Decay", 0.5f, K::cymbalDecay, 4 },
        { "Cymbal Mute", 0.0f, K::mute, 4 },         { "Filter Cutoff", 1.0f, K::filterCutoff, -1 },
        { "Filter Resonance", 0.0f, K::filterResonance, -1 }, { "Drive", 0.0f, K::drive, -1 },
        { "Reverb", 0.0f, K::reverb, -1 },           { "Compressor", 0.0f, K::compressor, -1 },
        { "Master Gain", 0.71f, K::masterGain, -1 }, { "Bypass", 0.0f, K::bypass, -1 },
    } };
    return list;
}

std::optional<ParameterInfo> findParameter (const juce::String& name) noexcept
{
    for (const auto& info : parameterList())
        if (name == info.name)
            return info;

    return std::nullopt;
}

namespace ParameterMapping
{
    double masterGain (float v) noexcept
    {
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
        return static_cast<float> (std::exp (6.907755 * static_cast<double> (v) + 2.9957323));
    }

    float filterResonance (float v) noexcept { return std::sqrt (v) * 0.95f; }
    float compressorThresholdDb (float v) noexcept { return -39.0f * v - 1.0f; }

    float compressorMakeupGain (float v) noexcept
    {
        return static_cast<float> (std::exp (1.6094379 * static_cast<double> (v) + 0.6931472) - 1.0);
    }
} // namespace ParameterMapping
} // namespace krevo
