#include "widgets/PluginNotifications.h"

#include "core/UntrustedXml.h"
#include "widgets/NotificationWords.h"
#include "widgets/ProductVersion.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvane
{
namespace
{
namespace words = notificationWords;

const char* const newVersionTitle = "New Version Available: v.";
const char* const newVersionText = "Log in to your account to download the new version.";

// errorText for replies that arrived but cannot be used; the server's own "error" replies are kept as they are
const char* const badStatusText = "The notification server answered with status ";
const char* const replyTooLongText = "The notification server's reply was too long.";
const char* const notADocumentText = "The notification server's reply was not a notification document.";
const char* const cacheNotWrittenText = "Could not write the notification cache.";

constexpr int maxVersionParts = 4;
constexpr int maxVersionDigits = 6;   // keeps every part far inside int
constexpr int readChunkBytes = 512;   // small, so the deadline and a stop request are seen between chunks

/** The numbers of a version, or nothing unless it is 1 to 4 dot-separated runs of 1 to 6 digits. */
std::optional<std::vector<int>> versionParts (const juce::String& version)
{
    std::vector<int> parts;
    int start = 0;

    for (;;)
    {
        const auto dot = version.indexOfChar (start, '.');
        const auto part = dot < 0 ? version.substring (start) : version.substring (start, dot);

        if (part.isEmpty() || part.length() > maxVersionDigits || ! part.containsOnly ("0123456789")
            || static_cast<int> (parts.size()) == maxVersionParts)
            return std::nullopt;

        parts.push_back (part.getIntValue());

        if (dot < 0)
            return parts;

        start = dot + 1;
    }
}

bool isWordChar (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_';
}

/** True when word occurs in text on its own (case-sensitive): "download new" holds "new", "news" does not. */
bool containsWholeWord (const juce::String& text, const juce::String& word)
{
    for (int at = text.indexOf (word); at >= 0; at = text.indexOf (at + 1, word))
    {
        const auto end = at + word.length();

        if ((at == 0 || ! isWordChar (text[at - 1])) && (end >= text.length() || ! isWordChar (text[end])))
            return true;
    }

    return false;
}

/** True when the system's libcurl can be loaded with everything the framework's HTTP stream calls; without it the
    framework would dereference a null symbol table instead of failing. */
bool transportAvailable()
{
   #if JUCE_LINUX || JUCE_BSD
    static const bool available = []
    {
        static constexpr const char* symbols[] {
            "curl_easy_init", "curl_easy_setopt", "curl_easy_cleanup", "curl_easy_getinfo", "curl_multi_add_handle",
            "curl_multi_cleanup", "curl_multi_fdset", "curl_multi_info_read", "curl_multi_init", "curl_multi_perform",
            "curl_multi_remove_handle", "curl_multi_timeout", "curl_slist_append", "curl_slist_free_all",
            "curl_version_info" };

        // kept open for the process, like the framework's own handle, so the library is loaded once
        static juce::DynamicLibrary library;

        // the names the framework tries, in its order, so both find the same library
        for (const auto* name : { "libcurl.so", "libcurl.so.4", "libcurl.so.3" })
            if (library.open (name))
                break;

        if (library.getNativeHandle() == nullptr)
            return false;

        for (const auto* symbol : symbols)
            if (library.getFunction (symbol) == nullptr)
                return false;

        return true;
    }();

    return available;
   #else
    return true;
   #endif
}

/** Every line end as "\r\n", the cache file's format whatever the server sent. */
juce::String withWindowsLineEnds (const juce::String& text)
{
    // one pass over the bytes: the framework's replace copies the whole text at every match, which made a reply
    // of line ends take seconds, and closing an instance waits for this thread
    const std::string_view bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    std::string converted;
    converted.reserve (bytes.size() * 2);

    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] == '\r' || bytes[i] == '\n')
        {
            converted += "\r\n";

            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        }
        else
        {
            converted += bytes[i];
        }
    }

    return juce::String::fromUTF8 (converted.data(), static_cast<int> (converted.size()));
}

