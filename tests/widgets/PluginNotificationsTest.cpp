#include "widgets/PluginNotifications.h"

#include "core/GlobalSettings.h"
#include "core/KrevoAudioProcessor.h"
#include "tests/core/UnreadableSettingsFiles.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/OfflineNetwork.h"
#include "tests/support/WorstShapeBound.h"
#include "widgets/NotificationFactories.h"
#include "widgets/NotificationWords.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

using krevo::test::LoopbackHttpServer;
using orvane::PluginNotifications;
namespace words = orvane::notificationWords;

namespace
{
const char* const product = "Krevo";

// what an earlier good download left behind: an announcement of 1.6.5, already seen (no "new" in its type)
const char* const earlierCache = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                 "<QUINTELLE_NOTIFICATION Version=\"1.6.5\" Type=\"download\"/>\r\n";

juce::File cacheFile()
{
    return orvane::GlobalSettings().getNotificationFile();
}

std::string fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString().toStdString();
}

void writeCache (const std::string& bytes, double ageHours = 0.0)
{
    const auto file = cacheFile();
    file.replaceWithData (bytes.data(), bytes.size());
    file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (ageHours));
}

/** Each test starts with no cache, default settings and the refusing server address; it may point elsewhere. */
class Notifications : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const orvane::GlobalSettings settings;
        cacheFile().deleteFile();
        settings.getMakerSettingsFile().deleteFile();
        settings.getProductSettingsFile().deleteFile();
    }

    void TearDown() override { useServer (krevo::test::OfflineNetwork::address()); }

    static void useServer (const juce::String& base) { ::setenv ("KREVO_NOTIFICATION_URL", base.toRawUTF8(), 1); }

    /** A service after one refresh whose download has ended. */
    static std::unique_ptr<PluginNotifications> refreshed()
    {
        auto service = std::make_unique<PluginNotifications> (product);
        service->refresh();
        EXPECT_TRUE (service->waitForThreadToExit (20000));
        return service;
    }
};

//======================================================================================================================
struct ReplyCase
{
    const char* name;
    std::optional<std::string> reply;   // nothing: the refusing port
    std::optional<std::string> cache;   // what the cache holds afterwards; nothing: the earlier cache
    const char* title;                  // of the one item, or nullptr for none
    int flag;
    const char* error;                  // errorText contains this
};

class NotificationReplies : public Notifications, public ::testing::WithParamInterface<ReplyCase> {};

const std::string newerDocument = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                  "<QUINTELLE_NOTIFICATION Version=\"1.6.3\" Type=\"download new\"/>\r\n";
const std::string earlierTitle = "New Version Available: v.1.6.5";

std::string megabyteDocument()
{
    return "<QUINTELLE_NOTIFICATION Version=\"1.9\" Type=\"download new\"/>" + std::string (1 << 20, ' ');
}

TEST_P (NotificationReplies, OnlyAGoodDocumentReplacesTheCache)
{
    const auto& row = GetParam();
    std::unique_ptr<LoopbackHttpServer> server;

    if (row.reply)
    {
        server = std::make_unique<LoopbackHttpServer> (*row.reply);
        useServer (server->baseAddress());
    }

    writeCache (earlierCache);
    const auto service = refreshed();

    EXPECT_EQ (fileBytes (cacheFile()), row.cache.value_or (earlierCache));

    const auto items = service->getItems();
    if (row.title == nullptr)
    {
        EXPECT_TRUE (items.empty());
    }
    else
    {
        ASSERT_EQ (items.size(), 1u);
        EXPECT_EQ (items[0].title, row.title);
        EXPECT_EQ (items[0].text, "Log in to your account to download the new version.");
        EXPECT_EQ (items[0].url, PluginNotifications::accountPageAddress);
    }

    EXPECT_EQ (service->hasNewNotification(), row.flag);
    EXPECT_TRUE (service->getErrorText().contains (row.error)) << service->getErrorText();

    if (server != nullptr)
    {
        EXPECT_EQ (server->requests().size(), 1u);   // a redirect is not followed
    }
}

