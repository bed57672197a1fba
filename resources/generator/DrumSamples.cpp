/*
 * Synthesises the kit's drum samples from fixed seeds and describes the WAV chunk layout each file
 * carries. renderSample seeds one Rng from the bank and index, takes the peak level from it, then
 * passes the same generator to the bank's renderer, so every parameter and noise value follows
 * from that seed. finish then removes DC, fades the tail and scales to the peak. The renderers
 * build sounds from BlepSquare oscillators and Biquad filters, each instance keeping its own state
 * across the frame loop.
 */
#include "resources/generator/DrumSamples.h"

#include "resources/generator/Biquad.h"
#include "resources/generator/Rng.h"

#include <array>
#include <cmath>

namespace krevo::gen
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;
constexpr double fs = sampleRateHz;

// Lengths close to one another so the banks sound alike; kick 4 has an odd byte count on purpose.
constexpr std::array<int, krevo::numVariants> kickFrames { 24872, 24918, 24940, 24965, 24984, 24903, 24927, 24951,
                                                           24889, 24976, 24911, 24935, 24958, 24880, 24970 };
// Each array needs one entry per variant: std::array zero-fills a missing initialiser, and that
// variant would then render as zero frames.
constexpr std::array<int, krevo::numVariants> snareFrames { 24473, 24610, 24788, 24925, 25105, 24530, 24702, 24851,
                                                            24996, 24577, 24744, 24890, 25040, 24652, 24819 };

// Bank times 256 plus index is added to a fixed base, so for indexes below 256 no two variants
// share a seed; snare (enum value 1) variant 4 gets base + 0x104.
std::uint64_t seedFor (DrumBank bank, int index) noexcept
{
    return 0x4b5245564f000000ull + static_cast<std::uint64_t> (bank) * 0x100u + static_cast<std::uint64_t> (index);
}

/** Square wave with PolyBLEP corrections, so the metallic partials do not alias into mud. */
class BlepSquare
{
public:
    BlepSquare (double frequencyHz, double startPhase) noexcept : increment (frequencyHz / fs), phase (startPhase) {}

    // A naive square (+1 for the first half cycle, -1 for the second) gets a PolyBLEP correction
    // at the rising edge at phase 0 and, through the half-cycle shift, at the falling edge at 0.5.
    // Phase wraps only once per call, so increment must stay below 1.
    double next() noexcept
    {
        auto value = phase < 0.5 ? 1.0 : -1.0;
        value += blep (phase);
        value -= blep (std::fmod (phase + 0.5, 1.0));
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
        return value;
    }

private:
    // Nonzero only within one increment of an edge. Just after it, t = increment / 2 maps to 0.5
    // and gives 0.5 + 0.5 - 0.25 - 1 = -0.25; just before it, t = 1 - increment / 2 maps to -0.5
    // and gives 0.25.
    double blep (double t) const noexcept
    {
        if (t < increment)
        {
            t /= increment;
            return t + t - t * t - 1.0;
        }
        if (t > 1.0 - increment)
        {
            t = (t - 1.0) / increment;
            return t * t + t + t + 1.0;
        }
        return 0.0;
    }

    double increment, phase;
};

/** One-pole DC blocker at about 10 Hz. */
class DcBlocker
{
public:
    double process (double x) noexcept
    {
        // A constant input makes x - x1 zero, so y then shrinks by the factor c each frame toward
        // zero. c = 1 - 2π·10/44100 ≈ 0.998575, which passes content above roughly 10 Hz.
        const auto y = x - x1 + coefficient * y1;
        x1 = x;
        y1 = y;
        return y;
    }

private:
    double coefficient = 1.0 - twoPi * 10.0 / fs, x1 = 0.0, y1 = 0.0;
};

// Removes what is left of DC, fades the last milliseconds to silence and sets the peak.
void finish (std::vector<double>& samples, double fadeSeconds, double peakDb)
{
    // Runs before the peak is measured, so the gain targets the DC-free signal.
    DcBlocker blocker;
    for (auto& s : samples)
        s = blocker.process (s);

    // The fade length truncates to whole frames and is clamped to the buffer: 0.03 s gives 1323
    // frames, and a shorter buffer fades over its whole length.
    const auto fadeFrames = std::min (samples.size(), static_cast<size_t> (fadeSeconds * fs));
    for (size_t i = 0; i < fadeFrames; ++i)
    {
        // i counts back from the last frame, so the final sample gets 0.5 - 0.5·cos 0 = 0, and the
        // gain climbs a raised cosine toward 1 where the fade begins.
        const auto x = static_cast<double> (i) / static_cast<double> (fadeFrames);
        samples[samples.size() - 1 - i] *= 0.5 - 0.5 * std::cos (pi * x);
    }

    auto peak = 0.0;
    for (const auto s : samples)
        peak = std::max (peak, std::abs (s));

    // For peakDb = -2 the target is 10^(-0.1) ≈ 0.794, divided by the measured peak. A silent
    // buffer gets gain 0 rather than a division by zero.
    const auto gain = peak > 0.0 ? std::pow (10.0, peakDb / 20.0) / peak : 0.0;
    for (auto& s : samples)
        s *= gain;
}

