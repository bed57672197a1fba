/*
 * Saturates the master buffer in place: each frame takes the next drive from a linear ramp and
 * bends the positive samples of the first two channels through tanh, scaled by trim.
 */
#include "engine/DriveStage.h"

#include <algorithm>
#include <cmath>

DriveStage::DriveStage() noexcept
{
    driveRamp.setCurrentAndTarget (0.01f);
    driveRamp.setTarget (1.0f);
}

void DriveStage::prepare (double sampleRate) noexcept
{
    driveRamp.reset (sampleRate, 0.01);
    trim = 0.6f;
}

void DriveStage::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // Clamped to the buffer's length, so a larger numSamples never reaches past it.
    const auto numFrames = std::min (numSamples, buffer.getNumSamples());
    if (numFrames <= 0 || buffer.getNumChannels() < 1)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    const auto bend = [this] (float& s, float d) noexcept
    {
        if (s > 0.0f)
            s = std::tanh (s * d) * trim;
    };

    for (int i = 0; i < numFrames; ++i)
    {
        // Stepped once per frame, even when nothing bends, so the ramp keeps time with the
        // samples; a drive of 0 or less leaves the frame untouched.
        const auto d = driveRamp.getNextValue();
        if (d > 0.0f)
        {
            bend (left[i], d);
            if (right != nullptr)
                bend (right[i], d);
        }
    }
}
