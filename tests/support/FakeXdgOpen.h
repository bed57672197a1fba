#pragma once

#include <juce_core/juce_core.h>

namespace krevo::test
{
/** Puts a fake xdg-open first on PATH for its lifetime. Each run records its arguments, one call per line with
    the arguments separated by a unit separator (0x1f), so tests see exactly what a desktop handler would get. */
class FakeXdgOpen final
{
public:
    FakeXdgOpen();
    ~FakeXdgOpen();

    /** Waits up to timeoutMs for at least count calls, then returns every call recorded so far. */
    [[nodiscard]] juce::StringArray waitForCalls (int count, int timeoutMs = 60000) const;

    /** Waits up to timeoutMs for a call with exactly these arguments; returns whether it came. */
    [[nodiscard]] bool waitForCall (const juce::String& arguments, int timeoutMs = 60000) const;

    /** The argument list of each call recorded so far. */
    [[nodiscard]] juce::StringArray calls() const;

private:
    juce::TemporaryFile binFolder;
    juce::File log;
    juce::String previousPath;
};
} // namespace krevo::test
