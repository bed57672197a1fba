/*
 * Builds a throwaway folder holding a shell script named xdg-open and puts that folder first on
 * PATH, restoring PATH and deleting the folder on destruction. Each run of the script appends its
 * arguments as one line to calls.log in the same folder. calls reads that log, and the wait
 * methods poll it every 10 ms until their condition holds or the deadline passes.
 */
#include "tests/support/FakeXdgOpen.h"

#include <cstdlib>

namespace krevo::test
{
FakeXdgOpen::FakeXdgOpen()
    : log (binFolder.getFile().getChildFile ("calls.log")),
      previousPath (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
{
    const auto folder = binFolder.getFile();
    folder.createDirectory();

    const auto script = folder.getChildFile ("xdg-open");
    // Setting IFS to the unit separator makes "$*" join the arguments with 0x1f, so an argument
    // holding spaces stays distinguishable from two arguments.
    script.replaceWithText ("#!/bin/sh\n"
                            "IFS=$(printf '\\037')\n"
                            "printf '%s\\n' \"$*\" >> '" + log.getFullPathName() + "'\n",
                            false, false, "\n");
    script.setExecutePermission (true);

    ::setenv ("PATH", (folder.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
}

FakeXdgOpen::~FakeXdgOpen()
{
    ::setenv ("PATH", previousPath.toRawUTF8(), 1);
    binFolder.getFile().deleteRecursively();
}

juce::StringArray FakeXdgOpen::calls() const
{
    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    lines.removeEmptyStrings (false);
    return lines;
}

juce::StringArray FakeXdgOpen::waitForCalls (int count, int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (calls().size() < count && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (10);

    return calls();
}

bool FakeXdgOpen::waitForCall (const juce::String& arguments, int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (! calls().contains (arguments))
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep (10);
    }

    return true;
}
} // namespace krevo::test
