#include "widgets/OpenExternally.h"

#include "tests/support/FakeXdgOpen.h"

#include <gtest/gtest.h>

namespace
{
TEST (OpenExternally, HandsTheTargetToXdgOpenAsOneArgumentWithoutAShell)
{
    krevo::test::FakeXdgOpen fake;
    const juce::TemporaryFile marker;
    const auto hostile = "https://example.invalid/a b?x=$(touch " + marker.getFile().getFullPathName() + ");'\"`id`";

    // one at a time: two detached handlers may append to the log in either order
    ASSERT_TRUE (orvane::openExternally (hostile));
    ASSERT_EQ (fake.waitForCalls (1).size(), 1);
    ASSERT_TRUE (orvane::openExternally ("/tmp/Presets Folder"));

    // the two handlers run detached, so their records may come in either order
    const auto calls = fake.waitForCalls (2);
    ASSERT_EQ (calls.size(), 2);
    EXPECT_TRUE (calls.contains (hostile));
    EXPECT_TRUE (calls.contains ("/tmp/Presets Folder"));
    EXPECT_FALSE (marker.getFile().exists());
}

TEST (OpenExternally, RefusesTargetsThatAreEmptyOrLookLikeOptions)
{
    krevo::test::FakeXdgOpen fake;

    for (const auto* target : { "", "   ", "--help", "-x" })
    {
        SCOPED_TRACE (target);
        EXPECT_FALSE (orvane::openExternally (target));
    }

    // A target it takes, opened after them, shows the handler runs here; the refused ones left no call before it.
    ASSERT_TRUE (orvane::openExternally ("https://example.invalid/taken"));
    EXPECT_EQ (fake.waitForCalls (1), juce::StringArray ("https://example.invalid/taken"));
}

TEST (OpenExternally, ReportsAHandlerThatCannotBeStarted)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    const juce::TemporaryFile emptyFolder;
    emptyFolder.getFile().createDirectory();
    ::setenv ("PATH", emptyFolder.getFile().getFullPathName().toRawUTF8(), 1);

    const auto opened = orvane::openExternally ("https://example.invalid/");

    ::setenv ("PATH", path.toRawUTF8(), 1);
    emptyFolder.getFile().deleteRecursively();
    EXPECT_FALSE (opened);
}
} // namespace
