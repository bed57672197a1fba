#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

/** A circular delay line of fixed capacity with NumIndices - 1 read taps that move with the write position.
    Its memory is given by the owner (PlateReverb::allocateDelayMemory); until then it holds no samples and
    must not be stepped. */
template <int NumIndices>
struct ReverbDelayLine
{
    static constexpr int capacity = 96000;

    /** What the next delayStep will return. */
    [[nodiscard]] float front() const noexcept { return buffer[static_cast<size_t> (index[0])]; }

    /** What the delayStep after the next will return; the next step overwrites it when length < 2. */
    [[nodiscard]] float frontAfterStep() const noexcept { return buffer[static_cast<size_t> (advanced (index[0], length))]; }

    /** Returns the sample written `length` steps earlier (one step for a length of 0 or 1) and stores x. */
    float delayStep (float x) noexcept { return delayStep (x, length); }

    /** As delayStep, wrapping at wrapLength instead of `length`, which may change from sample to sample. */
    float delayStep (float x, int wrapLength) noexcept
    {
        auto& write = index[0];
        const auto out = buffer[static_cast<size_t> (write)];
        buffer[static_cast<size_t> (write)] = x;
        write = advanced (write, wrapLength);
        return out;
    }

    /** Schroeder allpass around the line with coefficient c. */
    float allpassStep (float x, float c) noexcept
    {
        auto& write = index[0];
        const auto w = buffer[static_cast<size_t> (write)];
        const auto y = w - c * x;
        buffer[static_cast<size_t> (write)] = x + c * y;
        write = advanced (write, length);
        return y;
    }

    /** Puts tap k (1 .. NumIndices - 1) at startPosition, as if it were an index that advances with the write
        position from 0: read after a step, it gives the sample written length - 1 - startPosition steps before. */
    void setTap (int k, int startPosition) noexcept
    {
        // a start at or past the end wraps to 0 on its first advance, so it trails the write position by one
        index[static_cast<size_t> (k)] = startPosition < length ? startPosition : std::max (length - 1, 0);
    }

    /** Sample at tap k. Taps are kept as distances ahead of the write position: they all advance with it, so
        nothing but the write index moves per sample. */
    [[nodiscard]] float tap (int k) const noexcept
    {
        auto position = index[0] + index[static_cast<size_t> (k)];
        if (position >= length)
            position -= length;

        return buffer[static_cast<size_t> (position)];
    }

    /** >= rather than ==: a wrap point that shrinks below an index must bring it back, not let it run on. */
    [[nodiscard]] static int advanced (int i, int wrapLength) noexcept
    {
        ++i;
        return i >= wrapLength ? 0 : i;
    }

    std::vector<float> buffer;                 // capacity samples once allocated, empty before
    std::array<int, NumIndices> index {};      // index[0] writes; the others are tap distances ahead of it
    int length = 0;                            // wrap point, 0 .. capacity
    float coefficient = 0.5f;                  // allpass coefficient; unused by plain delays
};

/** Chamberlin state-variable low-pass run four times per input sample (oversampled), as the reverb's input
    band-limit and tank damping. */
struct ReverbLowpass
{
    /** Cutoff in Hz; the coefficient is kept inside the filter's stable range at every rate. */
    void setCutoff (float newCutoffHz) noexcept;

    float process (float x) noexcept
    {
        for (int pass = 0; pass < 4; ++pass)
            step (x);

        return finish();
    }

    /** One of the four oversampled passes; process() is four of them and finish(). */
    void step (float x) noexcept
    {
        // The tiny offset, added in double, keeps the state out of denormals. Once |f band| >= 1e-8 the offset
        // is below half a double ulp and the double sum of two floats rounds to float exactly as the float sum
        // does, so the short float path gives the same bits at a third of the latency.
        const auto fb = f * band;
        if (std::abs (fb) >= 1.0e-8f)
            low = low + fb;
        else
            low = static_cast<float> (static_cast<double> (low) + (static_cast<double> (fb) + 1.0e-25));

        high = x - low - damping * band;
        band = f * high + band;
    }

    float finish() noexcept
    {
        notch = high + low;
        return low;
    }

    void clear() noexcept { low = high = band = notch = 0.0f; }

    float oversampledRate = 4.0f * 44100.0f;
    float cutoff = 1000.0f;
    float damping = 2.0f;
    float f = 0.0f;
    float low = 0.0f, high = 0.0f, band = 0.0f, notch = 0.0f;
};

