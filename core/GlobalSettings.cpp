#include "core/GlobalSettings.h"

#include "core/UntrustedXml.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane
{
namespace
{
constexpr const char* sharedDocumentsVariable = "KREVO_SHARED_DOCUMENTS";
constexpr const char* makerSettingsFileName = "Quintelle.zqs";
constexpr const char* makerSettingsTag = "QUINTELLE_GLOBAL_SETTINGS";
constexpr int maxFileNameBytes = 255;

/** What stands at a settings file's path, as far as reading and saving go. */
enum class FileVerdict
{
    absent, // nothing there (or an empty file): defaults, and a save simply writes
    readable, // strict UTF-8 that the guarded reader takes
    latin1, // taken only after reading it as Latin-1
    utf16, // taken only after reading it as UTF-16 with its byte-order mark
    unreadable // refused; its bytes must outlive every save
};

struct Reading
{
    FileVerdict verdict = FileVerdict::absent;
    std::unique_ptr<juce::XmlElement> document; // null unless readable, latin1 or utf16
    juce::String reason; // why it is unreadable
};

const char* nameOf (FileVerdict verdict)
{
    switch (verdict)
    {
        case FileVerdict::latin1: return "latin1";
        case FileVerdict::utf16: return "utf16";
        default: return "unreadable";
    }
}

/** UTF-16 with its byte-order mark, strictly: whole units, surrogates in pairs, no NUL. */
std::optional<juce::String> decodeUtf16 (const juce::uint8* bytes, size_t numBytes)
{
    if (numBytes < 2 || numBytes % 2 != 0)
        return std::nullopt;

    const bool bigEndian = bytes[0] == 0xfe;
    const auto unitAt = [&] (size_t i)
    {
        const auto a = static_cast<std::uint32_t> (bytes[i]), b = static_cast<std::uint32_t> (bytes[i + 1]);
        return bigEndian ? (a << 8) | b : (b << 8) | a;
    };

    std::vector<juce::juce_wchar> text;
    text.reserve (numBytes / 2);

    for (size_t i = 2; i < numBytes; i += 2)
    {
        auto c = unitAt (i);

        if (c >= 0xd800 && c <= 0xdbff)
        {
            i += 2;
            const auto low = i < numBytes ? unitAt (i) : 0u;
            if (low < 0xdc00 || low > 0xdfff)
                return std::nullopt;

            c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
        }
        else if (c == 0 || (c >= 0xdc00 && c <= 0xdfff))
        {
            return std::nullopt;
        }

        text.push_back (static_cast<juce::juce_wchar> (c));
    }

    text.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (text.data()));
}

/** Every byte is the code point of the same number; NUL is refused. */
std::optional<juce::String> decodeLatin1 (const juce::uint8* bytes, size_t numBytes)
{
    std::vector<juce::juce_wchar> text;
    text.reserve (numBytes + 1);

    for (size_t i = 0; i < numBytes; ++i)
    {
        if (bytes[i] == 0)
            return std::nullopt;

        text.push_back (static_cast<juce::juce_wchar> (bytes[i]));
    }

    text.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (text.data()));
}

/** Reads a settings file. Written by hand now and then: a file whose only fault is its encoding (a note saved
    as Latin-1, an editor's UTF-16) is read in that encoding; everything else the guarded reader refuses (a FIFO,
    a device, a DOCTYPE, deep nesting, an oversized file) is unreadable and gives no document. */
