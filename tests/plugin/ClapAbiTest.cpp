#include "plugin/ClapAbi.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <set>

// Sizes are checked by static_asserts in the header itself; these are the numbers a host relies on at run time.

TEST (ClapAbi, DeclaresVersionOnePointOnePointEight)
{
    EXPECT_EQ (KREVO_CLAP_VERSION_MAJOR, 1u);
    EXPECT_EQ (KREVO_CLAP_VERSION_MINOR, 1u);
    EXPECT_EQ (KREVO_CLAP_VERSION_REVISION, 8u);
    EXPECT_EQ (CLAP_BEATTIME_FACTOR, int64_t { 2147483648 });
    EXPECT_EQ (CLAP_INVALID_ID, 0xffffffffu);
}

TEST (ClapAbi, ParameterIdsAreTheFrameworkHashOfTheIndexText)
{
    // Automation that hosts saved refers to these numbers: "0".."9" hash to the character code,
    // two-digit texts to 31 * first + second.
    struct Row { const char* text; uint32_t id; };
    for (const auto& row : { Row { "0", 48 }, Row { "9", 57 }, Row { "10", 1567 }, Row { "25", 1603 }, Row { "31", 1630 } })
    {
        SCOPED_TRACE (row.text);
        EXPECT_EQ (static_cast<uint32_t> (juce::String (row.text).hashCode()), row.id);
    }

    std::set<uint32_t> ids;
    for (int i = 0; i < 32; ++i)
        ids.insert (static_cast<uint32_t> (juce::String (i).hashCode()));
    EXPECT_EQ (ids.size(), 32u);
}
