#include "core/UntrustedXml.h"

#include "plugin/StrictUtf8.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace krevo
{
namespace
{
constexpr juce::juce_wchar byteOrderMark = 0xfeff;

/** Checks a document before the framework's parser sees it. The parser recurses per element, follows DTDs and
    goes on reading after errors, so the rules are those of well-formed XML, kept strict wherever the parser would
    read the text another way: after this check its idea of the element tree is the one counted here. */
class DocumentCheck
{
public:
    explicit DocumentCheck (juce::String::CharPointerType start) noexcept : p (start) {}

    juce::String run()
    {
        for (;;)
        {
            if (depth == 0)
            {
                while (isSpace (*p))
                    ++p;

                if (p.isEmpty())
                    return rootDone ? juce::String() : juce::String ("The document is empty.");
            }
            else if (p.isEmpty())
            {
                return "The document ends inside an element.";
            }

            if (*p == '&' && depth > 0)
            {
                if (auto refusal = skipReference(); refusal.isNotEmpty())
                    return refusal;
                continue;
            }

            if (*p != '<')
            {
                if (depth == 0)
                    return "The document holds text outside its element.";
                ++p;
                continue;
            }

            juce::String refusal;

            if (startsWith ("<!--"))
                refusal = skipPast ("<!--", "-->", "The document ends inside a comment.");
            else if (startsWith ("<?") && depth > 0)
                // the parser loops for ever on an instruction followed by text inside an element
                return "The document holds a processing instruction inside its element.";
            else if (startsWith ("<?"))
                refusal = skipPast ("<?", "?>", "The document ends inside a processing instruction.");
            else if (startsWith ("<![CDATA[") && depth > 0)
                refusal = skipPast ("<![CDATA[", "]]>", "The document ends inside a CDATA section.");
            else if (startsWith ("<!"))
                return "The document declares a DOCTYPE or entities, which are not accepted.";
            else if (startsWith ("</"))
                refusal = closeTag();
            else if (rootDone)
                return "The document holds more than one element at its top.";
            else
                refusal = openTag();

            if (refusal.isNotEmpty())
                return refusal;
        }
    }

private:
    static bool isSpace (juce::juce_wchar c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // the parser's own set of name characters, so a name ends where the parser ends it
    static bool isNameChar (juce::juce_wchar c) noexcept
    {
        if (c < 0x80)
            return juce::CharacterFunctions::isLetterOrDigit (static_cast<char> (c)) || c == '_' || c == '-'
                || c == ':' || c == '.';

        return c >= 160 && juce::CharacterFunctions::isLetterOrDigit (c);
    }

    bool startsWith (const char* prefix) const noexcept
    {
        auto q = p;
        for (; *prefix != 0; ++prefix, ++q)
            if (*q != static_cast<juce::juce_wchar> (*prefix))
                return false;

        return true;
    }

    // the terminator is searched for after the whole opener, as the parser does: "<!-->" opens a comment
    juce::String skipPast (const char* opener, const char* terminator, const char* refusal) noexcept
    {
        const auto length = static_cast<int> (std::strlen (terminator));

        for (p += static_cast<int> (std::strlen (opener)); ! p.isEmpty(); ++p)
        {
            if (startsWith (terminator))
            {
                p += length;
                return {};
            }
        }

        return refusal;
    }

    juce::String readName()
    {
        const auto start = p;
        while (isNameChar (*p))
            ++p;

        return juce::String (start, p);
    }

    void skipSpace() noexcept
    {
        while (isSpace (*p))
            ++p;
    }

    /** The five predefined entities and character references to valid characters; nothing else. */
    juce::String skipReference()
    {
        ++p;

        for (const auto* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            if (startsWith (name))
            {
                p += static_cast<int> (std::strlen (name));
                return {};
            }
        }

        if (*p != '#')
            return "The document refers to entities, which are not accepted.";

        ++p;
        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;

        std::uint32_t code = 0;
        int digits = 0;

        for (; digits < (hex ? 6 : 7); ++digits, ++p)
        {
            const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue (*p)
                                   : (*p >= '0' && *p <= '9' ? static_cast<int> (*p - '0') : -1);
            if (digit < 0)
                break;

            code = code * (hex ? 16u : 10u) + static_cast<std::uint32_t> (digit);
        }

        if (digits == 0 || *p != ';' || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return "The document holds a character reference that is not a character.";

        ++p;
        return {};
    }

    juce::String openTag()
    {
        ++p;
        const auto name = readName();

        if (name.isEmpty())
            return "The document holds a tag without a name.";

        // every name goes into the framework's pool of names, a sorted array that grows by insertion
        if (++numNames > UntrustedXml::maxNames)
            return "The document holds too many attributes or elements.";

        int numAttributes = 0;

        for (;;)
        {
            skipSpace();

            if (startsWith ("/>"))
            {
                p += 2;
                rootDone = depth == 0;
                return {};
            }

            if (*p == '>')
            {
                ++p;

                if (depth >= UntrustedXml::maxDepth)
                    return "The document nests too deeply.";

                openNames[static_cast<size_t> (depth++)] = name;
                return {};
            }

            if (p.isEmpty())
                return "The document ends inside a tag.";

            if (readName().isEmpty())
                return "The document holds a malformed tag.";

            skipSpace();
            if (*p != '=')
                return "The document holds an attribute without a value.";

            ++p;
            skipSpace();
            const auto quote = *p;
            if (quote != '"' && quote != '\'')
                return "The document holds an attribute value without quotes.";

            if (++numAttributes > UntrustedXml::maxAttributesPerElement || ++numNames > UntrustedXml::maxNames)
                return "The document holds too many attributes or elements.";

            const auto valueStart = p.getAddress();
            std::int64_t numReferences = 0;

            for (++p; *p != quote;)
            {
                if (p.isEmpty())
                    return "The document ends inside a tag.";

                if (*p == '&')
                {
                    if (auto refusal = skipReference(); refusal.isNotEmpty())
                        return refusal;
                    ++numReferences;
                }
                else
                {
                    ++p;
                }
            }

            // the parser appends to the value at each reference, measuring all of it again every time
            referenceWork += numReferences * static_cast<std::int64_t> (p.getAddress() - valueStart);
            if (referenceWork > maxReferenceWork)
                return "The document holds values with too many character references.";

            ++p;
        }
    }

    juce::String closeTag()
    {
        p += 2;
        const auto name = readName();
        skipSpace();

        if (*p != '>' || depth == 0 || name != openNames[static_cast<size_t> (depth - 1)])
            return "The document's tags do not match.";

        ++p;
        rootDone = --depth == 0;
        return {};
    }

    // bytes the parser measures again while it reads values with references; a name with a few escaped
    // characters costs a few kilobytes, a megabyte of "&amp;" costs far more than this
    static constexpr std::int64_t maxReferenceWork = std::int64_t { 64 } << 20;

    juce::String::CharPointerType p;
    std::int64_t referenceWork = 0;
    int numNames = 0;
    int depth = 0;
    bool rootDone = false;
    std::array<juce::String, static_cast<size_t> (UntrustedXml::maxDepth)> openNames;
};

void setError (juce::String* error, const juce::String& text)
{
    if (error != nullptr)
        *error = text;
}

enum class Escaping
{
    attributeValue,
    text
};

/** Writes text's UTF-8 bytes, with references only where XML or the parser needs them. The framework's writer
    turns every character outside a small ASCII set into a reference, and a value of a few thousand accented or
    CJK characters written that way is more reference work than the reader accepts. */
void writeEscaped (juce::OutputStream& out, const juce::String& text, Escaping escaping)
{
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();
    size_t plainStart = 0;

    // bytes of a multi-byte sequence are all >= 0x80, so looking at single bytes never splits a character
    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto c = static_cast<unsigned char> (bytes[i]);
        char reference[8] = {};

        if (c == '&')
            std::strcpy (reference, "&amp;");
        else if (c == '<')
            std::strcpy (reference, "&lt;");
        else if (c == '"' && escaping == Escaping::attributeValue)
            std::strcpy (reference, "&quot;");
        else if (c == '>' && escaping == Escaping::text && i >= 2 && bytes[i - 1] == ']' && bytes[i - 2] == ']')
            std::strcpy (reference, "&gt;");
        // line breaks and tabs in values as references, so they are not read as spaces; in text the parser
        // turns a raw carriage return into a line feed
        else if (c < 0x20 && ! (c == '\n' && escaping == Escaping::text))
            std::snprintf (reference, sizeof (reference), "&#%d;", static_cast<int> (c));
        else
            continue;

        out.write (bytes + plainStart, i - plainStart);
        out.write (reference, std::strlen (reference));
        plainStart = i + 1;
    }

    out.write (bytes + plainStart, numBytes - plainStart);
}

// The framework's default layout, so files look as they always did: attributes wrapped once a line passes 60
// columns, children indented by two, text kept where it stands.
void writeElement (juce::OutputStream& out, const juce::XmlElement& element, int indentation)
{
    constexpr int lineWrapLength = 60;
    constexpr const char* newLine = "\r\n";

    out.writeRepeatedByte (' ', static_cast<size_t> (indentation));
    out << "<" << element.getTagName();

    const auto attributeIndentation = static_cast<size_t> (indentation + element.getTagName().length() + 1);
    const auto numAttributes = element.getNumAttributes();
    int lineLength = 0;

    for (int i = 0; i < numAttributes; ++i)
    {
        if (lineLength > lineWrapLength)
        {
            out << newLine;
            out.writeRepeatedByte (' ', attributeIndentation);
            lineLength = 0;
        }

        const auto start = out.getPosition();
        out << " " << element.getAttributeName (i) << "=\"";
        writeEscaped (out, element.getAttributeValue (i), Escaping::attributeValue);
        out << "\"";
        lineLength += static_cast<int> (out.getPosition() - start);
    }

    const auto* child = element.getFirstChildElement();
    if (child == nullptr)
    {
        out << "/>";
        return;
    }

    out << ">";
    bool lastWasText = false;

    for (; child != nullptr; child = child->getNextElement())
    {
        if (child->isTextElement())
        {
            writeEscaped (out, child->getText(), Escaping::text);
            lastWasText = true;
            continue;
        }

        if (! lastWasText)
            out << newLine;

        writeElement (out, *child, lastWasText ? 0 : indentation + 2);
        lastWasText = false;
    }

    if (! lastWasText)
    {
        out << newLine;
        out.writeRepeatedByte (' ', static_cast<size_t> (indentation));
    }

    out << "</" << element.getTagName() << ">";
}

juce::String errorText (int error)
{
    return juce::String (std::strerror (error));
}

bool writeAll (int fd, const char* data, size_t numBytes, int& error)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, data, numBytes);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
        {
            error = written < 0 ? errno : EIO;
            return false;
        }

        data += written;
        numBytes -= static_cast<size_t> (written);
    }

    return true;
}

