#include "core/KrevoAudioProcessor.h"

#include "core/GlobalSettings.h"
#include "core/UntrustedXml.h"

// Presets, the clipboard and pattern files. All of it runs on the message thread.

namespace
{
constexpr int markerCheckBytes = 4096;

constexpr const char* presetSaveFailedMessage =
    "The preset could not be saved. Check that the folder exists and that you may write to it.";

// Each byte as lower-case hex without a leading zero; bytes from 0x80 up as the eight digits of the byte
// taken as a signed value widened to 32 bits, the form the marker was taken in.
juce::String hexTextOf (const char* bytes, int numBytes)
{
    juce::String text;
    text.preallocateBytes (static_cast<size_t> (numBytes) * 2);

    for (int i = 0; i < numBytes; ++i)
    {
        const auto widened = static_cast<std::int32_t> (static_cast<signed char> (bytes[i]));
        text << juce::String::toHexString (static_cast<int> (static_cast<std::uint32_t> (widened)));
    }

    return text;
}

// A preset counts as one when the hexadecimal text of its first bytes holds the hexadecimal text of "<" and the
// state tag, the start of every state element this processor writes. Saving and loading use the same test, so
// every preset a save reports as written also loads.
bool holdsPresetMarker (const juce::String& text)
{
    const auto marker = juce::String ("<") + KrevoAudioProcessor::stateTag;
    const auto head = juce::jmin (markerCheckBytes, static_cast<int> (text.getNumBytesAsUTF8()));

    return hexTextOf (text.toRawUTF8(), head).contains (hexTextOf (marker.toRawUTF8(), marker.length()));
}

juce::String xmlTagFor (const juce::AudioProcessor& processor, const char* suffix)
{
    return processor.getName().removeCharacters (" ") + suffix;
}
} // namespace

//======================================================================================================================
// Presets

