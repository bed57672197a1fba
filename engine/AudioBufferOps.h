#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Stateless sample-loop routines on stereo buffers; owners keep one as a member. Audio thread safe: nothing
    here allocates. */
class AudioBufferOps
{
public:
    /** Copies the first n samples of src's channel 0 into dst's channel 0; every other channel of dst is left
        alone. n is limited to the shorter buffer, and n <= 0 or a buffer without channels copies nothing. */
    static void copyLeftChannel (juce::AudioBuffer<float>& dst, const juce::AudioBuffer<float>& src, int n) noexcept;
};
