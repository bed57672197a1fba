#include "engine/PlateReverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
// Line lengths and tap positions in seconds (tank lines are also scaled by the size).
constexpr std::array<double, 4> diffuserSeconds { 0.0048, 0.0036, 0.0127, 0.0093 };
constexpr std::array<float, 4> diffuserCoefficients { 0.75f, 0.75f, 0.625f, 0.625f };
constexpr std::array<double, 4> tankAllpassSeconds { 0.02, 0.06, 0.03, 0.089 };
constexpr std::array<std::array<double, 3>, 4> tankAllpassTapSeconds { { { 0.0, 0.0, 0.0 },
                                                                         { 0.006, 0.041, 0.0 },
                                                                         { 0.0, 0.0, 0.0 },
                                                                         { 0.031, 0.011, 0.0 } } };
constexpr std::array<double, 4> tankDelaySeconds { 0.15, 0.12, 0.14, 0.11 };
constexpr std::array<std::array<double, 3>, 4> tankDelayTapSeconds { { { 0.067, 0.011, 0.121 },
                                                                       { 0.036, 0.089, 0.0 },
                                                                       { 0.0089, 0.099, 0.0 },
                                                                       { 0.067, 0.0041, 0.0 } } };
constexpr std::array<double, 2> earlySeconds { 0.089, 0.069 };
constexpr std::array<std::array<double, 7>, 2> earlyTapSeconds { { { 0.0199, 0.0219, 0.0354, 0.0389, 0.0414, 0.0692, 0.0 },
                                                                   { 0.0099, 0.011, 0.0182, 0.0189, 0.0213, 0.0431, 0.0 } } };
constexpr std::array<double, 6> earlyTapWeights { 0.6, 0.4, 0.3, 0.3, 0.1, 0.1 };

// Highest damping or band-limit cutoff as a share of the sample rate. The oversampled Chamberlin low-pass with
// damping 2 turns unstable once its coefficient passes 2 (sqrt 2 - 1), which a fixed 16.7 kHz cutoff reaches
// below a 30.6 kHz rate; nothing above the base Nyquist frequency is there to be filtered anyway.
constexpr float maxCutoffShareOfRate = 0.45f;

constexpr float pi = 3.141592654f;

[[nodiscard]] int samplesFor (double seconds, double rate, double scale = 1.0) noexcept
{
    const auto samples = seconds * rate * scale;
    if (! (samples > 0.0))
        return 0;

    return static_cast<int> (std::min (samples, static_cast<double> (PlateReverb::maxLineLength)));
}

[[nodiscard]] int clampedLength (float samples) noexcept
{
    if (! (samples > 0.0f))
        return 0;

    return static_cast<int> (std::min (samples, static_cast<float> (PlateReverb::maxLineLength)));
}

template <int N>
void clearLine (ReverbDelayLine<N>& line) noexcept
{
    std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
    line.index.fill (0);
}
} // namespace

void ReverbLowpass::setCutoff (float newCutoffHz) noexcept
{
    cutoff = newCutoffHz;
    const auto stableCutoff = std::clamp (cutoff, 0.0f, maxCutoffShareOfRate * oversampledRate / 4.0f);
    f = 2.0f * std::sin (pi * stableCutoff / oversampledRate);
}

PlateReverb::PlateReverb() noexcept
{
    prepare();
}

void PlateReverb::allocateDelayMemory()
{
    if (hasDelayMemory())
        return;

    const auto give = [] (auto& line) { line.buffer.assign (static_cast<size_t> (maxLineLength), 0.0f); };
    std::for_each (inputDiffusers.begin(), inputDiffusers.end(), give);
    std::for_each (tankAllpasses.begin(), tankAllpasses.end(), give);
    std::for_each (tankDelays.begin(), tankDelays.end(), give);
    std::for_each (earlyLines.begin(), earlyLines.end(), give);
    give (preDelayLine);
}

