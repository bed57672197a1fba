#pragma once

#include "engine/DrumKit.h"
#include "resources/generator/WavWriter.h"

#include <vector>

namespace krevo::gen
{
/** The four sample banks of the kit; each holds fifteen variants of one instrument. */
enum class DrumBank
{
    kick,
    snare,
    noise1,   // bright metallic noise, long enough for an open cymbal
    noise2    // a drier, hissier hat colour
};

constexpr double sampleRateHz = 44100.0;

/** Resource file name of variant `index` (0..14) of a bank, as "krevo_kick1.wav". */
[[nodiscard]] juce::String sampleFileName (DrumBank bank, int index);

/** Frames in variant `index` of a bank; each bank keeps its variants near one length. */
[[nodiscard]] int sampleFrameCount (DrumBank bank, int index) noexcept;

/** Renders variant `index` of a bank: full length, peak between -2.5 and -1.5 dBFS, no DC. */
[[nodiscard]] std::vector<double> renderSample (DrumBank bank, int index);

/** The chunks after the data and the header's RIFF size, as the bank's files carry them. */
[[nodiscard]] WavLayout sampleLayout (DrumBank bank, int index);
} // namespace krevo::gen
