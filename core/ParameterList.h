#pragma once

#include "engine/DrumKit.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace krevo
{
/** What a parameter is, which decides its value text and its effect on the engine. */
enum class ParameterKind
{
    volume,
    pan,
    pitch,
    kickDecay,
    snareDecay,
    hiHatDecay,
    cymbalDecay,
    mute,
    filterCutoff,
    filterResonance,
    drive,
    reverb,
    compressor,
    masterGain,
    bypass
};

/** One row of the fixed parameter list. `track` is the voice (0 Kick .. 4 Cymbal) or -1 for the master section. */
struct ParameterInfo
{
    const char* name;
    float defaultValue;
    ParameterKind kind;
    int track;
};

inline constexpr int numParameters = 32;
inline constexpr int parametersPerTrack = 5;

/** Parameter indices of the master section; a track's parameters are 5 t + (0 volume .. 4 mute). */
namespace ParameterIndex
{
    inline constexpr int filterCutoff = 25, filterResonance = 26, drive = 27, reverb = 28, compressor = 29,
                         masterGain = 30, bypass = 31;
}

/** The 32 parameters in id order "0" .. "31"; hosts saved automation against these ids and names. */
[[nodiscard]] const std::array<ParameterInfo, numParameters>& parameterList() noexcept;

/** The row whose name matches exactly, if any. */
[[nodiscard]] std::optional<ParameterInfo> findParameter (const juce::String& name) noexcept;

/** Whether the engine effect of a parameter of this kind is computed for the sample rate, so that a new rate
    applies it again. */
[[nodiscard]] bool dependsOnSampleRate (ParameterKind kind) noexcept;

/** The engine values a parameter value v (0..1) maps to. */
namespace ParameterMapping
{
    /** Master gain: (1.4084507 v)^2 up to 0.71 (compared and computed in double), then a straight line to 2.0. */
    [[nodiscard]] double masterGain (float v) noexcept;

    /** Decay length in samples of a decay parameter at the given rate. */
    [[nodiscard]] double decaySamples (ParameterKind kind, float v, double sampleRate) noexcept;

    /** 20 * 1000^v Hz. */
    [[nodiscard]] float filterCutoffHz (float v) noexcept;
    [[nodiscard]] float filterResonance (float v) noexcept;
    [[nodiscard]] float compressorThresholdDb (float v) noexcept;
    [[nodiscard]] float compressorMakeupGain (float v) noexcept;
} // namespace ParameterMapping
} // namespace krevo
