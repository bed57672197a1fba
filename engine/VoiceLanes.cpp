#include "engine/VoiceLanes.h"

#include "engine/ClapSynth.h"
#include "engine/ClapVoice.h"

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace QuintelleOrvane
{
#if defined(__SSE2__)
namespace
{
__m128 select (__m128 mask, __m128 ifSet, __m128 otherwise) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifSet), _mm_andnot_ps (mask, otherwise));
}

__m128d select (__m128d mask, __m128d ifSet, __m128d otherwise) noexcept
{
    return _mm_or_pd (_mm_and_pd (mask, ifSet), _mm_andnot_pd (mask, otherwise));
}

/** Linear interpolation between source[k] and source[k + 1] at two read positions, in double as a voice does it. */
__m128 interpolate (__m128d position, const float* sourceA, const float* sourceB) noexcept
{
    const auto k = _mm_cvttpd_epi32 (position);
    const auto f = _mm_cvtps_pd (_mm_cvtpd_ps (_mm_sub_pd (position, _mm_cvtepi32_pd (k))));
    const auto kA = _mm_cvtsi128_si32 (k);
    const auto kB = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (k, 1));

    const auto before = _mm_setr_pd (static_cast<double> (sourceA[kA]), static_cast<double> (sourceB[kB]));
    const auto after = _mm_setr_pd (static_cast<double> (sourceA[kA + 1]), static_cast<double> (sourceB[kB + 1]));
    const auto sum = _mm_add_pd (_mm_mul_pd (before, _mm_sub_pd (_mm_set1_pd (1.0), f)), _mm_mul_pd (after, f));
    return _mm_cvtpd_ps (sum);
}

/** Four voices' state, one per lane. */
struct Lanes
{
    __m128 levels, coefs, bases, limits, gains, leftGains, rightGains, noteGains;
    __m128d positionsAB, positionsCD, ratiosAB, ratiosCD;
    const float* source[4];
    int endedLanes = 0;   // a bit per lane whose stage ended
};

/** The lanes' next sample: what each voice adds to the left and to the right channel. */
struct Contributions
{
    __m128 left, right;
};

/** Steps every lane by one sample; the voices' running state is passed in and out in registers. */
struct LaneStepper
{
    explicit LaneStepper (const Lanes& lanes) noexcept
        : levels (lanes.levels), coefs (lanes.coefs), bases (lanes.bases), limits (lanes.limits),
          positionsAB (lanes.positionsAB), positionsCD (lanes.positionsCD), lanes (lanes)
    {
    }

    Contributions step() noexcept
    {
        constexpr auto never = -std::numeric_limits<float>::infinity();

        levels = _mm_add_ps (_mm_mul_ps (levels, coefs), bases);

        const auto ended = _mm_cmple_ps (levels, limits);
        if (const auto endedNow = _mm_movemask_ps (ended); endedNow != 0)
        {
            // a stage reached its end level: the lane holds it from now on (times 1, plus -0)
            endedLanes |= endedNow;
            levels = select (ended, limits, levels);
            coefs = select (ended, _mm_set1_ps (1.0f), coefs);
            bases = select (ended, nothing, bases);
            limits = select (ended, _mm_set1_ps (never), limits);
        }

        // a voice skips a silent sample and its read position stays; NaN is not silent
        const auto sounding = _mm_cmpnle_ps (levels, silent);

        const auto samples = _mm_movelh_ps (interpolate (positionsAB, lanes.source[0], lanes.source[1]),
                                            interpolate (positionsCD, lanes.source[2], lanes.source[3]));
        const auto amp = _mm_mul_ps (lanes.gains, _mm_mul_ps (levels, lanes.noteGains));

        const auto soundingAB = _mm_castps_pd (_mm_unpacklo_ps (sounding, sounding));
        const auto soundingCD = _mm_castps_pd (_mm_unpackhi_ps (sounding, sounding));
        positionsAB = _mm_add_pd (positionsAB, select (soundingAB, lanes.ratiosAB, nothingD));
        positionsCD = _mm_add_pd (positionsCD, select (soundingCD, lanes.ratiosCD, nothingD));

        return { select (sounding, _mm_mul_ps (_mm_mul_ps (lanes.leftGains, amp), samples), nothing),
                 select (sounding, _mm_mul_ps (_mm_mul_ps (lanes.rightGains, amp), samples), nothing) };
    }

    void storeInto (Lanes& target) const noexcept
    {
        target.levels = levels;
        target.positionsAB = positionsAB;
        target.positionsCD = positionsCD;
        target.endedLanes |= endedLanes;
    }

    // Adding -0 leaves every value as it is, +0 and -0 included: a lane with nothing to add adds that.
    const __m128 nothing = _mm_set1_ps (-0.0f);
    const __m128d nothingD = _mm_set1_pd (-0.0);
    const __m128 silent = _mm_set1_ps (QuintelleOrvane::ClapVoice::silentLevel);
    __m128 levels, coefs, bases, limits;
    __m128d positionsAB, positionsCD;
    int endedLanes = 0;
    const Lanes& lanes;
};

/** out + the first count lanes, in lane order. */
template <int count>
__m128 addLanes (__m128 out, __m128 lane0, __m128 lane1, __m128 lane2, __m128 lane3) noexcept
{
    out = _mm_add_ps (out, lane0);
    if constexpr (count > 1)
        out = _mm_add_ps (out, lane1);
    if constexpr (count > 2)
        out = _mm_add_ps (out, lane2);
    if constexpr (count > 3)
        out = _mm_add_ps (out, lane3);
    return out;
}