void PlateReverb::prepare() noexcept
{
    // a rate the owner has not made sane yet must not turn every coefficient into NaN
    if (! (sampleRate > 0.0f && std::isfinite (sampleRate)))
        sampleRate = 44100.0f;

    coefficientCounter = 0;

    for (auto& filter : lowpasses)
    {
        filter.oversampledRate = 4.0f * sampleRate;
        filter.setCutoff (filter.cutoff);
        filter.clear();
    }

    clearLine (preDelayLine);
    preDelayLine.length = clampedLength (preDelay);

    const auto rate = static_cast<double> (sampleRate);
    for (size_t i = 0; i < inputDiffusers.size(); ++i)
    {
        clearLine (inputDiffusers[i]);
        inputDiffusers[i].length = samplesFor (diffuserSeconds[i], rate);
        inputDiffusers[i].coefficient = diffuserCoefficients[i];
    }

    layOutTank();

    for (size_t line = 0; line < earlyLines.size(); ++line)
    {
        auto& early = earlyLines[line];
        clearLine (early);
        early.length = samplesFor (earlySeconds[line], rate);
        for (size_t tap = 0; tap < earlyTapSeconds[line].size(); ++tap)
            early.setTap (static_cast<int> (tap) + 1, samplesFor (earlyTapSeconds[line][tap], rate));
    }
}

void PlateReverb::reset() noexcept
{
    prepare();
    feedback.fill (0.0f);
}

void PlateReverb::layOutTank() noexcept
{
    const auto rate = static_cast<double> (sampleRate);
    const auto scale = static_cast<double> (size);

    for (size_t i = 0; i < tankAllpasses.size(); ++i)
    {
        auto& allpass = tankAllpasses[i];
        clearLine (allpass);
        allpass.length = samplesFor (tankAllpassSeconds[i], rate, scale);
        allpass.coefficient = (i % 2 == 0) ? decayDiffusion1 : decayDiffusion2;
        for (size_t tap = 0; tap < 3; ++tap)
            allpass.setTap (static_cast<int> (tap) + 1, samplesFor (tankAllpassTapSeconds[i][tap], rate, scale));
    }

    for (size_t i = 0; i < tankDelays.size(); ++i)
    {
        auto& delay = tankDelays[i];
        clearLine (delay);
        delay.length = samplesFor (tankDelaySeconds[i], rate, scale);
        for (size_t tap = 0; tap < 3; ++tap)
            delay.setTap (static_cast<int> (tap) + 1, samplesFor (tankDelayTapSeconds[i][tap], rate, scale));
    }
}

void PlateReverb::setParameter (int index, float value) noexcept
{
    if (! std::isfinite (value))
        return;

    switch (index)
    {
        case 0: dampingAmount = 1.0f - value; break;
        case 1: decayDiffusion1 = value; break;
        case 2: bandwidth = value; break;
        case 3: decay = value; break;
        case 4: preDelay = value; break;
        case 5:
            size = static_cast<float> (value * 0.95 + 0.05);
            layOutTank();
            break;
        case 6: outputGain = value; break;
        case 7: mix = value; break;
        case 8: earlyLateBalance = value; break;
        default: break;
    }
}

void PlateReverb::updateFilterCoefficients (float bandwidthHz, float dampingHz) noexcept
{
    lowpasses[0].setCutoff (bandwidthHz);
    lowpasses[1].setCutoff (bandwidthHz);
    lowpasses[2].setCutoff (dampingHz);
    lowpasses[3].setCutoff (dampingHz);
}

void PlateReverb::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (buffer.getNumChannels() < 2)
        return;

    auto* const* channels = buffer.getArrayOfWritePointers();
    process (channels, channels, std::min (numSamples, buffer.getNumSamples()));
}

