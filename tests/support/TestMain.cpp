#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include "tests/support/OfflineNetwork.h"
#include "tests/support/TempSharedDocuments.h"

// Every test binary runs with the framework initialised, a throw-away shared documents folder and no way
// out to the network, so no test can touch a real user folder or a real server.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    krevo::test::TempSharedDocuments sharedDocuments;
    krevo::test::OfflineNetwork offline;
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
