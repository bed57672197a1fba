#include "core/GlobalSettings.h"

#include "core/UntrustedXml.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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

/** The document a reading gives: what was read, else an empty root element of the file's own name. */
std::unique_ptr<juce::XmlElement> documentOf (Reading& reading, const juce::String& emptyTag, bool sort,
                                              const char* switchOffWhenUnreadable)
{
    auto document = std::move (reading.document);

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

std::unique_ptr<juce::XmlElement> readDocument (const juce::File& file, const juce::String& emptyTag, bool sort,
                                                const char* switchOffWhenUnreadable)
{
    // A missing file is created empty, so the folder layout is complete after the first start.
    if (! file.existsAsFile())
        GlobalSettings::createEmptyFile (file);

    auto reading = readSettingsFile (file);

    if (reading.verdict == FileVerdict::unreadable)
        juce::Logger::writeToLog ("Krevo: " + file.getFullPathName() + " cannot be read (" + reading.reason
                                  + "); its settings start from defaults and the file is kept");

    return documentOf (reading, emptyTag, sort, switchOffWhenUnreadable);
}

/** True when both regular files hold the same bytes; read in pieces, as a refused file may be of any size. */
bool sameBytes (const juce::File& a, const juce::File& b)
{
    const int fdA = ::open (a.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int fdB = ::open (b.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    bool same = fdA >= 0 && fdB >= 0;

    const auto readSome = [] (int fd, char* buffer, size_t size)
    {
        size_t filled = 0;
        while (filled < size)
        {
            const auto got = ::read (fd, buffer + filled, size - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return got < 0 ? std::int64_t { -1 } : static_cast<std::int64_t> (filled);
            filled += static_cast<size_t> (got);
        }
        return static_cast<std::int64_t> (filled);
    };

    std::vector<char> bufferA (65536), bufferB (65536);

    while (same)
    {
        const auto gotA = readSome (fdA, bufferA.data(), bufferA.size());
        const auto gotB = readSome (fdB, bufferB.data(), bufferB.size());
        same =
            gotA >= 0 && gotA == gotB && std::memcmp (bufferA.data(), bufferB.data(), static_cast<size_t> (gotA)) == 0;

        if (gotA <= 0)
            break;
    }

    if (fdA >= 0)
        ::close (fdA);
    if (fdB >= 0)
        ::close (fdB);

    return same;
}

/** A copy kept beside file by an earlier save that holds exactly the bytes file holds now. A save that failed
    after keeping the file aside leaves it in place, and the next try must not keep the same bytes again. */
std::optional<juce::File> findKeptCopy (const juce::File& file)
{
    struct stat info = {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return std::nullopt;

    for (const auto verdict : { FileVerdict::unreadable, FileVerdict::latin1, FileVerdict::utf16 })
    {
        const auto pattern = file.getFileName() + "." + nameOf (verdict) + "-*";

        for (const auto& kept : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, pattern,
                                                                          juce::File::FollowSymlinks::no))
        {
            struct stat keptInfo = {};
            if (::lstat (kept.getFullPathName().toRawUTF8(), &keptInfo) != 0 || ! S_ISREG (keptInfo.st_mode))
                continue;

            // the copy is a second name of the same file until someone writes the file anew
            if (keptInfo.st_dev == info.st_dev && keptInfo.st_ino == info.st_ino)
                return kept;

            if (keptInfo.st_size == info.st_size && sameBytes (file, kept))
                return kept;
        }
    }

    return std::nullopt;
}

/** Writes document over file, whose reading said verdict a moment ago. */
bool writeDocument (const juce::XmlElement& document, const juce::File& file, FileVerdict verdict)
{
    const auto path = file.getFullPathName();
    juce::String kept;

    // A file that was not read as it stands is never written over: its bytes move to a name beside it first,
    // unless an earlier save already kept these very bytes.
    if (verdict != FileVerdict::absent && verdict != FileVerdict::readable)
    {
        if (const auto keptBefore = findKeptCopy (file))
        {
            kept = path + " is already kept as " + keptBefore->getFileName();
        }
        else if (const auto aside = keepAside (file, verdict))
        {
            kept = path + " is kept as " + aside->getFileName()
                   + (verdict == FileVerdict::unreadable ? ", as it could not be read," : ", as it was not UTF-8,");
        }
        else
        {
            juce::Logger::writeToLog ("Krevo: " + path
                                      + " could not be read nor moved aside, so the settings were not saved");
            return false;
        }
    }

    const auto written = krevo::UntrustedXml::writeFile (document, file);

    if (kept.isNotEmpty())
        juce::Logger::writeToLog (
            "Krevo: " + kept
            + (written.wasOk() ? " and the settings are saved in its place"
                               : " but the settings could not be saved in its place: " + written.getErrorMessage()));
    else if (written.failed())
        juce::Logger::writeToLog ("Krevo: the settings were not saved: " + written.getErrorMessage());

    return written.wasOk();
}

/** Sets the keys changed since the last load or save, with the values held, in the file as it stands now, and
    writes that: another instance or a hand edit may have changed other keys since this instance read the file,
    and those are not this instance's to undo. The held document becomes what was written. */
bool saveChanges (std::unique_ptr<juce::XmlElement>& held, juce::StringArray& changedKeys, bool sort,
                  const juce::File& file, const juce::String& emptyTag, const char* switchOffWhenUnreadable)
{
    auto reading = readSettingsFile (file);
    const auto verdict = reading.verdict;
    auto current = documentOf (reading, emptyTag, sort, switchOffWhenUnreadable);

    if (held != nullptr)
        for (const auto& key : changedKeys)
            current->setAttribute (key, held->getStringAttribute (key));

    changedKeys.clear();
    held = std::move (current);
    return writeDocument (*held, file, verdict);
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
    productSorted = sort;
    productChanges.clear();
    return productSettings.get();
}

juce::XmlElement* GlobalSettings::loadMakerSettings (bool sort)
{
    makerSettings = readDocument (getMakerSettingsFile(), makerSettingsTag, sort, notificationSwitchKey);
    makerSorted = sort;
    makerChanges.clear();
    return makerSettings.get();
}

bool GlobalSettings::saveProductSettings()
{
    return saveChanges (productSettings, productChanges, productSorted, getProductSettingsFile(),
                        productName + "_GLOBAL_SETTINGS", nullptr);
}

bool GlobalSettings::saveMakerSettings()
{
    return saveChanges (makerSettings, makerChanges, makerSorted, getMakerSettingsFile(), makerSettingsTag,
                        notificationSwitchKey);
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

    // what other products keep in the shared file (their own elements, text) goes back with the next save
    for (const auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        copy->addChildElement (new juce::XmlElement (*child));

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
    productChanges.addIfNotAlreadyThere (key);

    if (saveNow)
        saveProductSettings();
}

void GlobalSettings::setProductInt (const juce::String& key, int value, bool saveNow)
{
    productDocument().setAttribute (key, value);
    productChanges.addIfNotAlreadyThere (key);

    if (saveNow)
        saveProductSettings();
}

void GlobalSettings::setProductDouble (const juce::String& key, double value, bool saveNow)
{
    productDocument().setAttribute (key, value);
    productChanges.addIfNotAlreadyThere (key);

    if (saveNow)
        saveProductSettings();
}

void GlobalSettings::setMakerString (const juce::String& key, const juce::String& value, bool saveNow)
{
    makerDocument().setAttribute (key, value);
    makerChanges.addIfNotAlreadyThere (key);

    if (saveNow)
        saveMakerSettings();
}

void GlobalSettings::setMakerInt (const juce::String& key, int value, bool saveNow)
{
    makerDocument().setAttribute (key, value);
    makerChanges.addIfNotAlreadyThere (key);

    if (saveNow)
        saveMakerSettings();
}

void GlobalSettings::setMakerDouble (const juce::String& key, double value, bool saveNow)
{
    makerDocument().setAttribute (key, value);
    makerChanges.addIfNotAlreadyThere (key);

    if (saveNow)
        saveMakerSettings();
}
} // namespace orvane