INSTANTIATE_TEST_SUITE_P (Replies, NotificationReplies, ::testing::Values (
    ReplyCase { "NewerVersion", LoopbackHttpServer::response (200, newerDocument), newerDocument,
                "New Version Available: v.1.6.3", 1, "" },
    ReplyCase { "SameVersion", LoopbackHttpServer::response (200, "<QUINTELLE_NOTIFICATION Version=\"1.6.2\" Type=\"download new\"/>"),
                "<QUINTELLE_NOTIFICATION Version=\"1.6.2\" Type=\"download new\"/>", nullptr, 0, "" },
    ReplyCase { "ErrorBody", LoopbackHttpServer::response (200, "Error 404"), std::nullopt, earlierTitle.c_str(), 0, "Error 404" },
    ReplyCase { "Status404", LoopbackHttpServer::response (404, newerDocument), std::nullopt, earlierTitle.c_str(), 0, "404" },
    ReplyCase { "Redirect302", LoopbackHttpServer::response (302, newerDocument, "Location: /Krevo.zqn\r\n"), std::nullopt,
                earlierTitle.c_str(), 0, "302" },
    ReplyCase { "OneMegabyte", LoopbackHttpServer::response (200, megabyteDocument()), std::nullopt, earlierTitle.c_str(), 0,
                "too long" },
    ReplyCase { "DoctypeDevZero", LoopbackHttpServer::response (200, "<!DOCTYPE r SYSTEM \"/dev/zero\">"
                "<QUINTELLE_NOTIFICATION Version=\"1.9\" Type=\"download new\">&e;</QUINTELLE_NOTIFICATION>"),
                std::nullopt, earlierTitle.c_str(), 0, "not a notification document" },
    ReplyCase { "Garbage", LoopbackHttpServer::response (200, std::string ("\x01\xff\xfe<<>", 6)), std::nullopt,
                earlierTitle.c_str(), 0, "not a notification document" },
    // the framework's check lets overlong forms through; the text kept of them was not UTF-8
    ReplyCase { "ErrorInOverlongForms", LoopbackHttpServer::response (200, "Error \xc0\xaf\xc0\xae"), std::nullopt,
                earlierTitle.c_str(), 0, "not a notification document" },
    ReplyCase { "BareLineFeeds", LoopbackHttpServer::response (200, "<?xml version=\"1.0\"?>\n<QUINTELLE_NOTIFICATION\n"
                "  Version=\"1.7\" Type=\"news\"/>\n"), "<?xml version=\"1.0\"?>\r\n<QUINTELLE_NOTIFICATION\r\n"
                "  Version=\"1.7\" Type=\"news\"/>\r\n", "New Version Available: v.1.7", 0, "" },
    ReplyCase { "NoServer", std::nullopt, std::nullopt, earlierTitle.c_str(), 0, words::downloadFailedText }),
    [] (const auto& info) { return std::string (info.param.name); });

//======================================================================================================================
// Replies at the size limit shaped for the slowest path from the download to the items: each is taken or refused
// in time about linear in its size (the point is linear, not fast: the bound is CPU time, and generous).
class WorstShapes : public Notifications
{
};

