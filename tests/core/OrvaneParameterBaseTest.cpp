/*
 * Checks the shared parameter base through a minimal subclass: the ID and fixed answers it gives a
 * host, and how setValue filters what it stores. Each test builds its own parameter, so no state
 * carries from one test to the next.
 */
#include "core/OrvaneParameterBase.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Supplies only the two text conversions the base leaves abstract; getText prints the raw number
// and getValueForText always answers zero, so only the base's behaviour is under test.
class PlainParameter final : public QuintelleOrvane::OrvaneParameterBase
{
public:
    PlainParameter (int index, float defaultValueToUse)
        : OrvaneParameterBase (index, "Plain", defaultValueToUse, false, true, false)
    {
    }

    juce::String getText (float v, int) const override { return juce::String (v); }
    float getValueForText (const juce::String&) const override { return 0.0f; }
};

TEST (OrvaneParameterBase, IdIsTheIndexAsDecimalText)
{
    const PlainParameter parameter (7, 0.25f);

    EXPECT_EQ (parameter.getParameterID(), "7");
    EXPECT_EQ (parameter.getName (50), "Plain");
    EXPECT_EQ (parameter.getValue(), 0.25f);
    EXPECT_EQ (parameter.getDefaultValue(), 0.25f);
    EXPECT_EQ (parameter.getNumSteps(), 0x7fffffff);
    EXPECT_TRUE (parameter.isAutomatable());
    EXPECT_FALSE (parameter.isMetaParameter());
    EXPECT_FALSE (parameter.isDiscrete());
}

TEST (OrvaneParameterBase, StoresTinyValuesAsZero)
{
    struct Case { float in; float stored; };
    // The cases bracket the cut-off: 0.000001 is stored as zero while 0.0000011 is kept as it is,
    // and a negative value also becomes zero.
    for (const auto c : { Case { 0.000001f, 0.0f }, Case { 0.0000011f, 0.0000011f }, Case { -0.5f, 0.0f },
                          Case { 0.5f, 0.5f } })
    {
        SCOPED_TRACE (c.in);
        PlainParameter parameter (0, 1.0f);
        parameter.setValue (c.in);
        EXPECT_EQ (parameter.getValue(), c.stored);
    }
}

TEST (OrvaneParameterBase, IgnoresValuesThatAreNotNumbers)
{
    PlainParameter parameter (0, 0.3f);

    // Neither NaN nor infinity replaces the stored value, so it stays at the 0.3 it started with.
    parameter.setValue (std::numeric_limits<float>::quiet_NaN());
    parameter.setValue (std::numeric_limits<float>::infinity());
    EXPECT_EQ (parameter.getValue(), 0.3f);
}
} // namespace
