/*
 * Unit tests for DriveStage. A parameterised table checks the per-sample transfer on both
 * channels. Separate tests check the linear ramp of the steepness, calls with short, mono, empty
 * and negative-length buffers, and the trim and ramp length before and after prepare. The table's
 * expected values put the steepness at 24 times the amount: amount 1 with input 0.5 gives 0.6
 * tanh(12), and amount 0.01 gives 0.6 tanh(0.12).
 */
#include "engine/DriveStage.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace
{
// A drive stage prepared at 48 kHz with its ramp resting on amount (the squared "Drive" value).
DriveStage settledDrive (float amount)
{
    DriveStage drive;
    drive.setDrive (amount);
    drive.prepare (48000.0);
    return drive;
}

struct TransferCase
{
    const char* name;
    float amount;
    float input;
    float expected;
};

class DriveTransfer : public ::testing::TestWithParam<TransferCase> {};
} // namespace

// Positive inputs are expected to become 0.6 tanh(24 × amount × x). Negative and zero inputs, and
// any input at amount 0, must come out unchanged.
TEST_P (DriveTransfer, BendsOnlyPositiveSamples)
{
    const auto& c = GetParam();
    auto drive = settledDrive (c.amount);
    juce::AudioBuffer<float> buffer (2, 1);
    buffer.setSample (0, 0, c.input);
    buffer.setSample (1, 0, c.input);
    // A single frame is enough because the helper leaves the ramp resting on the amount, so the
    // first sample already uses the final steepness.
    drive.process (buffer, 1);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), c.expected);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 0), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Values, DriveTransfer,
    ::testing::Values (TransferCase { "FullDrive", 1.0f, 0.5f, 0.6f * std::tanh (12.0f) },
                       TransferCase { "FullDriveLoud", 1.0f, 4.0f, 0.6f * std::tanh (96.0f) },
                       TransferCase { "TenthParameter", 0.01f, 0.5f, 0.6f * std::tanh (0.12f) },
                       TransferCase { "NegativePasses", 1.0f, -0.5f, -0.5f },
                       TransferCase { "ZeroStaysZero", 1.0f, 0.0f, 0.0f },
                       TransferCase { "OffPassesPositive", 0.0f, 0.5f, 0.5f },
                       TransferCase { "OffPassesNegative", 0.0f, -0.75f, -0.75f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (DriveStage, SteepnessMovesLinearlyOverTenMilliseconds)
{
    auto drive = settledDrive (0.25f);    // d = 6
    drive.setDrive (0.75f);               // to d = 18 over 480 frames

    // a small signal reads the steepness: tanh (s d) * 0.6 is 0.6 s d to within 1e-5
    constexpr float small = 1.0e-4f;
    juce::AudioBuffer<float> buffer (1, 600);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), small, 600);
    drive.process (buffer, 600);

    for (const auto frame : { 0, 239, 479, 599 })
    {
        SCOPED_TRACE (frame);
        // Each processed sample takes its step first. Frame 0 reads 6 + 12/480 = 6.025 and frame
        // 239 reads 12. From frame 479, the 480th sample, on it holds at 18.
        const auto expected = frame >= 479 ? 18.0f : 6.0f + 12.0f * static_cast<float> (frame + 1) / 480.0f;
        EXPECT_NEAR (buffer.getSample (0, frame) / (0.6f * small), expected, 1.0e-3f);
    }
    // 10 ms at 48 kHz is 480 samples.
    EXPECT_EQ (drive.getRampLengthSamples(), 480);
}

TEST (DriveStage, MonoAndShortBuffersStayInBounds)
{
    auto drive = settledDrive (1.0f);
    juce::AudioBuffer<float> mono (1, 16);
    mono.clear();
    mono.setSample (0, 15, 0.5f);
    drive.process (mono, 4096);   // longer than the buffer: processes its 16 samples only
    EXPECT_FLOAT_EQ (mono.getSample (0, 15), 0.6f * std::tanh (12.0f));

    juce::AudioBuffer<float> none (0, 0);
    // These calls carry no expectation; the test passes if they return without touching memory
    // outside the buffer.
    drive.process (none, 16);
    drive.process (mono, 0);
    drive.process (mono, -3);
}

TEST (DriveStage, ConstructionAndPreparation)
{
    DriveStage drive;
    // The trim reads 0.2 until prepare and 0.6 after it. The ramp length is 10 ms of the prepared
    // rate: 441 samples at 44.1 kHz.
    EXPECT_EQ (drive.getTrim(), 0.2f);
    EXPECT_EQ (drive.getDriveTarget(), 1.0f);
    drive.prepare (44100.0);
    EXPECT_EQ (drive.getTrim(), 0.6f);
    EXPECT_EQ (drive.getRampLengthSamples(), 441);
}