/** Fills a new hidden sibling of file and renames it over file. Every step is checked: the framework's stream
    takes a short write on a full disk for success and would put a cut file in place. */
juce::Result replaceFile (const juce::File& file, const juce::MemoryBlock& data)
{
    const auto failure = [&file] (int error)
    { return juce::Result::fail (file.getFullPathName() + " could not be written (" + errorText (error) + ")."); };

    juce::Random random;

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto temporary = file.getSiblingFile ("." + file.getFileName() + "."
                                                    + juce::String::toHexString (random.nextInt64()) + ".tmp");
        const auto temporaryPath = temporary.getFullPathName();
        const int fd = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

        if (fd < 0 && errno == EEXIST)
            continue;

        if (fd < 0)
            return failure (errno);

        int error = 0;
        bool done = writeAll (fd, static_cast<const char*> (data.getData()), data.getSize(), error);

        if (done && ::fsync (fd) != 0)
        {
            error = errno;
            done = false;
        }

        if (::close (fd) != 0 && done)
        {
            error = errno;
            done = false;
        }

        if (done && ::rename (temporaryPath.toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        {
            error = errno;
            done = false;
        }

        if (done)
            return juce::Result::ok();

        ::unlink (temporaryPath.toRawUTF8());
        return failure (error);
    }

    return failure (EEXIST);
}
} // namespace