std::vector<double> renderKick (Rng& rng, int frames)
{
    // Every draw advances the same generator, so the order of these draws is part of each variant:
    // inserting or moving one changes every later parameter and all of the noise.
    const auto endHz = 48.0 * (1.0 + 0.03 * rng.bipolar());
    const auto startHz = 230.0 * (1.0 + 0.06 * rng.bipolar());
    const auto sweepSeconds = 0.036 * (1.0 + 0.1 * rng.bipolar());
    const auto chirpHz = 1100.0 * (1.0 + 0.1 * rng.bipolar());
    const auto holdSeconds = 0.018 * (1.0 + 0.2 * rng.bipolar());
    const auto decaySeconds = 0.2 * (1.0 + 0.08 * rng.bipolar());
    const auto drive = 1.7 * (1.0 + 0.1 * rng.bipolar());
    const auto clickLevel = 0.7 * (1.0 + 0.15 * rng.bipolar());
    const auto clickHz = 3800.0 * (1.0 + 0.1 * rng.bipolar());
    auto phase = 0.35 + 0.15 * rng.uniform();   // starts off zero: the first frame is the attack

    auto clickFilter = Biquad::bandPass (fs, clickHz, 0.8);
    auto clickTone = Biquad::lowPass (fs, 9000.0, 0.7);
    std::vector<double> out (static_cast<size_t> (frames));

    for (int n = 0; n < frames; ++n)
    {
        const auto t = n / fs;
        // A falling sweep plus a 2.5 ms chirp: at t = 0 the pitch is about 230 + 1100 = 1330 Hz,
        // settling toward endHz near 48 Hz as both exponentials decay.
        const auto frequency = endHz + (startHz - endHz) * std::exp (-t / sweepSeconds) + chirpHz * std::exp (-t / 0.0025);
        const auto amp = t < holdSeconds ? 1.0 : std::exp (-(t - holdSeconds) / decaySeconds);
        // Dividing by tanh(drive) makes a full sine at amp 1 still peak at exactly 1, so drive
        // changes the shape of the clipping, not the level.
        const auto body = std::tanh (drive * std::sin (phase) * amp) / std::tanh (drive);
        phase = std::fmod (phase + twoPi * frequency / fs, twoPi);

        const auto noise = clickTone.process (clickFilter.process (rng.bipolar()));
        const auto click = clickLevel * noise * std::exp (-t / 0.004);
        out[static_cast<size_t> (n)] = body + click;
    }

    return out;
}