void KrevoAudioProcessor::loadInitPreset()
{
    const juce::File initPreset (globalSettings.getPresetsFolder().getFullPathName() + "/"
                                 + orvane::GlobalSettings::initPresetFileName);

    if (initPreset.existsAsFile() && loadPreset (initPreset.getFullPathName()).wasOk())
        return;

    // No usable Init preset: the defaults, set without gestures as nothing was recorded yet.
    for (auto* parameter : getParameters())
        if (parameter != nullptr)
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

juce::Result KrevoAudioProcessor::savePreset (const juce::File& file)
{
    const auto element = createStateXml();

    if (element == nullptr || file == juce::File())
        return juce::Result::fail (presetSaveFailedMessage);

    // writeTo renames a temporary file into place: a link there is replaced, its target never written
    file.getParentDirectory().createDirectory();

    // A failed write is a failure even when an older preset of that name still passes the check.
    juce::String written;
    if (! element->writeTo (file) || krevo::UntrustedXml::readTextFile (file, written).failed()
        || ! holdsPresetMarker (written))
        return juce::Result::fail (presetSaveFailedMessage);

    return juce::Result::ok();
}

juce::Result KrevoAudioProcessor::loadPreset (const juce::String& fullPath)
{
    if (! juce::File::isAbsolutePath (fullPath))
        return juce::Result::fail ("No preset file was given.");

    const juce::File file (fullPath);
    const auto quotedName = "\"" + file.getFileName() + "\"";

    // read without blocking and only from a regular file: a FIFO or a device named like a preset is no preset
    juce::String text;
    if (const auto read = krevo::UntrustedXml::readTextFile (file, text); read.failed())
        return juce::Result::fail (quotedName + " could not be read. " + read.getErrorMessage());

    if (! holdsPresetMarker (text))
        return juce::Result::fail (quotedName + " is not a Krevo preset.");

    juce::String error;
    const auto element = krevo::UntrustedXml::parse (text, &error);

    if (element == nullptr)
        return juce::Result::fail (quotedName + " could not be read. " + error);

    // applyStateXml tests the tag itself, so a preset reported as loaded was applied.
    if (! applyStateXml (element.get(), true))
        return juce::Result::fail (quotedName + " is not a Krevo preset.");

    // Only a preset that was applied becomes the current one, so the host project never names a preset
    // whose values it does not hold.
    presetName = fullPath;
    return juce::Result::ok();
}

std::optional<juce::File> KrevoAudioProcessor::getCurrentPresetFile()
{
    if (! juce::File::isAbsolutePath (presetName))
        return std::nullopt;

    const juce::File file (presetName);

    // Patterns live below the presets folder too, but are not presets.
    if (! globalSettings.isInsidePresetsFolder (file) || file.isAChildOf (globalSettings.getPatternsFolder())
        || ! file.existsAsFile())
        return std::nullopt;

    return file;
}

//======================================================================================================================
// Clipboard

void KrevoAudioProcessor::copyStateToClipboard()
{
    if (const auto element = createStateXml())
        clipboard.copyText (element->toString());
}

bool KrevoAudioProcessor::pasteStateFromClipboard()
{
    // the clipboard holds whatever another program put there
    const auto bytes = clipboard.readBytes (static_cast<size_t> (krevo::UntrustedXml::maxBytes));
    const auto element = krevo::UntrustedXml::parse (bytes.getData(), bytes.getSize());
    return applyStateXml (element.get(), false);
}

//======================================================================================================================
// Pattern files

juce::Result KrevoAudioProcessor::savePattern (const juce::File& file)
{
    // The name in the path is typed by the user: only a plain file directly in the pattern folder is written.
    if (! globalSettings.isPatternFile (file))
        return juce::Result::fail ("This pattern name cannot be used. A name may not be empty, start with a dot "
                                   "or hold / \\ : * ? \" < > | or control characters, and must fit a file name.");

    juce::XmlElement element (xmlTagFor (*this, "_PATTERN"));

    // Step-major, tracks in voice order: the order the attributes are written in is part of the format.
    for (int step = 0; step < numSteps; ++step)
        for (int track = 0; track < numTracks; ++track)
            element.setAttribute (stepAttribute (track, step), arpeggiator.steps[track][step].load() ? 1 : 0);

    element.setAttribute ("SequencerSteps", static_cast<int> (arpeggiator.numSteps));
    element.setAttribute ("StepperTriplet", stepperTriplet.load() ? 1 : 0);
    element.setAttribute ("CurrentRate", currentRate.load());

    // The first save makes the pattern folder; the file itself comes from writeTo's temporary file.
    file.getParentDirectory().createDirectory();

    // Checked again after writing: a failed write, or a name that did not end up as a plain file in the
    // pattern folder, is reported.
    if (! element.writeTo (file) || ! file.existsAsFile() || file.isSymbolicLink()
        || ! globalSettings.isPatternFile (file))
        return juce::Result::fail ("The pattern could not be saved to " + file.getFullPathName() + ".");

    return juce::Result::ok();
}

juce::Result KrevoAudioProcessor::loadPattern (const juce::String& fullPath)
{
    if (! juce::File::isAbsolutePath (fullPath))
        return juce::Result::fail ("The pattern file could not be read.");

    juce::String error;
    const auto element = krevo::UntrustedXml::parseFile (juce::File (fullPath), &error);

    if (element == nullptr)
        return juce::Result::fail ("The pattern file could not be read. " + error);

    // Any root element is read, so a state element or a preset also gives its pattern.
    for (int track = 0; track < numTracks; ++track)
        for (int step = 0; step < numSteps; ++step)
            arpeggiator.steps[track][step] = element->getBoolAttribute (stepAttribute (track, step), false);

    // The clock divides by the count and the step bar lights buttons by it: a file without a count of at
    // least 1 keeps the live one, and a count above 32 becomes 32.
    const auto storedCount = krevo::UntrustedXml::intAttribute (*element, "SequencerSteps", 0);
    sequencerSteps = storedCount >= 1 ? juce::jmin (storedCount, static_cast<int> (numSteps))
                                      : static_cast<int> (arpeggiator.numSteps);
    stepperTriplet = element->getBoolAttribute ("StepperTriplet", false);
    currentRate = rateFrom (*element);

    return juce::Result::ok();
}
