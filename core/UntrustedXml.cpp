#include "core/UntrustedXml.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace krevo
{
namespace
{
bool startsWithAt (juce::String::CharPointerType p, const char* prefix) noexcept
{
    for (; *prefix != 0; ++prefix, ++p)
        if (*p != static_cast<juce::juce_wchar> (*prefix))
            return false;

    return true;
}

/** Moves p past the first occurrence of terminator; false when the text ends first. */
bool skipPast (juce::String::CharPointerType& p, const char* terminator) noexcept
{
    for (; ! p.isEmpty(); ++p)
    {
        if (startsWithAt (p, terminator))
        {
            p += static_cast<int> (std::strlen (terminator));
            return true;
        }
    }

    return false;
}

void setError (juce::String* error, const juce::String& text)
{
    if (error != nullptr)
        *error = text;
}
} // namespace

juce::String UntrustedXml::checkText (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > static_cast<size_t> (maxBytes))
        return "The document is too large.";

    int depth = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWithAt (p, "<!--"))
        {
            if (! skipPast (p, "-->"))
                return "The document ends inside a comment.";
            continue;
        }

        if (startsWithAt (p, "<![CDATA["))
        {
            if (! skipPast (p, "]]>"))
                return "The document ends inside a CDATA section.";
            continue;
        }

        if (startsWithAt (p, "<!"))
            return "The document declares a DOCTYPE or entities, which are not accepted.";

        if (startsWithAt (p, "<?"))
        {
            if (! skipPast (p, "?>"))
                return "The document ends inside a processing instruction.";
            continue;
        }

        const bool closing = startsWithAt (p, "</");
        juce::juce_wchar quote = 0, previous = 0;

        for (++p; ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                break;
            }

            previous = c;
        }

        if (p.isEmpty())
            return "The document ends inside a tag.";

        ++p;

        if (closing)
            --depth;
        else if (previous != '/' && ++depth > maxDepth)
            return "The document nests too deeply.";
    }

    return {};
}

std::unique_ptr<juce::XmlElement> UntrustedXml::parse (const juce::String& text, juce::String* error)
{
    if (const auto refusal = checkText (text); refusal.isNotEmpty())
    {
        setError (error, refusal);
        return nullptr;
    }

    juce::XmlDocument document (text);
    auto element = document.getDocumentElement();

    if (element == nullptr)
        setError (error, document.getLastParseError().isNotEmpty() ? document.getLastParseError()
                                                                     : juce::String ("The document is empty."));
    return element;
}

std::unique_ptr<juce::XmlElement> UntrustedXml::parse (const void* data, size_t numBytes, juce::String* error)
{
    if (data == nullptr || numBytes == 0)
    {
        setError (error, "The document is empty.");
        return nullptr;
    }

    if (numBytes > static_cast<size_t> (maxBytes))
    {
        setError (error, "The document is too large.");
        return nullptr;
    }

    const auto* bytes = static_cast<const char*> (data);

    if (std::memchr (bytes, 0, numBytes) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (bytes, static_cast<int> (numBytes)))
    {
        setError (error, "The document is not valid UTF-8 text.");
        return nullptr;
    }

    return parse (juce::String::fromUTF8 (bytes, static_cast<int> (numBytes)), error);
}

juce::Result UntrustedXml::readTextFile (const juce::File& file, juce::String& text, int limit)
{
    text = {};
    const auto path = file.getFullPathName();

    // O_NONBLOCK: a FIFO put where a file belongs must not stop the caller; the type is checked on the open file
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return juce::Result::fail (errno == ENOENT ? "The file does not exist." : "The file cannot be opened.");

    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return juce::Result::fail ("This is not a regular file.");
    }

    if (info.st_size > limit)
    {
        ::close (fd);
        return juce::Result::fail ("The file is too large.");
    }

    juce::MemoryBlock data (static_cast<size_t> (info.st_size) + 1);
    size_t filled = 0;

    // the size may change while reading: never read more than the limit allows
    while (filled < data.getSize())
    {
        const auto got = ::read (fd, static_cast<char*> (data.getData()) + filled, data.getSize() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<size_t> (got);
    }

    ::close (fd);

    if (filled > static_cast<size_t> (limit))
        return juce::Result::fail ("The file is too large.");

    const auto* bytes = static_cast<const char*> (data.getData());
    if (std::memchr (bytes, 0, filled) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (bytes, static_cast<int> (filled)))
        return juce::Result::fail ("The file is not valid UTF-8 text.");

    text = juce::String::fromUTF8 (bytes, static_cast<int> (filled));
    return juce::Result::ok();
}

std::unique_ptr<juce::XmlElement> UntrustedXml::parseFile (const juce::File& file, juce::String* error)
{
    juce::String text;
    if (const auto read = readTextFile (file, text); read.failed())
    {
        setError (error, read.getErrorMessage());
        return nullptr;
    }

    return parse (text, error);
}
} // namespace krevo
