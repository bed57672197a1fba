#pragma once

#include "engine/LinearRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The master saturation: positive half-waves are bent through tanh (s * drive) and scaled by a fixed trim,
    negative ones pass untouched, so the distortion is asymmetric on purpose. */
class DriveStage
{
public:
    DriveStage() noexcept;

    /** Sets the drive ramp to 10 ms at sampleRate, landing on its target, and the output trim to 0.6. Run while
        audio is stopped. */
    void prepare (double sampleRate) noexcept;

    /** Ramps the tanh steepness to amount * 24; the processor passes the squared "Drive" value (0 .. 1). */
    void setDrive (float amount) noexcept
    {
        if (std::isfinite (amount))
            driveRamp.setTarget (amount * scale);
    }

    /** Lands the drive ramp on its target; the stage keeps no other state. */
    void reset() noexcept { driveRamp.setCurrentAndTarget (driveRamp.getTargetValue()); }

    /** Samples 0 .. numSamples - 1 of channels 0 and 1 in place (channel 0 alone for a mono buffer), never beyond
        the buffer's length (audio thread). */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    [[nodiscard]] float getTrim() const noexcept { return trim; }
    [[nodiscard]] float getDriveTarget() const noexcept { return driveRamp.getTargetValue(); }
    [[nodiscard]] int getRampLengthSamples() const noexcept { return driveRamp.getLengthSamples(); }

private:
    LinearRamp driveRamp;     // 10 ms, so automation never clicks
    float scale = 24.0f;
    float trim = 0.2f;
};