Reading readSettingsFile (const juce::File& file)
{
    Reading reading;

    if (! file.exists())
        return reading;

    juce::MemoryBlock data;
    if (const auto read = krevo::UntrustedXml::readFileBytes (file, data); read.failed())
    {
        reading.verdict = FileVerdict::unreadable;
        reading.reason = read.getErrorMessage();
        return reading;
    }

    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const auto numBytes = data.getSize();
    std::optional<juce::String> text;

    if (krevo::UntrustedXml::isStrictUtf8 (bytes, numBytes))
    {
        text = juce::String::fromUTF8 (static_cast<const char*> (data.getData()), static_cast<int> (numBytes));
        reading.verdict = FileVerdict::readable;
    }
    else if (numBytes >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
    {
        text = decodeUtf16 (bytes, numBytes);
        reading.verdict = FileVerdict::utf16;
    }
    else
    {
        text = decodeLatin1 (bytes, numBytes);
        reading.verdict = FileVerdict::latin1;
    }

    if (! text.has_value())
    {
        reading.verdict = FileVerdict::unreadable;
        reading.reason = "The file is neither UTF-8, UTF-16 nor Latin-1 text.";
        return reading;
    }

    // the file every first start makes, and one only blanks stand in, holds nothing to lose
    if (text->trim().isEmpty() || (text->startsWithChar (0xfeff) && text->substring (1).trim().isEmpty()))
    {
        reading.verdict = FileVerdict::absent;
        return reading;
    }

    // the same checks whatever the encoding was: only the encoding is forgiven
    reading.document = krevo::UntrustedXml::parse (*text, &reading.reason);

    if (reading.document == nullptr)
        reading.verdict = FileVerdict::unreadable;

    return reading;
}

/** Renames whatever stands at file to a free name beside it that says why; false when nothing could be moved.
    A regular file gets a second name first, so the path never stands empty for another instance's read. */
std::optional<juce::File> keepAside (const juce::File& file, FileVerdict verdict)
{
    const auto path = file.getFullPathName();
    const auto stem =
        file.getFileName() + "." + nameOf (verdict) + "-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");

    struct stat info = {};
    if (::lstat (path.toRawUTF8(), &info) != 0)
        return std::nullopt;

    const bool regular = S_ISREG (info.st_mode);

    for (int n = 1; n <= 100; ++n)
    {
        const auto aside = file.getSiblingFile (stem + (n > 1 ? "-" + juce::String (n) : juce::String()));
        const auto asidePath = aside.getFullPathName();

        if (regular && ::link (path.toRawUTF8(), asidePath.toRawUTF8()) == 0)
            return aside;

        if (regular && errno == EEXIST)
            continue;

        // no second names here (some file systems, a special file): rename, never over another file
        if (::lstat (asidePath.toRawUTF8(), &info) == 0)
            continue;

        if (::rename (path.toRawUTF8(), asidePath.toRawUTF8()) == 0)
            return aside;

        return std::nullopt;
    }

    return std::nullopt;
}

std::unique_ptr<juce::XmlElement> readDocument (const juce::File& file, const juce::String& emptyTag, bool sort,
                                                const char* switchOffWhenUnreadable)
{
    // A missing file is created empty, so the folder layout is complete after the first start.
    if (! file.existsAsFile())
        GlobalSettings::createEmptyFile (file);

    auto reading = readSettingsFile (file);
    auto document = std::move (reading.document);

    if (reading.verdict == FileVerdict::unreadable)
        juce::Logger::writeToLog ("Krevo: " + file.getFullPathName() + " cannot be read (" + reading.reason
                                  + "); its settings start from defaults and the file is kept");

    if (document == nullptr)
    {
        document = std::make_unique<juce::XmlElement> (emptyTag);

        // what the file said about this switch is unknown, so it counts as off, and stays off after a save
        if (reading.verdict == FileVerdict::unreadable && switchOffWhenUnreadable != nullptr)
            document->setAttribute (switchOffWhenUnreadable, 0);
    }

    if (sort)
        document = GlobalSettings::sortedCopy (*document);

    return document;
}

bool writeDocument (const juce::XmlElement& document, const juce::File& file)
{
    // A file that was not read as it stands is never written over: its bytes move to a name beside it first. It is
    // looked at again here, as another instance may have replaced it since this one read it.
    if (const auto verdict = readSettingsFile (file).verdict;
        verdict != FileVerdict::absent && verdict != FileVerdict::readable)
    {
        const auto aside = keepAside (file, verdict);

        if (! aside.has_value())
        {
            juce::Logger::writeToLog ("Krevo: " + file.getFullPathName()
                                      + " could not be read nor moved aside, so the settings were not saved");
            return false;
        }

        juce::Logger::writeToLog (
            "Krevo: " + file.getFullPathName() + " is kept as " + aside->getFileName()
            + (verdict == FileVerdict::unreadable ? ", as it could not be read," : ", as it was not UTF-8,")
            + " before the settings are saved in its place");
    }

    // writeTo fills a temporary file beside the target and renames it over the target, so a second
    // instance saving or reading at the same time meets either the old or the new file, never a mix.
    return document.writeTo (file);
}

