#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace krevo
{
/** Reads XML that comes from outside (host states, presets, settings, pattern files, the clipboard, the network).

    The framework's parser recurses once per nesting level and per entity, follows external DTD references and
    reads on after errors, so a small hostile document can overflow the stack or read a device without end.
    Everything this instrument reads is a flat element with attributes (settings: one level of children), so a
    document is parsed only when it is well-formed XML of one element, nests at most maxDepth deep, declares no
    DOCTYPE or ENTITY, refers to no entity but the five predefined ones and characters, is strict UTF-8 without
    NUL, fits maxBytes and holds at most maxAttributesPerElement attributes per element, maxNames names in all
    and no value so long and so full of references that the parser's work on it would grow with its square. So
    every document that passes is read in time about linear in its size. Files are read only when they are
    regular files (links to them are followed), never blocking. A UTF-8 byte-order mark at the start is skipped. */
class UntrustedXml final
{
public:
    static constexpr int maxBytes = 4 * 1024 * 1024;   // every file Krevo writes is far smaller
    static constexpr int maxDepth = 8;
    /** Far above what Krevo writes (about 200 attributes on its largest element), low enough that the
        framework's lookups by name, which walk an element's list, stay cheap. */
    static constexpr int maxAttributesPerElement = 4096;
    /** Elements and attributes in one document: each name goes into the framework's pool of names, whose cost
        grows with the square of their number. */
    static constexpr int maxNames = 16384;

    /** Parses text; nullptr with a reason in error when the text is refused or does not parse. */
    [[nodiscard]] static std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String* error = nullptr);

    /** Parses UTF-8 bytes (a state blob's payload, a download). */
    [[nodiscard]] static std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes,
                                                                  juce::String* error = nullptr);

    /** Reads and parses a file; nullptr with a reason in error for a missing, special, oversized or refused file. */
    [[nodiscard]] static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file,
                                                                      juce::String* error = nullptr);

    /** Reads at most limit bytes of a regular file into text (UTF-8 checked), without blocking on FIFOs or devices. */
    [[nodiscard]] static juce::Result readTextFile (const juce::File& file, juce::String& text, int limit = maxBytes);

    /** Reads at most limit bytes of a regular file as they are, without blocking on FIFOs or devices. */
    [[nodiscard]] static juce::Result readFileBytes (const juce::File& file, juce::MemoryBlock& bytes,
                                                     int limit = maxBytes);

    /** True for RFC 3629 UTF-8 without NUL (no overlong forms, surrogates or code points above U+10FFFF). */
    [[nodiscard]] static bool isStrictUtf8 (const void* data, size_t numBytes) noexcept;

    /** An integer attribute of an element from outside, read as the framework reads it (leading digits, text
        without digits as 0), or defaultValue when the attribute is absent or its number does not fit an int. */
    [[nodiscard]] static int intAttribute (const juce::XmlElement& element, const juce::String& name, int defaultValue);

    /** Text from outside that is kept and written back into XML later (a name): control characters and code
        points that are not characters are removed, so the next save stays valid XML. */
    [[nodiscard]] static juce::String storableText (const juce::String& text);

    /** Why text would be refused before parsing (a sentence a user can read), or an empty string. */
    [[nodiscard]] static juce::String checkText (const juce::String& text);

    /** The element as UTF-8 text in the framework's default layout (an XML declaration, attributes wrapped after
        60 columns, "\r\n" line ends), children and text in their order. Characters are written as themselves:
        only '&', '<', the quote in values, control characters and the '>' of "]]>" become references, so a
        value of any script reads back as it was without the reference work that parse() limits. */
    [[nodiscard]] static juce::MemoryBlock toText (const juce::XmlElement& element);

    /** Writes the element's text over file through a temporary sibling that is flushed and then renamed into
        place, so a reader meets the old file or the new one, never a part. Fails, leaving the file as it was,
        when parse() would refuse the text or when any write fails (a full disk, a size limit). */
    [[nodiscard]] static juce::Result writeFile (const juce::XmlElement& element, const juce::File& file);
};
} // namespace krevo