std::vector<double> renderSnare (Rng& rng, int frames)
{
    const auto toneHz = 185.0 * (1.0 + 0.03 * rng.bipolar());
    const auto overtoneHz = toneHz * 1.6 * (1.0 + 0.015 * rng.bipolar());
    const auto toneDecay = 0.05 * (1.0 + 0.1 * rng.bipolar());
    const auto noiseDecay = 0.12 * (1.0 + 0.1 * rng.bipolar());
    const auto noiseLevel = 1.1 * (1.0 + 0.08 * rng.bipolar());
    const auto snapLevel = 0.6 * (1.0 + 0.15 * rng.bipolar());
    auto tonePhase = 0.4 + 0.2 * rng.uniform();
    auto overtonePhase = 0.4 + 0.2 * rng.uniform();

    auto wiresLow = Biquad::highPass (fs, 1400.0, 0.7);
    auto wiresBody = Biquad::bandPass (fs, 5200.0 * (1.0 + 0.05 * rng.bipolar()), 0.7);
    auto wiresTop = Biquad::lowPass (fs, 13000.0, 0.7);
    auto snapFilter = Biquad::bandPass (fs, 2600.0, 1.2);
    std::vector<double> out (static_cast<size_t> (frames));

    for (int n = 0; n < frames; ++n)
    {
        const auto t = n / fs;
        const auto bend = 1.0 + 0.5 * std::exp (-t / 0.01);
        const auto tone = std::sin (tonePhase) * std::exp (-t / toneDecay)
                        + 0.55 * std::sin (overtonePhase) * std::exp (-t / (toneDecay * 0.75));
        tonePhase = std::fmod (tonePhase + twoPi * toneHz * bend / fs, twoPi);
        overtonePhase = std::fmod (overtonePhase + twoPi * overtoneHz * bend / fs, twoPi);

        const auto white = rng.bipolar();
        const auto high = wiresLow.process (white);
        const auto wires = wiresTop.process (0.6 * high + 1.6 * wiresBody.process (high));
        // Rises from zero with a 1.5 ms time constant, so the wire noise enters without a step at
        // frame 0, then decays with noiseDecay.
        const auto wiresEnv = (1.0 - std::exp (-t / 0.0015)) * std::exp (-t / noiseDecay);
        const auto snap = snapFilter.process (white) * std::exp (-t / 0.006);

        out[static_cast<size_t> (n)] = std::tanh (1.4 * tone) + noiseLevel * wires * wiresEnv + snapLevel * snap;
    }

    // Gentle saturation of the whole hit: rounds off the first spikes so the body sits louder.
    auto peak = 0.0;
    // Dividing by the peak maps the loudest frame to tanh(2) ≈ 0.964 and lifts quieter frames
    // proportionally more; finish rescales to the final peak afterwards.
    for (const auto s : out)
        peak = std::max (peak, std::abs (s));
    for (auto& s : out)
        s = std::tanh (2.0 * s / peak);

    return out;
}

std::vector<double> renderMetalNoise (Rng& rng, int frames)
{
    // Six detuned squares at inharmonic ratios, the classic metallic hat source, kept bright by band-passes.
    constexpr std::array<double, 6> ratios { 205.3, 304.4, 369.6, 522.7, 540.0, 800.0 };
    // One shared spread scales all six ratios, to about 400 to 1560 Hz, and each square also gets
    // its own small detune and a random start phase.
    const auto spread = 1.95 * (1.0 + 0.012 * rng.bipolar());
    std::vector<BlepSquare> squares;
    for (const auto ratio : ratios)
        squares.emplace_back (ratio * spread * (1.0 + 0.003 * rng.bipolar()), rng.uniform());

    auto bandLow = Biquad::bandPass (fs, 7600.0 * (1.0 + 0.03 * rng.bipolar()), 1.1);
    auto bandHigh = Biquad::bandPass (fs, 10800.0 * (1.0 + 0.03 * rng.bipolar()), 1.4);
    // Two identical high-passes in series cut more steeply than one; they are separate objects
    // because each keeps its own filter state.
    auto highPassA = Biquad::highPass (fs, 5800.0, 0.7);
    auto highPassB = Biquad::highPass (fs, 5800.0, 0.7);
    auto air = Biquad::highPass (fs, 9000.0, 0.7);
    const auto airLevel = 0.1 * (1.0 + 0.2 * rng.bipolar());
    const auto sustainDecay = 8.0 * (1.0 + 0.1 * rng.bipolar());
    std::vector<double> out (static_cast<size_t> (frames));

    for (int n = 0; n < frames; ++n)
    {
        const auto t = n / fs;
        auto sum = 0.0;
        for (auto& square : squares)
            sum += square.next();

        const auto metal = highPassB.process (highPassA.process (bandLow.process (sum) + 0.6 * bandHigh.process (sum)));
        // Starts at 1, settles toward 0.8 over the first tenth of a second, then fades with a time
        // constant near 8 s, so it is still sounding at 4 s and the tail fade in finish silences
        // it.
        const auto env = (0.8 + 0.2 * std::exp (-t / 0.04)) * std::exp (-t / sustainDecay);
        out[static_cast<size_t> (n)] = env * (metal + airLevel * air.process (rng.bipolar()));
    }

    return out;
}