/** Replaces file as a whole: a temporary file beside it, renamed over it, so another instance never reads half. */
bool replaceFile (const juce::File& file, const juce::String& text)
{
    const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    const auto bytes = text.toUTF8();
    const auto numBytes = bytes.sizeInBytes() - 1;

    if (! temporary.getFile().appendData (bytes.getAddress(), numBytes))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

//======================================================================================================================
PluginNotifications::PluginNotifications (const juce::String& name)
    : juce::Thread ("QuintellePN"),
      productName (name)
{
}

PluginNotifications::~PluginNotifications()
{
    stopDownload();
}

void PluginNotifications::stopDownload()
{
    signalThreadShouldExit();

    {
        const juce::ScopedLock sl (streamLock);

        if (activeStream != nullptr)
            activeStream->cancel();
    }

    // A cancelled stream gives up within one wait of its poll loop (under a second) and every other step of the
    // thread is short, so this wait is bounded; the framework's forced kill would be far worse than waiting.
    stopThread (-1);
}

juce::String PluginNotifications::getDocumentAddress() const
{
    const auto base = juce::SystemStats::getEnvironmentVariable (serverAddressVariable, serverBaseAddress);

    if (! base.startsWithIgnoreCase ("http://") && ! base.startsWithIgnoreCase ("https://"))
        return {};

    return base + productName + ".zqn";
}

//======================================================================================================================
void PluginNotifications::refresh()
{
    stopDownload();   // a second refresh never overlaps the thread's use of settings and items

    {
        const juce::ScopedLock sl (lock);
        items.clear();
    }

    settings.loadMakerSettings (true);
    settings.loadProductSettings (true);

    if (! settings.getMakerBool (words::switchKey, true))
        return;

    const auto cache = settings.getNotificationFile();

    if (cache.existsAsFile())
    {
        const auto ageHours = (juce::Time::getCurrentTime() - cache.getLastModificationTime()).inHours();

        if (ageHours <= cacheFreshHours)
            parseNotificationFile();
    }
    else
    {
        // a read-only folder only means no cache; a dangling link stays as it is
        [[maybe_unused]] const auto created = GlobalSettings::createEmptyFile (cache);
    }

    if (getDocumentAddress().isNotEmpty())
        startThread();
}

void PluginNotifications::run()
{
    try
    {
        setErrorText ({});

        juce::MemoryBlock reply;
        int statusCode = 0;

        switch (download (reply, statusCode))
        {
            case Outcome::done:    acceptReply (reply, statusCode); break;
            case Outcome::failed:  setErrorText (words::downloadFailedText); break;
            case Outcome::tooLong: setErrorText (replyTooLongText); break;
            case Outcome::stopped: break;
        }
    }
    catch (...)
    {
        setErrorText (words::downloadFailedText);
    }
}

PluginNotifications::Outcome PluginNotifications::download (juce::MemoryBlock& reply, int& statusCode)
{
    const auto address = getDocumentAddress();

    if (address.isEmpty() || ! transportAvailable())
        return Outcome::failed;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + downloadTimeoutMs;

    juce::WebInputStream stream (juce::URL (address), true);
    stream.withConnectionTimeout (connectTimeoutMs).withNumRedirectsToFollow (0);

    struct Registration
    {
        Registration (PluginNotifications& o, juce::WebInputStream& s) : owner (o)
        {
            const juce::ScopedLock sl (owner.streamLock);
            owner.activeStream = &s;
        }

        ~Registration()
        {
            const juce::ScopedLock sl (owner.streamLock);
            owner.activeStream = nullptr;
        }

        PluginNotifications& owner;
    } registration (*this, stream);

    // checked after registering: a stop request either sees the stream to cancel or is seen here
    if (threadShouldExit())
        return Outcome::stopped;

    const auto connected = stream.connect (nullptr);

    if (threadShouldExit())
        return Outcome::stopped;

    if (! connected || stream.isError())
        return Outcome::failed;

    statusCode = stream.getStatusCode();

    char chunk[readChunkBytes];

    while (! stream.isExhausted())
    {
        if (threadShouldExit())
            return Outcome::stopped;

        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return Outcome::failed;

        const auto got = stream.read (chunk, readChunkBytes);

        if (got <= 0)
            break;

        reply.append (chunk, static_cast<size_t> (got));

        if (reply.getSize() > static_cast<size_t> (maxReplyBytes))
            return Outcome::tooLong;
    }

    if (threadShouldExit())
        return Outcome::stopped;

    return stream.isError() ? Outcome::failed : Outcome::done;
}

void PluginNotifications::acceptReply (const juce::MemoryBlock& reply, int statusCode)
{
    if (statusCode != 200)
    {
        setErrorText (badStatusText + juce::String (statusCode) + ".");
        return;
    }

    const auto* data = static_cast<const char*> (reply.getData());
    const auto size = static_cast<int> (reply.getSize());

    // the framework's own check lets overlong forms through, which overrun the string made of them
    if (! krevo::UntrustedXml::isStrictUtf8 (data, reply.getSize()))
    {
        setErrorText (notADocumentText);
        return;
    }

    const auto text = juce::String::fromUTF8 (data, size);

    // the server reports its own failures in plain text; such a reply never replaces a good cache
    if (text.containsIgnoreCase ("error"))
    {
        setErrorText (text);
        return;
    }

    const auto document = krevo::UntrustedXml::parse (text);

    if (document == nullptr || ! document->hasTagName (words::feedRootTag))
    {
        setErrorText (notADocumentText);
        return;
    }

    if (! replaceFile (settings.getNotificationFile(), withWindowsLineEnds (text)))
    {
        setErrorText (cacheNotWrittenText);
        return;
    }

    parseNotificationFile();
}

void PluginNotifications::parseNotificationFile()
{
    std::vector<NotificationItem> parsed;
    juce::String announcement;

    juce::String text;
    const auto cacheLimit = 2 * maxReplyBytes;   // every line end may have gained a "\r"

    if (krevo::UntrustedXml::readTextFile (settings.getNotificationFile(), text, cacheLimit).wasOk())
    {
        const auto document = krevo::UntrustedXml::parse (text);

        if (document != nullptr && document->hasTagName (words::feedRootTag))
        {
            const auto version = document->getStringAttribute (words::feedVersionAttribute);
            const auto type = document->getStringAttribute (words::feedTypeAttribute).substring (0, maxTypeLength);

            if (isNewerVersion (version, productVersion))
            {
                parsed.push_back ({ newVersionTitle + version, newVersionText, accountPageAddress, type });

                if (containsWholeWord (type, words::feedNewMarker))
                    announcement = type;
            }
        }
    }

    const juce::ScopedLock sl (lock);
    items = std::move (parsed);

    if (announcement.isNotEmpty() && announcement.compareIgnoreCase (lastAnnouncementId) != 0)
    {
        lastAnnouncementId = announcement;
        newNotification = 1;
    }
}

bool PluginNotifications::isNewerVersion (const juce::String& announced, const juce::String& own)
{
    auto newer = versionParts (announced);
    auto current = versionParts (own);

    if (! newer || ! current)
        return false;

    const auto length = std::max (newer->size(), current->size());
    newer->resize (length, 0);
    current->resize (length, 0);

    for (size_t i = 0; i < length; ++i)
        if ((*newer)[i] != (*current)[i])
            return (*newer)[i] > (*current)[i];

    return false;
}

//======================================================================================================================
int PluginNotifications::getNumNotifications() const
{
    const juce::ScopedLock sl (lock);
    return static_cast<int> (items.size());
}

std::vector<NotificationItem> PluginNotifications::getItems() const
{
    const juce::ScopedLock sl (lock);
    return items;
}

juce::String PluginNotifications::getErrorText() const
{
    const juce::ScopedLock sl (lock);
    return errorText;
}

void PluginNotifications::setErrorText (const juce::String& text)
{
    const juce::ScopedLock sl (lock);
    errorText = text;
}
} // namespace orvane
