#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <string>
#include <vector>

namespace krevo::test
{
/** A settings file the strict reader refuses, as a musician or an editor leaves one behind. keptAs names the
    reason its bytes are kept under ("<file>.<keptAs>-YYYYMMDD-HHMMSS"); the encodings are read leniently. */
struct UnreadableSettingsFile
{
    const char* name;
    std::string bytes;
    const char* keptAs;
    bool read; // else its settings start from defaults

    friend void PrintTo (const UnreadableSettingsFile& f, std::ostream* out) { *out << f.name; }
};

/** The settings every row holds: the notification switch off, a trigger note and a note with an accent. */
inline std::string unreadableSettingsPayload (const std::string& tag, const std::string& accentedE = "\xc3\xa9")
{
    return "<" + tag + " ZQ-pn1=\"0\" KickNote=\"40\" Note=\"Caf" + accentedE + "\"/>";
}

inline std::string utf16 (const std::string& utf8, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
    const auto text = juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));

    for (auto p = text.toUTF16(); ! p.isEmpty(); ++p)
    {
        const auto unit = static_cast<unsigned> (*p.getAddress());
        const auto high = static_cast<char> (unit >> 8), low = static_cast<char> (unit & 0xff);
        bytes += bigEndian ? std::string { high, low } : std::string { low, high };
    }

    return bytes;
}

/** tag: the file's root element (Krevo_GLOBAL_SETTINGS or QUINTELLE_GLOBAL_SETTINGS). */
inline std::vector<UnreadableSettingsFile> unreadableSettingsFiles (const std::string& tag)
{
    const auto payload = unreadableSettingsPayload (tag);
    const auto latin1 = unreadableSettingsPayload (tag, "\xe9");
    const auto over4MiB = "<" + tag + " ZQ-pn1=\"0\" KickNote=\"40\" Note=\"" + std::string (4u << 20, 'x') + "\"/>";
    const auto nul = "<" + tag + " ZQ-pn1=\"0\" KickNote=\"40\" Note=\"a" + std::string (1, '\0') + "b\"/>";

    return {
        { "Latin1Byte", latin1, "latin1", true },
        { "Utf16LittleEndian", utf16 (payload, false), "utf16", true },
        { "Utf16BigEndian", utf16 (payload, true), "utf16", true },
        { "Utf16UnpairedSurrogate", utf16 (payload, false) + std::string ("\x00\xd8", 2), "unreadable", false },
        { "DoctypeLine", "<!DOCTYPE " + tag + ">\n" + payload, "unreadable", false },
        { "Latin1DoctypeLine", "<!DOCTYPE " + tag + ">\n" + latin1, "unreadable", false },
        { "Over4MiB", over4MiB, "unreadable", false },
        { "NulByte", nul, "unreadable", false },
        { "NotXml", "KickNote=40, ZQ-pn1=0", "unreadable", false },
    };
}

/** The files directly in folder whose bytes are exactly these. */
inline juce::Array<juce::File> filesHolding (const juce::File& folder, const std::string& bytes)
{
    juce::Array<juce::File> holding;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
    {
        juce::MemoryBlock data;
        if (f.loadFileAsData (data) && data.getSize() == bytes.size()
            && std::memcmp (data.getData(), bytes.data(), bytes.size()) == 0)
            holding.add (f);
    }

    return holding;
}
} // namespace krevo::test