TEST_F (WorstShapes, NotificationRepliesAreTakenOrRefusedInLinearTime)
{
    const std::string head = "<QUINTELLE_NOTIFICATION Version=\"1.9\" Type=\"download new\"/>";
    const auto room = static_cast<size_t> (PluginNotifications::maxReplyBytes) - head.size() - 100;
    const auto repeated = [] (const std::string& piece, size_t bytes)
    {
        std::string text;
        for (size_t i = 0; i < bytes / piece.size(); ++i)
            text += piece;
        return text;
    };

    const struct
    {
        const char* name;
        std::string body;
        size_t items;
    } rows[] {
        { "LineFeeds", head + repeated ("\n", room), 1 },
        { "CarriageReturns", head + repeated ("\r", room), 1 },
        { "BothLineEnds", head + repeated ("\r\n", room), 1 },
        { "HugeType", "<QUINTELLE_NOTIFICATION Version=\"1.9\" Type=\"" + repeated ("new ", room) + "\"/>", 1 },
        { "HugeVersion", "<QUINTELLE_NOTIFICATION Version=\"" + repeated ("1.", room) + "9\"/>", 0 },
        { "TypeOfReferences", "<QUINTELLE_NOTIFICATION Version=\"1.9\" Type=\"" + repeated ("&lt;", room) + "\"/>", 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        cacheFile().deleteFile();
        LoopbackHttpServer server (LoopbackHttpServer::response (200, row.body));
        useServer (server.baseAddress());

        const auto startMs = krevo::test::processCpuMs();
        const auto service = refreshed();
        const auto elapsedMs = krevo::test::processCpuMs() - startMs;

        EXPECT_LT (elapsedMs, krevo::test::worstShapeBoundMs);
        EXPECT_EQ (service->getItems().size(), row.items);
    }
}

//======================================================================================================================
TEST_F (Notifications, AsksWithOnePostForTheProductDocument)
{
    LoopbackHttpServer server (LoopbackHttpServer::response (200, newerDocument));
    useServer (server.baseAddress());

    const auto service = refreshed();

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (juce::StringArray::fromLines (requests[0].head)[0], "POST /Krevo.zqn HTTP/1.1");
    EXPECT_TRUE (requests[0].body.empty());
}

TEST_F (Notifications, SwitchedOffAsksNothingAndShowsNothing)
{
    LoopbackHttpServer server (LoopbackHttpServer::response (200, newerDocument));
    useServer (server.baseAddress());
    writeCache (earlierCache);

    orvane::GlobalSettings settings;
    settings.setMakerInt (words::switchKey, 0, true);

    PluginNotifications service (product);
    service.refresh();

    EXPECT_FALSE (service.isThreadRunning()); // refresh decides before it returns
    EXPECT_EQ (service.getNumNotifications(), 0);

    // Switched on again, the same service shows the cache and asks once: the silence above was the switch's, and
    // a download the first refresh had started would show here as a second request.
    settings.setMakerInt (words::switchKey, 1, true);
    service.refresh();
    EXPECT_EQ (service.getNumNotifications(), 1);
    ASSERT_TRUE (service.waitForThreadToExit (20000));
    EXPECT_EQ (server.requests().size(), 1u);
}

// The switch is off while the maker file cannot be read (whatever it said is unknown), and stays off after a save
// of another maker option keeps the unreadable file aside; a file read in its legacy encoding says off itself.
TEST_F (Notifications, AnUnreadableMakerFileAsksNothingBeforeOrAfterASave)
{
    LoopbackHttpServer server (LoopbackHttpServer::response (200, newerDocument));
    useServer (server.baseAddress());
    orvane::GlobalSettings settings;

    for (const auto& file : krevo::test::unreadableSettingsFiles ("QUINTELLE_GLOBAL_SETTINGS"))
    {
        SCOPED_TRACE (file.name);
        ASSERT_TRUE (settings.getMakerSettingsFile().replaceWithData (file.bytes.data(), file.bytes.size()));

        PluginNotifications service (product);
        service.refresh();
        EXPECT_FALSE (service.isThreadRunning()); // refresh decides before it returns

        settings.loadMakerSettings (true);
        settings.setMakerInt ("ZQ-LHMouse", 1, true);
        service.refresh();
        EXPECT_FALSE (service.isThreadRunning());
    }

    // switched on, the same kind of service asks once: a download started above would show as a second request
    settings.setMakerInt (words::switchKey, 1, true);
    PluginNotifications service (product);
    service.refresh();
    ASSERT_TRUE (service.waitForThreadToExit (20000));
    EXPECT_EQ (server.requests().size(), 1u);
}

TEST_F (Notifications, RemovingAnInstanceNeverWaitsForASilentServer)
{
    const auto server = LoopbackHttpServer::silent();
    useServer (server->baseAddress());

    auto service = std::make_unique<PluginNotifications> (product);
    service->refresh();
    ASSERT_TRUE (server->waitForRequests (1));

    const auto start = std::chrono::steady_clock::now();
    service.reset();
    const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

    RecordProperty ("destruction_ms", std::to_string (ms));
    std::cout << "[ figure   ] destruction with a silent server: " << ms << " ms\n";
    // One that waited for the server would end only when the stream gives up on it, after the connection timeout
    // at the earliest; a cancelled stream ends within one wait of its poll loop, however busy the machine is.
    EXPECT_LT (ms, static_cast<double> (PluginNotifications::connectTimeoutMs));
}

TEST_F (Notifications, RefreshShowsOnlyAFreshCacheAtOnce)
{
    useServer ("");   // no download: what refresh shows comes from the cache alone

    const struct { const char* name; std::optional<double> ageHours; int items; } rows[] {
        { "35 hours", 35.0, 1 },
        { "37 hours", 37.0, 0 },
        { "missing", std::nullopt, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        cacheFile().deleteFile();

        if (row.ageHours)
            writeCache (newerDocument, *row.ageHours);

        PluginNotifications service (product);
        service.refresh();

        EXPECT_EQ (service.getNumNotifications(), row.items);
        EXPECT_FALSE (service.isThreadRunning());
        EXPECT_TRUE (cacheFile().existsAsFile());

        if (! row.ageHours)
        {
            EXPECT_EQ (cacheFile().getSize(), 0);
        }
    }
}

TEST_F (Notifications, TheFlagRisesOncePerAnnouncement)
{
    PluginNotifications service (product);
    const auto announce = [&] (const char* type)
    {
        writeCache (std::string ("<QUINTELLE_NOTIFICATION Version=\"1.7\" Type=\"") + type + "\"/>");
        service.parseNotificationFile();
        const auto flag = service.hasNewNotification();
        service.clearNewNotification();
        return flag;
    };

    EXPECT_EQ (announce ("download new"), 1);
    EXPECT_EQ (announce ("download new"), 0);        // the user has seen it
    EXPECT_EQ (announce ("Download NEW"), 0);        // marker is case-sensitive, the announcement is not
    EXPECT_EQ (announce ("download news"), 0);       // "new" only as a whole word
    EXPECT_EQ (announce ("download new 1.7"), 1);    // another announcement
    EXPECT_EQ (service.getNumNotifications(), 1);
}

TEST_F (Notifications, TheTypeIsCappedAndBadVersionsGiveNoItem)
{
    PluginNotifications service (product);

    writeCache ("<QUINTELLE_NOTIFICATION Version=\"1.7\" Type=\"download new " + std::string (500, 'x') + "\"/>");
    service.parseNotificationFile();
    ASSERT_EQ (service.getNumNotifications(), 1);
    EXPECT_EQ (service.getItems()[0].type.length(), PluginNotifications::maxTypeLength);

    writeCache ("<QUINTELLE_NOTIFICATION Version=\"1.7.&#10;0\" Type=\"download\"/>");
    service.parseNotificationFile();
    EXPECT_EQ (service.getNumNotifications(), 0);
}

//======================================================================================================================
TEST (PluginNotificationsVersion, ComparesNumberByNumber)
{
    const struct { const char* announced; bool newer; } rows[] {
        { "1.6.10", true }, { "1.7", true }, { "2", true }, { "1.6.3", true }, { "1.6.2.1", true },
        { "1.6.2", false }, { "1.6.2.0", false }, { "1.6", false }, { "1.5.99", false }, { "0.9", false },
        { "", false }, { "1..3", false }, { "2..0", false }, { "abc", false }, { ".", false }, { "1.", false },
        { "1.7a", false }, { "-2", false }, { " 1.7", false }, { "1.6.2.0.1", false },
        { "1.9999999", false }, { "99999999999", false }, { "1.999999", true },
    };

    for (const auto& row : rows)
        EXPECT_EQ (PluginNotifications::isNewerVersion (row.announced, "1.6.2"), row.newer) << '"' << row.announced << '"';
}

//======================================================================================================================
TEST_F (Notifications, ItemsReadWhileRebuiltAreAlwaysWhole)
{
    PluginNotifications service (product);
    writeCache (newerDocument);

    // the rebuilds start only once reading has begun, so the two overlap however the threads are scheduled
    std::atomic<bool> reading { false }, done { false };
    std::thread rebuilder ([&]
    {
        while (! reading)
            std::this_thread::yield();

        for (int i = 0; i < 300; ++i)
            service.parseNotificationFile();

        done = true;
    });

    int badItems = 0;
    do
    {
        for (const auto& item : service.getItems())
            badItems += item.title == "New Version Available: v.1.6.3" ? 0 : 1;

        badItems += service.getNumNotifications() <= 1 ? 0 : 1;
        service.clearNewNotification();
        reading = true;
    }
    while (! done);

    rebuilder.join();
    EXPECT_EQ (badItems, 0);
}
// A link in the maker folder that points nowhere (a moved disk, or a trap) must not make a file appear where it
// points: reads take it as a missing file, saves replace the link itself.
TEST_F (Notifications, DanglingLinksInTheMakerFolderGetNothingAtTheirTargets)
{
    useServer ("");
    const orvane::GlobalSettings settings;
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("krevo-link-targets", "", false);
    ASSERT_TRUE (outside.createDirectory());

    const juce::File links[] { settings.getProductSettingsFile(), settings.getMakerSettingsFile(), cacheFile() };

    for (const auto& link : links)
        ASSERT_TRUE (outside.getChildFile (link.getFileName()).createSymbolicLink (link, true));

    const auto factories = KrevoAudioProcessor::getUiFactories();
    orvane::installNotificationFactories();

    {
        KrevoAudioProcessor processor; // reads both settings files and refreshes the notifications
        EXPECT_NE (orvane::getNotifications (processor), nullptr);
    }

    KrevoAudioProcessor::setUiFactories (factories);

    orvane::GlobalSettings saving;
    saving.setProductInt ("KickNote", 40, true);
    saving.setMakerInt ("ZQ-LHMouse", 1, true);

    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    for (const auto& link : links)
    {
        SCOPED_TRACE (link.getFileName());
        EXPECT_FALSE (outside.getChildFile (link.getFileName()).exists());
    }

    // the saved files took the links' places; the cache was never written, so its link is left as it was
    EXPECT_FALSE (links[0].isSymbolicLink());
    EXPECT_EQ (orvane::GlobalSettings().getProductInt ("KickNote", 0), 40);
    EXPECT_FALSE (links[1].isSymbolicLink());
    EXPECT_TRUE (orvane::GlobalSettings().getMakerBool ("ZQ-LHMouse", false));
    EXPECT_TRUE (links[2].isSymbolicLink());

    links[2].deleteFile();
    outside.deleteRecursively();
}
} // namespace
