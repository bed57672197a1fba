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

    ASSERT_TRUE (orvane::openExternally (hostile));
    ASSERT_TRUE (orvane::openExternally ("/tmp/Presets Folder"));

    auto calls = fake.waitForCalls (2);
    ASSERT_EQ (calls.size(), 2);
    calls.sort (false);   // the two handlers run side by side and may log in either order
    EXPECT_EQ (calls[0], "/tmp/Presets Folder");
    EXPECT_EQ (calls[1], hostile);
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

    juce::Thread::sleep (100);
    EXPECT_TRUE (fake.calls().isEmpty());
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
