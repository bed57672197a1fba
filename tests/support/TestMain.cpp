#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include "tests/support/TempSharedDocuments.h"

// Every test binary runs with the framework initialised and a throw-away shared documents folder,
// so no test can touch a real user folder.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    krevo::test::TempSharedDocuments sharedDocuments;
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