/** Samples start .. end of the first count lanes, added into left and right in lane order. */
template <int count>
void runLanes (Lanes& lanes, float* left, float* right, int start, int end) noexcept
{
    LaneStepper stepper (lanes);
    auto n = start;

    // Four samples at a time: the lanes give four vectors over voices, transposed into vectors over samples, so
    // each voice is added to four samples at once, still in voice order for every sample.
    for (; n + 4 <= end; n += 4)
    {
        auto [left0, right0] = stepper.step();
        auto [left1, right1] = stepper.step();
        auto [left2, right2] = stepper.step();
        auto [left3, right3] = stepper.step();
        _MM_TRANSPOSE4_PS (left0, left1, left2, left3);
        _MM_TRANSPOSE4_PS (right0, right1, right2, right3);

        _mm_storeu_ps (left + n, addLanes<count> (_mm_loadu_ps (left + n), left0, left1, left2, left3));
        _mm_storeu_ps (right + n, addLanes<count> (_mm_loadu_ps (right + n), right0, right1, right2, right3));
    }

    for (; n < end; ++n)
    {
        const auto add = stepper.step();

        alignas (16) float addLeft[4], addRight[4];
        _mm_store_ps (addLeft, add.left);
        _mm_store_ps (addRight, add.right);

        auto sumLeft = left[n];
        auto sumRight = right[n];
        for (int v = 0; v < count; ++v)
        {
            sumLeft += addLeft[v];
            sumRight += addRight[v];
        }
        left[n] = sumLeft;
        right[n] = sumRight;
    }

    stepper.storeInto (lanes);
}
} // namespace

void VoiceLanes::render (ClapVoice* const* voices, int count, int samplesFree, juce::AudioBuffer<float>& buffer,
                         int startSample, int numSamples) noexcept
{
    const auto run = std::min (samplesFree, numSamples);
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    // Unused lanes hold silence: level 0, never ending, reading the start of a silent source.
    static constexpr float silentSource[4] {};
    constexpr auto never = -std::numeric_limits<float>::infinity();

    alignas (16) float level[width] {}, coef[width], base[width], limit[width], gain[width] {}, leftGain[width] {},
        rightGain[width] {}, noteGain[width] {};
    alignas (16) double position[width] {}, ratio[width] {};
    const float* source[width];

    for (int v = 0; v < width; ++v)
    {
        if (v < count)
        {
            auto& voice = *voices[v];
            const auto stage = voice.envelope.getFallingStage();
            const auto gains = voice.nextGains();   // the ramps are settled: the same gains every sample

            level[v] = voice.envelope.getOutput();
            coef[v] = stage.coef;
            base[v] = stage.base;
            limit[v] = stage.limit;
            gain[v] = gains.gain;
            leftGain[v] = gains.left;
            rightGain[v] = gains.right;
            noteGain[v] = voice.noteGain;
            position[v] = voice.position;
            ratio[v] = voice.playbackRatio;
            source[v] = voice.playingSound->data.getReadPointer (0);
        }
        else
        {
            coef[v] = 1.0f;
            base[v] = -0.0f;
            limit[v] = never;
            source[v] = silentSource;
        }
    }

    Lanes lanes;
    lanes.levels = _mm_load_ps (level);
    lanes.coefs = _mm_load_ps (coef);
    lanes.bases = _mm_load_ps (base);
    lanes.limits = _mm_load_ps (limit);
    lanes.gains = _mm_load_ps (gain);
    lanes.leftGains = _mm_load_ps (leftGain);
    lanes.rightGains = _mm_load_ps (rightGain);
    lanes.noteGains = _mm_load_ps (noteGain);
    lanes.positionsAB = _mm_load_pd (position);
    lanes.positionsCD = _mm_load_pd (position + 2);
    lanes.ratiosAB = _mm_load_pd (ratio);
    lanes.ratiosCD = _mm_load_pd (ratio + 2);
    std::copy_n (source, width, lanes.source);

    const auto end = startSample + run;
    switch (count)
    {
        case 2:  runLanes<2> (lanes, left, right, startSample, end); break;
        case 3:  runLanes<3> (lanes, left, right, startSample, end); break;
        default: runLanes<4> (lanes, left, right, startSample, end); break;
    }

    _mm_store_ps (level, lanes.levels);
    _mm_store_pd (position, lanes.positionsAB);
    _mm_store_pd (position + 2, lanes.positionsCD);

    for (int v = 0; v < count; ++v)
    {
        auto& voice = *voices[v];
        voice.position = position[v];
        voice.lastEnvelope = level[v];

        if ((lanes.endedLanes & (1 << v)) != 0)
            voice.envelope.endFallingStage();
        else
            voice.envelope.continueFallingStageAt (level[v]);
    }

    // The rest of the block, if any, voice after voice: each sample still gets its additions in voice order.
    for (int v = 0; v < count; ++v)
    {
        if (run < numSamples)
            voices[v]->renderBegunBlock (buffer, startSample + run, numSamples - run);
        else
            voices[v]->finishBlock();
    }
}
#else
void VoiceLanes::render (ClapVoice* const* voices, int count, int, juce::AudioBuffer<float>& buffer,
                         int startSample, int numSamples) noexcept
{
    for (int v = 0; v < count; ++v)
        voices[v]->renderBegunBlock (buffer, startSample, numSamples);
}
#endif
} // namespace QuintelleOrvane
