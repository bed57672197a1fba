#include "core/GlobalSettings.h"

#include "core/UntrustedXml.h"

#include <algorithm>
#include <fcntl.h>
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

std::unique_ptr<juce::XmlElement> readDocument (const juce::File& file, const juce::String& emptyTag, bool sort)
{
    // A missing file is created empty, so the folder layout is complete after the first start.
    if (! file.existsAsFile())
        GlobalSettings::createEmptyFile (file);

    // Written by hand now and then, and read by every new instance: a file the guarded reader refuses (a FIFO, a
    // device, a DOCTYPE, deep nesting) is taken as an empty one.
    auto document = krevo::UntrustedXml::parseFile (file);

    if (document == nullptr)
        document = std::make_unique<juce::XmlElement> (emptyTag);

    if (sort)
        document = GlobalSettings::sortedCopy (*document);

    return document;
}

bool writeDocument (const juce::XmlElement& document, const juce::File& file)
{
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
    productSettings = readDocument (getProductSettingsFile(), productName + "_GLOBAL_SETTINGS", sort);
    return productSettings.get();
}

juce::XmlElement* GlobalSettings::loadMakerSettings (bool sort)
{
    makerSettings = readDocument (getMakerSettingsFile(), makerSettingsTag, sort);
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