juce::String UntrustedXml::checkText (const juce::String& text)
{
    const auto numBytes = text.getNumBytesAsUTF8();

    if (numBytes > static_cast<size_t> (maxBytes))
        return "The document is too large.";

    if (! isStrictUtf8 (text.toRawUTF8(), numBytes))
        return "The document is not valid UTF-8 text.";

    return DocumentCheck (text.getCharPointer()).run();
}

std::unique_ptr<juce::XmlElement> UntrustedXml::parse (const juce::String& text, juce::String* error)
{
    // editors on some systems start UTF-8 files with a byte-order mark; the parser would take it for text
    const auto body = text.startsWithChar (byteOrderMark) ? text.substring (1) : text;

    if (const auto refusal = checkText (body); refusal.isNotEmpty())
    {
        setError (error, refusal);
        return nullptr;
    }

    juce::XmlDocument document (body);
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

    if (! isStrictUtf8 (bytes, numBytes))
    {
        setError (error, "The document is not valid UTF-8 text.");
        return nullptr;
    }

    return parse (juce::String::fromUTF8 (bytes, static_cast<int> (numBytes)), error);
}

juce::Result UntrustedXml::readTextFile (const juce::File& file, juce::String& text, int limit)
{
    text = {};
    juce::MemoryBlock data;

    if (const auto read = readFileBytes (file, data, limit); read.failed())
        return read;

    const auto* bytes = static_cast<const char*> (data.getData());
    if (! isStrictUtf8 (bytes, data.getSize()))
        return juce::Result::fail ("The file is not valid UTF-8 text.");

    text = juce::String::fromUTF8 (bytes, static_cast<int> (data.getSize()));
    return juce::Result::ok();
}

