#pragma once

#include <cmath>
#include <cstdint>

/** Attack / decay / sustain / release envelope whose stages are one-pole curves aimed past their end levels
    (target-ratio curves), so each stage ends after exactly its rate in samples whatever its curvature.
    A plain value class: no virtual functions, no allocation. */
class ExpEnvelope
{
public:
    enum class State : std::int32_t
    {
        idle,
        attack,
        decay,
        sustain,
        release
    };

    /** Attack length in samples; 0 jumps to full level on the next step. */
    void setAttackRate (float samples) noexcept
    {
        attackRate = samples;
        attackCoef = coefficient (samples, targetRatioA);
        updateAttackBase();
    }

    /** Decay length in samples, from full level to the sustain level. */
    void setDecayRate (float samples) noexcept
    {
        decayRate = samples;
        decayCoef = coefficient (samples, targetRatioDR);
        updateDecayBase();
    }

    /** Release length in samples, from the present level to silence. */
    void setReleaseRate (float samples) noexcept
    {
        releaseRate = samples;
        releaseCoef = coefficient (samples, targetRatioDR);
        updateReleaseBase();
    }

    void setSustainLevel (float level) noexcept
    {
        sustainLevel = level;
        updateDecayBase();
    }

    /** How far beyond 1.0 the attack aims; keeps the present coefficient, so set the attack rate after it. */
    void setTargetRatioA (float ratio) noexcept
    {
        targetRatioA = std::fmax (ratio, minimumRatio);
        updateAttackBase();
    }

    /** How far below the end level decay and release aim; keeps the present coefficients, so set rates after it. */
    void setTargetRatioDR (float ratio) noexcept
    {
        targetRatioDR = std::fmax (ratio, minimumRatio);
        updateDecayBase();
        updateReleaseBase();
    }

    /** Starts the attack from silence, also when the envelope is still sounding. */
    void trigger() noexcept
    {
        output = 0.0f;
        state = State::attack;
    }

    void release() noexcept
    {
        if (state != State::idle)
            state = State::release;
    }

    /** Returns to Idle at level 0 at once. */
    void reset() noexcept
    {
        output = 0.0f;
        state = State::idle;
    }

    /** Advances one sample and returns the new level. */
    float process() noexcept
    {
        switch (state)
        {
            case State::attack:
                output = output * attackCoef + attackBase;
                if (output >= 1.0f)
                {
                    output = 1.0f;
                    state = State::decay;
                }
                break;

            case State::decay:
                output = output * decayCoef + decayBase;
                if (output <= sustainLevel)
                {
                    output = sustainLevel;
                    state = State::sustain;
                }
                break;

            case State::release:
                output = output * releaseCoef + releaseBase;
                if (output <= 0.0f)
                {
                    output = 0.0f;
                    state = State::idle;
                }
                break;

            case State::idle:
            case State::sustain:
                break;
        }

        return output;
    }

    /** True in decay and release, the stages runFallingStage() can step. */
    [[nodiscard]] bool isFalling() const noexcept { return state == State::decay || state == State::release; }

    /** The running decay or release as a recurrence: level = level * coef + base until level <= limit. */
    struct FallingStage
    {
        float coef, base, limit;
    };

    /** Only in decay or release. */
    [[nodiscard]] FallingStage getFallingStage() const noexcept
    {
        return state == State::decay ? FallingStage { decayCoef, decayBase, sustainLevel }
                                     : FallingStage { releaseCoef, releaseBase, 0.0f };
    }

    /** For code that stepped getFallingStage() itself: the stage goes on from level. */
    void continueFallingStageAt (float level) noexcept { output = level; }

    /** For code that stepped getFallingStage() itself: the level reached the limit, and the stage ends there as
        process() ends it. */
    void endFallingStage() noexcept
    {
        output = getFallingStage().limit;
        state = state == State::decay ? State::sustain : State::idle;
    }

    /** Steps a decay or release up to n samples with process()'s arithmetic, calling perSample (level) after each
        step, and stops after the sample that ends the stage. Returns the number of samples stepped. The stage's
        terms stay in registers and nothing is dispatched per sample, for callers that render long stretches. */
    template <typename PerSample>
    int runFallingStage (int n, PerSample&& perSample) noexcept
    {
        const auto [coef, base, limit] = getFallingStage();
        auto level = output;

        for (int j = 0; j < n; ++j)
        {
            level = level * coef + base;
            if (level <= limit)
            {
                endFallingStage();
                perSample (limit);
                return j + 1;
            }

            perSample (level);
        }

        output = level;
        return n;
    }

    [[nodiscard]] State getState() const noexcept { return state; }
    [[nodiscard]] float getOutput() const noexcept { return output; }
    [[nodiscard]] float getAttackRate() const noexcept { return attackRate; }
    [[nodiscard]] float getDecayRate() const noexcept { return decayRate; }
    [[nodiscard]] float getReleaseRate() const noexcept { return releaseRate; }
    [[nodiscard]] float getSustainLevel() const noexcept { return sustainLevel; }
    [[nodiscard]] float getTargetRatioA() const noexcept { return targetRatioA; }
    [[nodiscard]] float getTargetRatioDR() const noexcept { return targetRatioDR; }
    [[nodiscard]] float getAttackCoef() const noexcept { return attackCoef; }
    [[nodiscard]] float getDecayCoef() const noexcept { return decayCoef; }
    [[nodiscard]] float getReleaseCoef() const noexcept { return releaseCoef; }
    [[nodiscard]] float getAttackBase() const noexcept { return attackBase; }
    [[nodiscard]] float getDecayBase() const noexcept { return decayBase; }
    [[nodiscard]] float getReleaseBase() const noexcept { return releaseBase; }

    /** exp (-ln ((1 + ratio) / ratio) / rate) in single precision; a rate of 0 (or anything not above 0) gives 0,
        so the stage completes in one sample instead of diverging. */
    [[nodiscard]] static float coefficient (float rateSamples, float ratio) noexcept
    {
        if (! (rateSamples > 0.0f))
            return 0.0f;

        return std::exp (-std::log ((1.0f + ratio) / ratio) / rateSamples);
    }

    static constexpr float minimumRatio = 1.0e-9f;

private:
    void updateAttackBase() noexcept { attackBase = (1.0f + targetRatioA) * (1.0f - attackCoef); }
    void updateDecayBase() noexcept { decayBase = (sustainLevel - targetRatioDR) * (1.0f - decayCoef); }
    void updateReleaseBase() noexcept { releaseBase = -targetRatioDR * (1.0f - releaseCoef); }

    State state = State::idle;
    float output = 0.0f;
    float attackRate = 1.0f;
    float decayRate = 1.0f;
    float releaseRate = 1.0f;
    float attackCoef = 0.01f / 1.01f;
    float decayCoef = 0.0001f / 1.0001f;
    float releaseCoef = 0.0001f / 1.0001f;
    float sustainLevel = 1.0f;
    float targetRatioA = 0.01f;
    float targetRatioDR = 0.0001f;
    float attackBase = 1.0f;
    float decayBase = (1.0f - 0.0001f) * (1.0f - 0.0001f / 1.0001f);
    float releaseBase = -0.0001f * (1.0f - 0.0001f / 1.0001f);
};
