#pragma once

#include "core/GlobalSettings.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

namespace orvane
{
/** One notification as the panel shows it. */
struct NotificationItem
{
    juce::String title;   // first line, bold
    juce::String text;    // body text
    juce::String url;     // opened on a click; empty or "#" for none
    juce::String type;    // its words pick the icon
};

/** The product's notifications: a small XML document on the maker's server that announces the latest release.

    Each refresh downloads it once on a thread of its own, keeps a copy in the news folder's cache file and turns it
    into items: a "New Version Available" item when the announced version is newer than this one, and a flag that
    lights the bell's badge. A maker-wide switch turns the whole service off. The download is bounded (connection,
    whole transfer, reply size) and cancelled by the destructor, so removing an instance never waits on the network.

    Threads: the constructor and refresh run on the thread that builds the processor; run and the parse it calls on
    this thread; the accessors from any thread. */
class PluginNotifications final : public juce::Thread
{
public:
    /** The server's base address; the document is base + product name + ".zqn". */
    static constexpr const char* serverBaseAddress = "https://www.quintelle.com/notifications/";
    /** When set, replaces the base address (tests point it at a loopback server); set but empty: no download. */
    static constexpr const char* serverAddressVariable = "KREVO_NOTIFICATION_URL";
    /** Where a new-version item sends the user: the account page, where the download is. */
    static constexpr const char* accountPageAddress = "https://www.quintelle.com/account/?source=pni";

    static constexpr double cacheFreshHours = 36.0;   // a younger cache is shown before the download ends
    static constexpr int connectTimeoutMs = 5000;
    static constexpr int downloadTimeoutMs = 15000;   // the whole transfer, connection included
    static constexpr int maxReplyBytes = 64 * 1024;   // a longer reply is a failed download
    static constexpr int maxTypeLength = 64;

    /** productName names the document on the server. */
    explicit PluginNotifications (const juce::String& productName);

    /** Cancels a running download and returns within about a second. */
    ~PluginNotifications() override;

    /** Empties the items, re-reads the settings and, unless the switch is off, parses a cache younger than 36 hours
        at once (creating a missing one empty) and starts one download. */
    void refresh();

    /** One download: a 200 reply that parses to a notification document replaces the cache and the items; any
        other outcome sets the error text and leaves both as they were. */
    void run() override;

    /** Rebuilds the items from the cache file (a missing, oversized or malformed file gives none). */
    void parseNotificationFile();

    /** True when announced is a later version than own. Both must be 1 to 4 dot-separated numbers of 1 to 6 digits;
        anything else (empty, "1..3", "abc", overlong parts) is never newer. Missing parts count as 0. */
    [[nodiscard]] static bool isNewerVersion (const juce::String& announced, const juce::String& own);

    [[nodiscard]] int getNumNotifications() const;

    /** 1 while an announcement has arrived that the user has not opened yet, else 0. */
    [[nodiscard]] int hasNewNotification() const noexcept { return newNotification.load(); }
    void clearNewNotification() noexcept { newNotification = 0; }

    /** A copy of the items, taken in one piece, so a reader never sees a list in the middle of a rebuild. */
    [[nodiscard]] std::vector<NotificationItem> getItems() const;

    /** The last failure (a failed download, or the reply that reported an error); empty after a good download. */
    [[nodiscard]] juce::String getErrorText() const;

    /** The address the document is downloaded from, or an empty string when downloads are off. */
    [[nodiscard]] juce::String getDocumentAddress() const;

private:
    enum class Outcome { done, failed, tooLong, stopped };

    Outcome download (juce::MemoryBlock& reply, int& statusCode);
    void acceptReply (const juce::MemoryBlock& reply, int statusCode);
    void setErrorText (const juce::String& text);
    void stopDownload();

    const juce::String productName;
    juce::String errorText;                     // under lock
    juce::String lastAnnouncementId;            // under lock
    std::atomic<int> newNotification { 0 };
    GlobalSettings settings;                    // refresh, then this thread: never both at once
    std::vector<NotificationItem> items;        // under lock

    mutable juce::CriticalSection lock;
    juce::CriticalSection streamLock;           // guards activeStream, so the destructor can cancel it
    juce::WebInputStream* activeStream = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginNotifications)
};
} // namespace orvane
