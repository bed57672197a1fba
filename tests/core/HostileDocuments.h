#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

#include <sys/stat.h>

namespace krevo::test
{
/** A document from outside made to crash, hang or exhaust the reader: text (any bytes), or a special file
    standing where a document belongs. */
struct HostileDocument
{
    enum class Kind { text, fifo, deviceLink, folder };

    const char* name;
    Kind kind;
    std::string bytes;            // Kind::text: the document
    bool clipboardText = true;    // the clipboard can carry it (no NUL, valid UTF-8)
};

/** Attributes each entry point would take if the document got through: a state or preset value, a note and a
    maker option of the settings files, and a pattern. */
inline std::string hostilePayload()
{
    return R"(KickVolume="0.2" KickNote="40" ZQ-LHMouse="1" KickStep1="1" CurrentRate="5" SequencerSteps="7")";
}

inline std::vector<HostileDocument> hostileDocuments()
{
    using Kind = HostileDocument::Kind;
    const auto open = "<Krevo_SETTINGS " + hostilePayload();

    std::string laughs = R"(<!DOCTYPE Krevo_SETTINGS [<!ENTITY lol0 "lol">)";
    for (int i = 1; i <= 9; ++i)
    {
        laughs += "<!ENTITY lol" + std::to_string (i) + " \"";
        for (int n = 0; n < 10; ++n)
            laughs += "&lol" + std::to_string (i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]>" + open + R"( Preset="&lol9;"/>)";

    std::string nesting = open + ">";
    for (int i = 0; i < 100000; ++i)
        nesting += "<a>";
    for (int i = 0; i < 100000; ++i)
        nesting += "</a>";
    nesting += "</Krevo_SETTINGS>";

    std::string attributes = open;
    for (int i = 0; attributes.size() < 5u * 1024u * 1024u; ++i)
        attributes += " a" + std::to_string (i) + "=\"0\"";
    attributes += "/>";

    return {
        { "EntityLoop", Kind::text, R"(<!DOCTYPE Krevo_SETTINGS [<!ENTITY e "&e;">]>)" + open + R"( Preset="&e;"/>)" },
        { "BillionLaughs", Kind::text, laughs },
        { "ExternalDtdToDevZero", Kind::text, R"(<!DOCTYPE Krevo_SETTINGS SYSTEM "/dev/zero">)" + open + R"( Preset="&x;"/>)" },
        { "Nested100000Deep", Kind::text, nesting },
        { "FiveMiBOfAttributes", Kind::text, attributes },
        { "NulBytes", Kind::text, open + std::string (" Preset=\"a\0b\"/>", 16), false },
        { "InvalidUtf8", Kind::text, open + " Preset=\"\xff\xfe\"/>", false },
        { "Fifo", Kind::fifo, {} },
        { "DevZeroLink", Kind::deviceLink, {} },
        { "Folder", Kind::folder, {} },
    };
}

/** Puts the document at file (replacing what was there); false when the file system refused. */
inline bool plant (const HostileDocument& document, const juce::File& file)
{
    file.deleteRecursively();
    file.getParentDirectory().createDirectory();

    switch (document.kind)
    {
        case HostileDocument::Kind::text:       return file.replaceWithData (document.bytes.data(), document.bytes.size());
        case HostileDocument::Kind::fifo:       return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
        case HostileDocument::Kind::deviceLink: return juce::File ("/dev/zero").createSymbolicLink (file, true);
        case HostileDocument::Kind::folder:     return file.createDirectory().wasOk();
    }

    return false;
}

/** What stands at file: its type, and a regular file's bytes, so a test can tell that nothing was written. */
inline std::string describe (const juce::File& file)
{
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return "missing";

    if (S_ISLNK (info.st_mode))
        return "link to " + file.getLinkedTarget().getFullPathName().toStdString();
    if (S_ISFIFO (info.st_mode))
        return "fifo";
    if (S_ISDIR (info.st_mode))
        return "folder";

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return "file " + std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}
} // namespace krevo::test
