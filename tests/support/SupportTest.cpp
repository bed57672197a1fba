/*
 * Checks the test support pieces themselves: that main has pointed the shared documents variable
 * at an existing folder inside the temporary directory, that the allocation counter sees heap
 * calls made on its own thread, and that the audio check catches a non-finite sample in any
 * channel.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "tests/support/AllocationCounter.h"
#include "tests/support/AudioChecks.h"
#include "tests/support/Sanitizers.h"

TEST (TempSharedDocuments, EveryTestRunsUnderATemporarySharedFolder)
{
    const auto* value = std::getenv ("KREVO_SHARED_DOCUMENTS");
    ASSERT_NE (value, nullptr);
    const juce::File folder (value);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (folder.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)));
}

TEST (AllocationCounter, SeesAHeapAllocationOnItsThread)
{
    // Under a sanitizer the counter cannot see the C allocator, so the test is skipped rather than
    // failing.
    if (KREVO_TEST_SANITIZED)
        GTEST_SKIP() << "the sanitizer owns the allocator, so heap calls cannot be counted";

    krevo::test::AllocationCounter counter;
    auto p = std::make_unique<int> (3);
    EXPECT_GE (counter.count(), 1u);

    const auto before = counter.count();
    auto* block = static_cast<volatile char*> (std::malloc (64));   // volatile: the pair may not be elided
    block[0] = 1;
    EXPECT_GT (counter.count(), before);
    std::free (const_cast<char*> (block));
}

TEST (AudioChecks, FindsNonFiniteSamples)
{
    juce::AudioBuffer<float> buffer (2, 8);
    buffer.clear();
    EXPECT_TRUE (krevo::test::allFinite (buffer));
    // Channel 0 stays all zero, so finding the NaN proves every channel is scanned and not just
    // the first.
    buffer.setSample (1, 5, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE (krevo::test::allFinite (buffer));
}
