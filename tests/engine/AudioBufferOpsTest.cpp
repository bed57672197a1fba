/*
 * Tests AudioBufferOps::copyLeftChannel. A table of destination lengths, source lengths and
 * requested counts checks what lands in channel 0. Only that channel takes source samples, up to
 * the smallest of the count, the destination length and the source length, and a negative count
 * copies nothing. A last test passes a buffer with no channels as destination and as source.
 */
#include "engine/AudioBufferOps.h"

#include <gtest/gtest.h>

namespace
{
// Every sample gets offset + ch × 1000 + i, so each position is distinct. For example, channel 1
// sample 3 at offset 0.5 holds 1003.5, and the source offset of 20000 keeps source values apart
// from destination values.
juce::AudioBuffer<float> ramp (int numChannels, int numSamples, float offset)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, offset + static_cast<float> (ch * 1000 + i));
    return buffer;
}
} // namespace

TEST (AudioBufferOps, CopiesTheLeftChannelOnly)
{
    struct Row { const char* name; int dstSamples; int srcSamples; int n; int copied; };
    for (const auto row : { Row { "WholeBlock", 64, 64, 64, 64 }, Row { "PartOfBlock", 64, 64, 10, 10 },
                            Row { "Zero", 64, 64, 0, 0 }, Row { "Negative", 64, 64, -5, 0 },
                            Row { "LongerThanDestination", 32, 64, 64, 32 },
                            Row { "LongerThanSource", 64, 16, 64, 16 } })
    {
        SCOPED_TRACE (row.name);
        auto dst = ramp (2, row.dstSamples, 0.5f);
        const auto src = ramp (2, row.srcSamples, 20000.0f);
        AudioBufferOps::copyLeftChannel (dst, src, row.n);

        for (int i = 0; i < row.dstSamples; ++i)
        {
            // Example: LongerThanSource (dst 64, src 16, n 64) takes samples 0..15 from the source
            // and leaves 16..63 at their ramp values 0.5 + i.
            const auto expected = i < row.copied ? src.getSample (0, i) : 0.5f + static_cast<float> (i);
            ASSERT_EQ (dst.getSample (0, i), expected) << "sample " << i;
            ASSERT_EQ (dst.getSample (1, i), 0.5f + static_cast<float> (1000 + i)) << "sample " << i;
        }
    }
}

TEST (AudioBufferOps, BuffersWithoutChannelsAreLeftAlone)
{
    juce::AudioBuffer<float> none;
    auto mono = ramp (1, 8, 0.0f);
    AudioBufferOps::copyLeftChannel (none, mono, 8);
    AudioBufferOps::copyLeftChannel (mono, none, 8);
    // The mono ramp still holds 7.0 at sample 7, so neither call touched it.
    EXPECT_EQ (mono.getSample (0, 7), 7.0f);
}