juce::Result UntrustedXml::readFileBytes (const juce::File& file, juce::MemoryBlock& bytes, int limit)
{
    bytes.reset();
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

    // the size may change while reading: one byte more than the size says shows growth, never more than that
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

    data.setSize (filled);
    bytes.swapWith (data);
    return juce::Result::ok();
}

bool UntrustedXml::isStrictUtf8 (const void* data, size_t numBytes) noexcept
{
    return krevo::clap::isStrictUtf8 (static_cast<const char*> (data), numBytes);
}

int UntrustedXml::intAttribute (const juce::XmlElement& element, const juce::String& name, int defaultValue)
{
    if (! element.hasAttribute (name))
        return defaultValue;

    const auto text = element.getStringAttribute (name);
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    constexpr std::int64_t limit = std::int64_t { 1 } << 31;
    std::int64_t magnitude = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
    {
        magnitude = magnitude * 10 + static_cast<std::int64_t> (*p - '0');
        if (magnitude > limit)
            return defaultValue;
    }

    const auto value = negative ? -magnitude : magnitude;
    return value >= -limit && value < limit ? static_cast<int> (value) : defaultValue;
}

juce::String UntrustedXml::storableText (const juce::String& text)
{
    // the kept characters' bytes are gathered and the string made once: each append to a juce::String measures
    // all of it again, which made a megabyte-long name take seconds
    std::string kept;
    kept.reserve (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto* start = p.getAddress();
        const auto c = p.getAndAdvance();
        const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f);
        const bool notACharacter = (c >= 0xd800 && c <= 0xdfff) || c == 0xfffe || c == 0xffff || c > 0x10ffff;

        if (! control && ! notACharacter)
            kept.append (start, static_cast<size_t> (p.getAddress() - start));
    }

    return juce::String::fromUTF8 (kept.data(), static_cast<int> (kept.size()));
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

juce::MemoryBlock UntrustedXml::toText (const juce::XmlElement& element)
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";
    writeElement (out, element, 0);
    out << "\r\n";
    return out.getMemoryBlock();
}

juce::Result UntrustedXml::writeFile (const juce::XmlElement& element, const juce::File& file)
{
    const auto text = toText (element);

    // A file Krevo cannot read back would lose every setting in it at the next start; the file as it stands
    // was read, so it stays.
    if (text.getSize() > static_cast<size_t> (maxBytes))
        return juce::Result::fail (file.getFullPathName() + " was not written, as it would be too large to read back.");

    if (const auto refusal = checkText (
            juce::String::fromUTF8 (static_cast<const char*> (text.getData()), static_cast<int> (text.getSize())));
        refusal.isNotEmpty())
        return juce::Result::fail (file.getFullPathName()
                                   + " was not written, as it could not be read back: " + refusal);

    return replaceFile (file, text);
}
} // namespace krevo
