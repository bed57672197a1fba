#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include "tests/support/OfflineNetwork.h"
#include "tests/support/TempSharedDocuments.h"

#include <X11/Xlib.h>

// Every test binary runs with the framework initialised, a throw-away shared documents folder and no way
// out to the network, so no test can touch a real user folder or a real server.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // A plug-in's windows rely on the host's X error handler, and the framework installs none outside stand-alone
    // applications: like a host, the test process keeps X errors (a bare virtual display refuses some window
    // properties) from ending it.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    krevo::test::TempSharedDocuments sharedDocuments;
    krevo::test::OfflineNetwork offline;
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
