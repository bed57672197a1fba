#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace orvane
{
/** The maker's folders on this machine and the two small settings files (this product's and the
    maker-wide one). A plain value object: every owner constructs its own, so two instances hold
    separate in-memory documents of the same files. Message thread, except for owners that keep
    their instance on a thread of their own. */
class GlobalSettings final
{
public:
    GlobalSettings();
    ~GlobalSettings();

    /** Folder segment between the maker folder and the product's presets folder. */
    static constexpr const char* presetsFolderSegment = "/Presets/";
    /** Name of the pattern folder inside the presets folder. */
    static constexpr const char* patternsFolderName = "Patterns";
    /** Extension of pattern files, with its dot. */
    static constexpr const char* patternFileExtension = ".ptr";
    /** Extension of preset files, with its dot, their wildcard, and the preset every new instance loads. */
    static constexpr const char* presetFileExtension = ".zqp";
    static constexpr const char* presetFileWildcard = "*.zqp";
    static constexpr const char* initPresetFileName = "Init.zqp";
    /** Maker-wide switches of the editor in the maker settings file. */
    static constexpr const char* leftHandedMouseKey = "ZQ-LHMouse";
    static constexpr const char* accelerateGuiKey = "ZQ-AccelerateGUI";
    /** Maker-wide switch of the notification download: 1 (the default) or 0. Off while the file cannot be read. */
    static constexpr const char* notificationSwitchKey = "ZQ-pn1";

    /** The machine-wide folder the maker folder lives in: $KREVO_SHARED_DOCUMENTS when set, else the
        user's data folder on Linux ($XDG_DATA_HOME or ~/.local/share) and the common documents
        directory elsewhere (/Users/Shared on macOS). Not created here. */
    [[nodiscard]] static juce::File getSharedDocumentsFolder();

    /** Follows f when it is a symbolic link and, with create set, makes the folder and its parents; a link whose
        target does not exist is returned as it is and nothing is made. */
    static juce::File prepareFolder (juce::File f, bool create);

    /** Makes an empty file where nothing is, not even a link, and never writes through a link: a dangling link
        in the maker folder must not make a file appear wherever it points. Returns whether a file was made. */
    static bool createEmptyFile (const juce::File& file);

    juce::File getRootFolder() const;
    juce::File getPresetsFolder() const;
    juce::File getPatternsFolder() const;
    juce::File getSettingsFolder() const;
    juce::File getTempFolder() const;
    juce::File getNewsFolder() const;
    juce::File getProductSettingsFile() const;
    juce::File getMakerSettingsFile() const;
    juce::File getNotificationFile() const;

    /** The file a pattern of this name is saved as, or nothing when the name cannot be a plain file
        name inside the pattern folder (separators, "..", leading dot, control characters, empty). */
    [[nodiscard]] std::optional<juce::File> getPatternFile (const juce::String& patternName) const;

    /** True when f is a pattern file directly inside the pattern folder with a usable name. */
    [[nodiscard]] bool isPatternFile (const juce::File& f) const;

    /** True when f lies inside the presets folder (at any depth); paths that come from outside (a
        host project) may only be used to save or delete when this holds. */
    [[nodiscard]] bool isInsidePresetsFolder (const juce::File& f) const;

    /** (Re)reads the settings document from its file; an empty or unreadable file gives an empty root element
        (for the maker file, one with the notification switch off). A file whose only fault is its encoding
        (Latin-1, UTF-16 with a byte-order mark) is read in it. With sort set, the attributes are put in
        case-insensitive name order. Changes set since the last save are dropped. */
    juce::XmlElement* loadProductSettings (bool sort);
    juce::XmlElement* loadMakerSettings (bool sort);

    /** Writes the keys set since the last load or save into the file as it stands now (read again, with the
        sort order of the last load), so what another instance or a hand edit saved meanwhile stays; the held
        document becomes what was written. The text is UTF-8 that the reader takes back as it is, written to
        a temporary file and renamed into place, so another instance never sees half a file. A file there that
        could not be read as it stands is kept beside it first, as "<name>.unreadable-YYYYMMDD-HHMMSS"
        (".latin1-", ".utf16-" for one read in that encoding), once for the same bytes; when it cannot be
        kept, nothing is written. Returns whether the file was written; a failure is logged. */
    bool saveProductSettings();
    bool saveMakerSettings();

    /** A new element with e's tag, its attributes in case-insensitive name order, and copies of its
        children and text in their order. */
    [[nodiscard]] static std::unique_ptr<juce::XmlElement> sortedCopy (const juce::XmlElement& e);

    /** Typed reads: the attribute converted to the type, or the default when the attribute is absent
        (an empty value is present and reads as 0 or false) or, for integers, when it does not fit an int. */
    juce::String getProductString (const juce::String& key, const juce::String& defaultValue = {});
    bool getProductBool (const juce::String& key, bool defaultValue);
    int getProductInt (const juce::String& key, int defaultValue);
    double getProductDouble (const juce::String& key, double defaultValue);
    juce::String getMakerString (const juce::String& key, const juce::String& defaultValue = {});
    bool getMakerBool (const juce::String& key, bool defaultValue);
    int getMakerInt (const juce::String& key, int defaultValue);
    double getMakerDouble (const juce::String& key, double defaultValue);

    /** Typed writes: replace the attribute or append it and mark the key for the next save; with saveNow
        set, that save follows at once. Booleans are stored as 1 or 0 with the integer setters. */
    void setProductString (const juce::String& key, const juce::String& value, bool saveNow);
    void setProductInt (const juce::String& key, int value, bool saveNow);
    void setProductDouble (const juce::String& key, double value, bool saveNow);
    void setMakerString (const juce::String& key, const juce::String& value, bool saveNow);
    void setMakerInt (const juce::String& key, int value, bool saveNow);
    void setMakerDouble (const juce::String& key, double value, bool saveNow);

    const juce::String productName { juce::String ("Krevo").removeCharacters (" ") };
    const juce::String makerName { juce::String ("Quintelle").removeCharacters (" ") };

private:
    juce::XmlElement& productDocument();
    juce::XmlElement& makerDocument();

    std::unique_ptr<juce::XmlElement> productSettings;
    std::unique_ptr<juce::XmlElement> makerSettings;
    juce::StringArray productChanges, makerChanges;   // keys set since the last load or save, in order
    bool productSorted = true, makerSorted = true;     // the sort flag of the last load

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalSettings)
};
} // namespace orvane