void PlateReverb::process (const float* const* input, float* const* output, int numSamples) noexcept
{
    if (numSamples < 1)
        return;

    if (! hasDelayMemory())
    {
        for (int ch = 0; ch < 2; ++ch)
            if (input[ch] != output[ch])
                std::copy_n (input[ch], numSamples, output[ch]);

        return;
    }

    const std::array<float, numSmoothed> targets {
        mix,
        static_cast<float> (static_cast<double> (bandwidth) * 18400.0 + 100.0),
        static_cast<float> (static_cast<double> (dampingAmount) * 18400.0 + 100.0),
        sampleRate / 1000.0f * preDelay * 200.0f,
        static_cast<float> (static_cast<double> (decay * 0.7995f) + 0.005),
    };

    std::array<float, numSmoothed> increments {};
    for (size_t k = 0; k < increments.size(); ++k)
        increments[k] = (targets[k] - smoothed[k]) / static_cast<float> (numSamples);

    auto& [b1, b2, b3, b4] = tankAllpasses;
    auto& [c1, c2, c3, c4] = tankDelays;
    auto& [earlyLeft, earlyRight] = earlyLines;
    int preDelayWrap = preDelayLine.length;

    const auto updateSmoothedTerms = [&]() noexcept
    {
        preDelayWrap = clampedLength (smoothed[preDelaySamples]);
        decayDiffusion2 = static_cast<float> (std::clamp (static_cast<double> (smoothed[decayGain]) + 0.15, 0.25, 0.5));
        b1.coefficient = b3.coefficient = decayDiffusion1;
        b2.coefficient = b4.coefficient = decayDiffusion2;
    };

    // Values that their increments no longer change (the usual case: nothing moves) stay as they are for the
    // whole block, so they and what follows from them are set once instead of every sample.
    auto settled = true;
    for (size_t k = 0; k < smoothed.size(); ++k)
    {
        const auto next = smoothed[k] + increments[k];
        settled = settled && std::memcmp (&next, &smoothed[k], sizeof (float)) == 0;
    }

    if (settled)
        updateSmoothedTerms();

#if defined(__SSE2__)
    // The four low-passes side by side in one register each for state and coefficients; written back to the
    // filters whenever they run on their own (reset, the near-silence path) and at the end of the block.
    struct LowpassLanes
    {
        __m128 f, damping, low, high, band;

        void loadCoefficients (const std::array<ReverbLowpass, 4>& filters) noexcept
        {
            f = _mm_setr_ps (filters[0].f, filters[1].f, filters[2].f, filters[3].f);
            damping = _mm_setr_ps (filters[0].damping, filters[1].damping, filters[2].damping, filters[3].damping);
        }

        void load (const std::array<ReverbLowpass, 4>& filters) noexcept
        {
            low = _mm_setr_ps (filters[0].low, filters[1].low, filters[2].low, filters[3].low);
            high = _mm_setr_ps (filters[0].high, filters[1].high, filters[2].high, filters[3].high);
            band = _mm_setr_ps (filters[0].band, filters[1].band, filters[2].band, filters[3].band);
        }

        void store (std::array<ReverbLowpass, 4>& filters) const noexcept
        {
            alignas (16) float values[3][4];
            _mm_store_ps (values[0], low);
            _mm_store_ps (values[1], high);
            _mm_store_ps (values[2], band);
            for (size_t k = 0; k < 4; ++k)
            {
                filters[k].low = values[0][k];
                filters[k].high = values[1][k];
                filters[k].band = values[2][k];
            }
        }
    };

    LowpassLanes lanes;
    lanes.loadCoefficients (lowpasses);
    lanes.load (lowpasses);

    // The four low-passes are the longest dependency chains of a sample. When both tank delays are at least two
    // samples long, the next sample's low-pass inputs are known before this sample is done (the tank gives what
    // was written long ago), so the low-passes run one sample ahead and the rest of a sample never waits for
    // them. Their smoothing and coefficient updates run ahead with them, on copies.
    auto runAhead = c1.length >= 2 && c3.length >= 2;
    auto lowpassCounter = coefficientCounter;
    auto bandwidthHz = smoothed[bandwidthCutoff];
    auto dampingHz = smoothed[dampingCutoff];
    auto bandwidthHzBefore = bandwidthHz;
    auto dampingHzBefore = dampingHz;
    std::array<float, 2> cutoffsBeforeUpdate {};   // bandwidth and damping cutoffs before the latest update
    auto ranAhead = false;
    auto updatedAhead = false;
    auto ahead = _mm_setzero_ps();
    const auto firstSample = runAhead ? -1 : 0;

    // The low-passes' input for the sample they take, and one of their four passes over it. Running ahead, the
    // passes are spread over the rest of the sample's work: the processor then never holds so much finished work
    // behind the unfinished passes that it stops taking in more.
    auto inA = 0.0f, inB = 0.0f, inC = 0.0f, inD = 0.0f;
    auto lowpassIn = _mm_setzero_ps();
    const auto lowpassPass = [&]() noexcept
    {
        // the same float operations in the same order as ReverbLowpass::step, one filter per lane
        const auto fb = _mm_mul_ps (lanes.f, lanes.band);
        const auto magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), fb);
        if (_mm_movemask_ps (_mm_cmpge_ps (magnitude, _mm_set1_ps (1.0e-8f))) == 0xf)
        {
            lanes.low = _mm_add_ps (lanes.low, fb);
            lanes.high = _mm_sub_ps (_mm_sub_ps (lowpassIn, lanes.low), _mm_mul_ps (lanes.damping, lanes.band));
            lanes.band = _mm_add_ps (_mm_mul_ps (lanes.f, lanes.high), lanes.band);
        }
        else
        {
            // a lane near silence (or not finite) takes the denormal-guarded path of the filter itself
            lanes.store (lowpasses);
            lowpasses[0].step (inA);
            lowpasses[1].step (inB);
            lowpasses[2].step (inC);
            lowpasses[3].step (inD);
            lanes.load (lowpasses);
        }
    };