bool isUsableFileStem (const juce::String& name)
{
    if (name.trim().isEmpty() || name.startsWithChar ('.'))
        return false;

    if (static_cast<int> (name.getNumBytesAsUTF8()) + 4 > maxFileNameBytes)
        return false;

    for (const auto c : name)
        if (c < 0x20 || c == 0x7f || juce::String ("/\\:*?\"<>|").containsChar (c))
            return false;

    return true;
}
} // namespace

GlobalSettings::GlobalSettings() = default;
GlobalSettings::~GlobalSettings() = default;

juce::File GlobalSettings::getSharedDocumentsFolder()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable (sharedDocumentsVariable, {});

    if (fromEnvironment.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (fromEnvironment);

   #if JUCE_LINUX || JUCE_BSD
    // The framework's common documents folder is /opt here, which users cannot write.
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

    if (juce::File::isAbsolutePath (dataHome))
        return juce::File (dataHome);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
   #else
    return juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
   #endif
}

juce::File GlobalSettings::prepareFolder (juce::File f, bool create)
{
    if (f.isSymbolicLink())
    {
        // A link that leads nowhere (a drive not mounted, a moved folder) is not made to lead somewhere: the
        // folder would appear wherever it points. Kept as the link, nothing can be made below it.
        if (! f.getLinkedTarget().exists())
            return f;

        f = f.getLinkedTarget();
    }

    if (create && ! f.exists())
        f.createDirectory();

    return f;
}

bool GlobalSettings::createEmptyFile (const juce::File& file)
{
    // O_EXCL fails on any link, dangling or not, so the file appears at this path or nowhere
    const int fd =
        ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    ::close (fd);
    return true;
}

juce::File GlobalSettings::getRootFolder() const
{
    return prepareFolder (getSharedDocumentsFolder().getChildFile (makerName), true);
}

juce::File GlobalSettings::getPresetsFolder() const
{
    return prepareFolder (juce::File (getRootFolder().getFullPathName() + presetsFolderSegment + productName), true);
}

juce::File GlobalSettings::getPatternsFolder() const
{
    // Not created here: the first pattern save makes it.
    return getPresetsFolder().getChildFile (patternsFolderName);
}

juce::File GlobalSettings::getSettingsFolder() const
{
    return prepareFolder (getRootFolder().getChildFile ("Settings"), true);
}

juce::File GlobalSettings::getTempFolder() const
{
    return prepareFolder (getRootFolder().getChildFile ("Temp"), true);
}

juce::File GlobalSettings::getNewsFolder() const
{
    return prepareFolder (getTempFolder().getChildFile ("News"), true);
}

juce::File GlobalSettings::getProductSettingsFile() const
{
    return getSettingsFolder().getChildFile (productName + ".zqs");
}

juce::File GlobalSettings::getMakerSettingsFile() const
{
    return getSettingsFolder().getChildFile (makerSettingsFileName);
}

juce::File GlobalSettings::getNotificationFile() const
{
    return getNewsFolder().getChildFile (productName + ".zqn");
}

std::optional<juce::File> GlobalSettings::getPatternFile (const juce::String& patternName) const
{
    if (! isUsableFileStem (patternName))
        return std::nullopt;

    const auto file = getPatternsFolder().getChildFile (patternName + patternFileExtension);

    if (! isPatternFile (file))
        return std::nullopt;

    return file;
}

bool GlobalSettings::isPatternFile (const juce::File& f) const
{
    return f.getParentDirectory() == getPatternsFolder()
        && f.getFileName().endsWith (patternFileExtension)
        && isUsableFileStem (f.getFileName().dropLastCharacters (juce::String (patternFileExtension).length()));
}

bool GlobalSettings::isInsidePresetsFolder (const juce::File& f) const
{
    // juce::File removes "." and ".." segments, so a path that climbs out is no longer a child.
    return f != juce::File() && f.isAChildOf (getPresetsFolder());
}

juce::XmlElement* GlobalSettings::loadProductSettings (bool sort)
{
    productSettings = readDocument (getProductSettingsFile(), productName + "_GLOBAL_SETTINGS", sort, nullptr);
    return productSettings.get();
}

juce::XmlElement* GlobalSettings::loadMakerSettings (bool sort)
{
    makerSettings = readDocument (getMakerSettingsFile(), makerSettingsTag, sort, notificationSwitchKey);
    return makerSettings.get();
}