/** Stereo plate reverb after Dattorro's figure-eight tank ("Effect Design, Part 1", 1997): input band-limit,
    pre-delay, four input diffusers, two cross-coupled tank halves with damping, alternating-sign output taps,
    plus two multi-tap early-reflection lines and a dry/wet mix.

    Every line has a capacity of 96000 samples (about 5.8 MB per reverb), given only by allocateDelayMemory() so
    that reverbs which are configured but never played cost no memory. Without that memory process() passes
    the input through untouched. */
class PlateReverb
{
public:
    static constexpr int maxLineLength = ReverbDelayLine<1>::capacity;
    static constexpr int numParameters = 9;

    PlateReverb() noexcept;

    /** Gives every line its memory (silence); does nothing if it already has it. Message thread: allocates. */
    void allocateDelayMemory();
    [[nodiscard]] bool hasDelayMemory() const noexcept { return ! preDelayLine.buffer.empty(); }

    /** Recomputes every length and tap from sampleRate and size, and clears lines and filters. Parameters, the
        smoothed values and the tank feedback are kept. Run while audio is stopped. */
    void prepare() noexcept;

    /** As prepare(), and clears the tank feedback too: nothing of the past remains. */
    void reset() noexcept;

    /** 0 damping, 1 decay diffusion, 2 bandwidth, 3 decay, 4 pre-delay, 5 size, 6 gain, 7 mix, 8 early/late.
        Other indices and non-finite values are ignored. Size (5) also clears the tank. */
    void setParameter (int index, float value) noexcept;

    /** Reads channels 0 and 1 of input and writes channels 0 and 1 of output, which may be the same buffers
        (audio thread). numSamples < 1 does nothing. */
    void process (const float* const* input, float* const* output, int numSamples) noexcept;

    /** Processes channels 0 and 1 of buffer in place, never beyond its length; a buffer with fewer than two
        channels is left alone (audio thread). */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    [[nodiscard]] const ReverbDelayLine<1>& getInputDiffuser (int i) const noexcept  { return inputDiffusers[static_cast<size_t> (i)]; }
    [[nodiscard]] const ReverbDelayLine<4>& getTankAllpass (int i) const noexcept    { return tankAllpasses[static_cast<size_t> (i)]; }
    [[nodiscard]] const ReverbDelayLine<4>& getTankDelay (int i) const noexcept      { return tankDelays[static_cast<size_t> (i)]; }
    [[nodiscard]] const ReverbDelayLine<8>& getEarlyLine (int i) const noexcept      { return earlyLines[static_cast<size_t> (i)]; }
    [[nodiscard]] const ReverbDelayLine<1>& getPreDelayLine() const noexcept         { return preDelayLine; }
    [[nodiscard]] const ReverbLowpass& getLowpass (int i) const noexcept             { return lowpasses[static_cast<size_t> (i)]; }
    [[nodiscard]] float getSize() const noexcept { return size; }

private:
    enum Smoothed { mixValue, bandwidthCutoff, dampingCutoff, preDelaySamples, decayGain, numSmoothed };

    void layOutTank() noexcept;
    void updateFilterCoefficients (float bandwidthHz, float dampingHz) noexcept;

    std::array<ReverbDelayLine<1>, 4> inputDiffusers;
    std::array<ReverbDelayLine<4>, 4> tankAllpasses;    // B1, B2 left half; B3, B4 right half
    std::array<ReverbLowpass, 4> lowpasses;              // input left, input right, damping left, damping right
    ReverbDelayLine<1> preDelayLine;
    std::array<ReverbDelayLine<4>, 4> tankDelays;        // C1, C2 left half; C3, C4 right half
    std::array<ReverbDelayLine<8>, 2> earlyLines;

public:
    // the owner writes these two directly before prepare()
    float sampleRate = 44100.0f;
    int coefficientInterval = 44;                       // samples between filter coefficient updates

private:
    float dampingAmount = 1.0f;
    float decayDiffusion1 = 0.5f;
    float decayDiffusion2 = 0.5f;
    float bandwidth = 1.0f;
    float preDelay = 0.0f;
    float decay = 0.5f;
    float outputGain = 1.0f;
    float mix = 0.0f;
    float earlyLateBalance = 0.5f;
    float size = 1.0f;
    std::array<float, numSmoothed> smoothed {};
    std::array<float, 2> feedback {};
    int coefficientCounter = 0;
};