#else
    const auto firstSample = 0;
#endif

    for (int i = firstSample; i < numSamples; ++i)
    {
#if defined(__SSE2__)
        const auto s = runAhead ? i + 1 : i;   // the sample the low-passes take now
        auto computed = ahead;
        ranAhead = updatedAhead = false;

        if (s < numSamples)
        {
            ranAhead = runAhead;
            bandwidthHzBefore = bandwidthHz;
            dampingHzBefore = dampingHz;
            bandwidthHz += increments[bandwidthCutoff];
            dampingHz += increments[dampingCutoff];

            if (lowpassCounter >= coefficientInterval)
            {
                cutoffsBeforeUpdate = { lowpasses[0].cutoff, lowpasses[2].cutoff };
                updateFilterCoefficients (bandwidthHz, dampingHz);
                lanes.loadCoefficients (lowpasses);
                lowpassCounter = 1;
                updatedAhead = runAhead;
            }
            else
            {
                ++lowpassCounter;
            }

            // A NaN or inf sample must not get into the recursive tank; it only reaches the dry path.
            inA = std::isfinite (input[0][s]) ? input[0][s] : 0.0f;
            inB = std::isfinite (input[1][s]) ? input[1][s] : 0.0f;

            // ahead of sample i, the tank still has sample i's step to take
            const auto stepPending = runAhead && i >= 0;
            inC = stepPending ? c1.frontAfterStep() : c1.front();
            inD = stepPending ? c3.frontAfterStep() : c3.front();
            lowpassIn = _mm_setr_ps (inA, inB, inC, inD);

            // in step with the rest, or the first sample ahead, all four passes now
            if (! ranAhead || i < 0)
            {
                for (int pass = 0; pass < 4; ++pass)
                    lowpassPass();

                computed = lanes.low;
            }
        }

        const auto current = runAhead ? ahead : computed;
        ahead = computed;

        if (i < 0)
            continue;
#endif

        const auto inL = input[0][i];
        const auto inR = input[1][i];

        if (! settled)
            for (size_t k = 0; k < smoothed.size(); ++k)
                smoothed[k] += increments[k];

#if ! defined(__SSE2__)
        if (coefficientCounter >= coefficientInterval)
        {
            updateFilterCoefficients (smoothed[bandwidthCutoff], smoothed[dampingCutoff]);
            coefficientCounter = 1;
        }
        else
        {
            ++coefficientCounter;
        }
#endif

        if (! settled)
            updateSmoothedTerms();

#if defined(__SSE2__)
        alignas (16) float lows[4];
        _mm_store_ps (lows, current);
        const auto a = lows[0];
        const auto b = lows[1];
        const auto dampedLeft = lows[2];
        const auto dampedRight = lows[3];
#else
        // A NaN or inf sample must not get into the recursive tank; it only reaches the dry path.
        const auto inA = std::isfinite (inL) ? inL : 0.0f;
        const auto inB = std::isfinite (inR) ? inR : 0.0f;
        const auto inC = c1.front();
        const auto inD = c3.front();
        auto& [lowpassA, lowpassB, dampingLeft, dampingRight] = lowpasses;

        for (int pass = 0; pass < 4; ++pass)
        {
            lowpassA.step (inA);
            lowpassB.step (inB);
            dampingLeft.step (inC);
            dampingRight.step (inD);
        }

        const auto a = lowpassA.finish();
        const auto b = lowpassB.finish();
        const auto dampedLeft = dampingLeft.finish();
        const auto dampedRight = dampingRight.finish();
#endif

#if defined(__SSE2__)
        const auto passAhead = ranAhead;   // the next sample's low-passes run in four parts of this one
        if (passAhead)
            lowpassPass();
#endif

        const auto dL = static_cast<double> (earlyLeft.delayStep (0.5f * a + 0.3f * b));
        const auto dR = static_cast<double> (earlyRight.delayStep (0.5f * b + 0.3f * a));

        auto earlyL = 0.5 * (0.4 * a + 0.2 * b) + dL;
        auto earlyR = 0.5 * (0.2 * a + 0.4 * b) + dR;
        for (size_t t = 0; t < earlyTapWeights.size(); ++t)
        {
            earlyL += earlyTapWeights[t] * static_cast<double> (earlyLeft.tap (static_cast<int> (t) + 2));
            earlyR += earlyTapWeights[t] * static_cast<double> (earlyRight.tap (static_cast<int> (t) + 2));
        }

#if defined(__SSE2__)
        if (passAhead)
            lowpassPass();
#endif

        auto x = preDelayLine.delayStep ((a + b) * 0.5f, preDelayWrap);
        for (auto& diffuser : inputDiffusers)
            x = diffuser.allpassStep (x, diffuser.coefficient);

        c1.delayStep (b1.allpassStep (x + feedback[1], b1.coefficient));
        const auto endLeft = c2.delayStep (b2.allpassStep (dampedLeft, b2.coefficient));

        c3.delayStep (b3.allpassStep (x + feedback[0], b3.coefficient));
        const auto endRight = c4.delayStep (b4.allpassStep (dampedRight, b4.coefficient));

#if defined(__SSE2__)
        if (passAhead)
            lowpassPass();
#endif

        feedback[0] = smoothed[decayGain] * endLeft;
        feedback[1] = smoothed[decayGain] * endRight;

        const auto tapOf = [] (const auto& line, int k) { return 0.6 * static_cast<double> (line.tap (k)); };
        const auto lateL = static_cast<float> (tapOf (c3, 1) + tapOf (c3, 2) - tapOf (b4, 1) + tapOf (c4, 1)
                                               - tapOf (c1, 1) - tapOf (b2, 1) - tapOf (c2, 1));
        const auto lateR = static_cast<float> (tapOf (c1, 2) + tapOf (c1, 3) - tapOf (b2, 2) + tapOf (c2, 2)
                                               - tapOf (c3, 3) - tapOf (b4, 2) - tapOf (c4, 2));

        const auto wetL = earlyLateBalance * lateL + (1.0f - earlyLateBalance) * static_cast<float> (earlyL);
        const auto wetR = earlyLateBalance * lateR + (1.0f - earlyLateBalance) * static_cast<float> (earlyR);

#if defined(__SSE2__)
        if (passAhead)
        {
            lowpassPass();
            ahead = lanes.low;
        }
#endif

        output[0][i] = outputGain * (inL + smoothed[mixValue] * (wetL - inL));
        output[1][i] = outputGain * (inR + smoothed[mixValue] * (wetR - inR));

        // only a parameter far outside its range can make the tank overflow; start it afresh rather than
        // leave inf or NaN circulating for good
        if (! std::isfinite (feedback[0] + feedback[1]))
        {
#if defined(__SSE2__)
            // The next sample's low-passes ran on the state the reset clears: take that step back (and any
            // coefficient update it made), and let them run in step with the rest for the remainder of the block.
            if (updatedAhead)
            {
                lowpasses[0].cutoff = lowpasses[1].cutoff = cutoffsBeforeUpdate[0];
                lowpasses[2].cutoff = lowpasses[3].cutoff = cutoffsBeforeUpdate[1];
            }

            if (ranAhead)
            {
                bandwidthHz = bandwidthHzBefore;
                dampingHz = dampingHzBefore;
            }

            runAhead = false;
            reset();
            lowpassCounter = coefficientCounter;
            lanes.loadCoefficients (lowpasses);
            lanes.load (lowpasses);
#else
            reset();
#endif
        }
    }

#if defined(__SSE2__)
    lanes.store (lowpasses);
    for (auto& filter : lowpasses)
        filter.finish();
    coefficientCounter = lowpassCounter;
#endif

    preDelayLine.length = preDelayWrap;
}
