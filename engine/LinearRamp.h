#pragma once

#include <cmath>
#include <cstdint>

/** Smooths a control value linearly over a fixed number of samples, so automation never clicks.
    A plain value type: no allocation, everything inline; owners set it to 10 ms at their sample rate. */
class LinearRamp
{
public:
    /** Starts a ramp from the present value to newTarget; setting the present target again changes nothing. */
    void setTarget (float newTarget) noexcept
    {
        if (newTarget == target)
            return;

        target = newTarget;
        countdown = length;

        if (length <= 0)
            current = newTarget;
        else
            step = (newTarget - current) / static_cast<float> (length);
    }

    /** Advances one sample and returns the value for it; lands exactly on the target at the end. */
    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;

        if (countdown == 0)
            current = target;
        else
            current += step;

        return current;
    }

    /** Sets the ramp length to floor (seconds * sampleRate) and stops at the present target. */
    void reset (double newSampleRate, double rampSeconds) noexcept
    {
        sampleRate = newSampleRate;
        const auto samples = std::floor (rampSeconds * newSampleRate);
        // a non-finite or negative rate gives no ramp rather than an undefined cast
        length = (std::isfinite (samples) && samples > 0.0)
                     ? static_cast<std::int32_t> (std::fmin (samples, 1.0e9))
                     : 0;
        current = target;
        countdown = -1;
    }

    /** Jumps to value at once, with no ramp. */
    void setCurrentAndTarget (float value) noexcept
    {
        current = target = value;
        countdown = -1;
    }

    [[nodiscard]] float getCurrentValue() const noexcept { return countdown > 0 ? current : target; }
    [[nodiscard]] float getTargetValue() const noexcept { return target; }
    [[nodiscard]] bool isSmoothing() const noexcept { return countdown > 0; }
    [[nodiscard]] std::int32_t getLengthSamples() const noexcept { return length; }
    [[nodiscard]] double getSampleRate() const noexcept { return sampleRate; }

private:
    double sampleRate = 44100.0;
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    std::int32_t countdown = -1;
    std::int32_t length = 441;
};