bool GlobalSettings::saveProductSettings()
{
    return writeDocument (productDocument(), getProductSettingsFile());
}

bool GlobalSettings::saveMakerSettings()
{
    return writeDocument (makerDocument(), getMakerSettingsFile());
}

std::unique_ptr<juce::XmlElement> GlobalSettings::sortedCopy (const juce::XmlElement& e)
{
    // The framework finds an attribute by index by walking its list, so comparing through indices made every
    // comparison a walk: the names and values are taken off the front of a copy once, then sorted.
    struct Attribute
    {
        juce::String name, value;
    };

    std::vector<Attribute> attributes;
    attributes.reserve (static_cast<size_t> (e.getNumAttributes()));

    // (counting them is a walk as well: the copy is empty when its first name is)
    for (juce::XmlElement rest (e);;)
    {
        const auto name = rest.getAttributeName (0);
        if (name.isEmpty())
            break;

        attributes.push_back ({ name, rest.getAttributeValue (0) });
        rest.removeAttribute (name);
    }

    std::stable_sort (attributes.begin(), attributes.end(),
                      [] (const Attribute& a, const Attribute& b) { return a.name.compareIgnoreCase (b.name) < 0; });

    // each setAttribute walks the copy's list too: the check's limit of attributes per element keeps that cheap
    auto copy = std::make_unique<juce::XmlElement> (e.getTagName());

    for (const auto& attribute : attributes)
        copy->setAttribute (attribute.name, attribute.value);

    return copy;
}

juce::XmlElement& GlobalSettings::productDocument()
{
    if (productSettings == nullptr)
        loadProductSettings (true);

    return *productSettings;
}

juce::XmlElement& GlobalSettings::makerDocument()
{
    if (makerSettings == nullptr)
        loadMakerSettings (true);

    return *makerSettings;
}

juce::String GlobalSettings::getProductString (const juce::String& key, const juce::String& defaultValue)
{
    return productDocument().getStringAttribute (key, defaultValue);
}

bool GlobalSettings::getProductBool (const juce::String& key, bool defaultValue)
{
    return productDocument().getBoolAttribute (key, defaultValue);
}

int GlobalSettings::getProductInt (const juce::String& key, int defaultValue)
{
    return krevo::UntrustedXml::intAttribute (productDocument(), key, defaultValue);
}

double GlobalSettings::getProductDouble (const juce::String& key, double defaultValue)
{
    return productDocument().getDoubleAttribute (key, defaultValue);
}

juce::String GlobalSettings::getMakerString (const juce::String& key, const juce::String& defaultValue)
{
    return makerDocument().getStringAttribute (key, defaultValue);
}

bool GlobalSettings::getMakerBool (const juce::String& key, bool defaultValue)
{
    return makerDocument().getBoolAttribute (key, defaultValue);
}

int GlobalSettings::getMakerInt (const juce::String& key, int defaultValue)
{
    return krevo::UntrustedXml::intAttribute (makerDocument(), key, defaultValue);
}

double GlobalSettings::getMakerDouble (const juce::String& key, double defaultValue)
{
    return makerDocument().getDoubleAttribute (key, defaultValue);
}

void GlobalSettings::setProductString (const juce::String& key, const juce::String& value, bool saveNow)
{
    productDocument().setAttribute (key, value);

    if (saveNow)
        saveProductSettings();
}

void GlobalSettings::setProductInt (const juce::String& key, int value, bool saveNow)
{
    productDocument().setAttribute (key, value);

    if (saveNow)
        saveProductSettings();
}

void GlobalSettings::setProductDouble (const juce::String& key, double value, bool saveNow)
{
    productDocument().setAttribute (key, value);

    if (saveNow)
        saveProductSettings();
}

void GlobalSettings::setMakerString (const juce::String& key, const juce::String& value, bool saveNow)
{
    makerDocument().setAttribute (key, value);

    if (saveNow)
        saveMakerSettings();
}

void GlobalSettings::setMakerInt (const juce::String& key, int value, bool saveNow)
{
    makerDocument().setAttribute (key, value);

    if (saveNow)
        saveMakerSettings();
}

void GlobalSettings::setMakerDouble (const juce::String& key, double value, bool saveNow)
{
    makerDocument().setAttribute (key, value);

    if (saveNow)
        saveMakerSettings();
}
} // namespace orvane