std::vector<double> renderHissNoise (Rng& rng, int frames)
{
    // Mostly filtered white noise with a little ring-modulated tone: a crisper, less clangy hat.
    const auto spread = 1.0 + 0.015 * rng.bipolar();
    BlepSquare ringA (587.0 * spread, rng.uniform());
    BlepSquare ringB (845.0 * spread, rng.uniform());
    auto bandLow = Biquad::bandPass (fs, 8200.0 * (1.0 + 0.04 * rng.bipolar()), 0.9);
    auto bandHigh = Biquad::bandPass (fs, 11500.0 * (1.0 + 0.04 * rng.bipolar()), 1.6);
    auto highPassA = Biquad::highPass (fs, 6500.0, 0.7);
    auto highPassB = Biquad::highPass (fs, 6500.0, 0.7);
    const auto ringLevel = 0.35 * (1.0 + 0.2 * rng.bipolar());
    const auto sustainDecay = 5.0 * (1.0 + 0.1 * rng.bipolar());
    std::vector<double> out (static_cast<size_t> (frames));

    for (int n = 0; n < frames; ++n)
    {
        const auto t = n / fs;
        // Multiplying the two squares ring-modulates them, giving sum and difference tones near
        // 1432 and 258 Hz on top of the white noise.
        const auto source = rng.bipolar() + ringLevel * ringA.next() * ringB.next();
        const auto hiss = highPassB.process (highPassA.process (bandLow.process (source) + 0.7 * bandHigh.process (source)));
        const auto env = (0.75 + 0.25 * std::exp (-t / 0.025)) * std::exp (-t / sustainDecay);
        out[static_cast<size_t> (n)] = env * hiss;
    }

    return out;
}
} // namespace

juce::String sampleFileName (DrumBank bank, int index)
{
    // Numbers start at 1, so index 0 gives "krevo_kick1.wav". The noise banks put an underscore
    // before the number, so index 2 of noise1 gives "krevo_noise1_3.wav". Any other bank value
    // falls through to an empty string.
    const auto number = juce::String (index + 1);
    switch (bank)
    {
        case DrumBank::kick:   return "krevo_kick" + number + ".wav";
        case DrumBank::snare:  return "krevo_snare" + number + ".wav";
        case DrumBank::noise1: return "krevo_noise1_" + number + ".wav";
        case DrumBank::noise2: return "krevo_noise2_" + number + ".wav";
    }
    return {};
}

int sampleFrameCount (DrumBank bank, int index) noexcept
{
    // An out-of-range index is clamped to an end entry: 20 reads kickFrames[14], 24970 frames. The
    // noise banks ignore the index.
    const auto i = static_cast<size_t> (juce::jlimit (0, krevo::numVariants - 1, index));
    switch (bank)
    {
        case DrumBank::kick:   return kickFrames[i];
        case DrumBank::snare:  return snareFrames[i];
        case DrumBank::noise1: return 176400;   // 4 s: long enough for an open cymbal
        case DrumBank::noise2: return 88200;    // 2 s
    }
    return 0;
}

std::vector<double> renderSample (DrumBank bank, int index)
{
    Rng rng (seedFor (bank, index));
    const auto frames = sampleFrameCount (bank, index);
    // Taken as the first draw from the seed; moving it after the render would change both the peak
    // and every render parameter.
    const auto peakDb = -1.5 - rng.uniform();

    std::vector<double> samples;
    switch (bank)
    {
        case DrumBank::kick:   samples = renderKick (rng, frames); break;
        case DrumBank::snare:  samples = renderSnare (rng, frames); break;
        case DrumBank::noise1: samples = renderMetalNoise (rng, frames); break;
        case DrumBank::noise2: samples = renderHissNoise (rng, frames); break;
    }

    // Kick and snare fade over their last 30 ms, the noise banks over 50 ms (2205 frames).
    finish (samples, bank == DrumBank::kick || bank == DrumBank::snare ? 0.03 : 0.05, peakDb);
    return samples;
}

WavLayout sampleLayout (DrumBank bank, int index)
{
    // Real-world shapes the reader must survive: tag chunks after the data, and a RIFF size
    // that promises more bytes than the file holds.
    WavLayout layout;
    // Kick and snare keep the default layout. noise1 files carry an INFO list and an ID3 chunk
    // after the data, and noise2 files an INFO list plus extra RIFF-size bytes; the sizes step up
    // from index 3 and index 9 respectively.
    if (bank == DrumBank::noise1)
    {
        const auto longer = index >= 3;
        layout.trailingChunks.push_back (makeInfoList (longer ? 38 : 36));
        layout.trailingChunks.push_back (makeId3Chunk (longer ? 48 : 46));
    }
    else if (bank == DrumBank::noise2)
    {
        const auto longer = index >= 9;
        layout.trailingChunks.push_back (makeInfoList (longer ? 40 : 38));
        layout.riffSizeExcessBytes = longer ? 104 : 102;
    }
    return layout;
}
} // namespace krevo::gen
