// End-to-end: the notification service inside the built Krevo.clap, against a loopback server.
#include "tools/krevo-host/ClapHost.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/OfflineNetwork.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using krevo::host::PluginInstance;
using krevo::host::PluginLibrary;
using krevo::test::LoopbackHttpServer;

TEST (KrevoClapNotifications, AnInstanceAsksOnceAndKeepsTheDocument)
{
    const std::string document = "<?xml version=\"1.0\"?>\n<QUINTELLE_NOTIFICATION Version=\"1.6.3\" Type=\"download new\"/>\n";
    LoopbackHttpServer server (LoopbackHttpServer::response (200, document));
    ::setenv ("KREVO_NOTIFICATION_URL", server.baseAddress().toRawUTF8(), 1);

    const auto cache = juce::File (std::getenv ("KREVO_SHARED_DOCUMENTS")).getChildFile ("Quintelle/Temp/News/Krevo.zqn");
    // Deleting any earlier copy first means the size poll below can only end on a file this
    // instance wrote.
    cache.deleteFile();

    std::string error;
    auto library = PluginLibrary::open (KREVO_CLAP_FILE, error);
    ASSERT_NE (library, nullptr) << error;
    auto instance = std::make_unique<PluginInstance> (*library);
    ASSERT_TRUE (instance->isValid()) << instance->error();

    EXPECT_TRUE (server.waitForRequests (1));
    // The cache may be written after the request is answered, so the test polls for a non-empty
    // file for up to 60 seconds.
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (cache.getSize() == 0 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (10);

    // The instance is reset before the library because it was made from `*library`.
    instance.reset();
    library.reset();
    ::setenv ("KREVO_NOTIFICATION_URL", krevo::test::OfflineNetwork::address(), 1);

    const auto requests = server.requests();
    // Exactly one recorded request shows the instance asked only once.
    ASSERT_EQ (requests.size(), 1u);
    // `rfind` with position 0 checks that the request head starts with a POST request line for
    // `/Krevo.zqn`.
    EXPECT_EQ (requests[0].head.rfind ("POST /Krevo.zqn HTTP/1.1\r\n", 0), 0u) << requests[0].head;
    // The server sent LF line endings, but the cached copy is expected to have CRLF endings.
    EXPECT_EQ (cache.loadFileAsString().toStdString(),
               "<?xml version=\"1.0\"?>\r\n<QUINTELLE_NOTIFICATION Version=\"1.6.3\" Type=\"download new\"/>\r\n");
}
