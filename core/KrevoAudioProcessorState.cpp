#include "core/KrevoAudioProcessor.h"

#include "core/OrvaneParameter.h"
#include "core/UntrustedXml.h"

#include <algorithm>
#include <cmath>
#include <string_view>

// The host state: the settings element the host keeps with its project, and the snapshot it is read from and
// applied through.

namespace
{
// The framework's binary framing of XML (copyXmlToBinary): this magic number, the length of the text, the UTF-8
// text and one NUL byte. States in saved projects have this form, so it stays.
constexpr std::uint32_t xmlMagicNumber = 0x21324356;
constexpr size_t framingHeaderBytes = 8;
constexpr int defaultRate = 2;

/** The state element inside a framed block, or nullptr when the block is not exactly one complete state. */
std::unique_ptr<juce::XmlElement> stateElementOf (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes < framingHeaderBytes + 1)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != xmlMagicNumber)
        return nullptr;

    // a length that is not exactly the text before the final NUL means a cut, padded or foreign block
    const auto textBytes = static_cast<size_t> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (textBytes != numBytes - framingHeaderBytes - 1 || bytes[numBytes - 1] != 0)
        return nullptr;

    auto element = krevo::UntrustedXml::parse (bytes + framingHeaderBytes, textBytes);
    if (element == nullptr || ! element->getTagName().equalsIgnoreCase (KrevoAudioProcessor::stateTag))
        return nullptr;

    return element;
}

/** A lock list split at every bar, empty names included, as the framework's tokenizer splits it; an empty name is
    the shared empty string, so a list of nothing but bars costs no allocation per bar. */
juce::StringArray lockNamesOf (const juce::String& text)
{
    juce::StringArray names;
    if (text.isEmpty())
        return names;

    const std::string_view bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());

    for (size_t start = 0;;)
    {
        const auto bar = bytes.find ('|', start);
        const auto end = bar == std::string_view::npos ? bytes.size() : bar;
        names.add (end > start ? juce::String::fromUTF8 (bytes.data() + start, static_cast<int> (end - start))
                               : juce::String());

        if (bar == std::string_view::npos)
            return names;

        start = bar + 1;
    }
}
} // namespace

juce::String KrevoAudioProcessor::stepAttribute (int track, int step)
{
    return juce::String (krevo::kitTracks[static_cast<size_t> (track)].stateKeyPrefix) + "Step" + juce::String (step);
}

namespace
{
/** Everything the state element carries, taken in one go: the callback lock is held only while a snapshot is
    taken or applied, never while XML text is built or searched. */
struct StateSnapshot
{
    std::array<float, krevo::numParameters> values {};
    std::array<std::array<bool, KrevoAudioProcessor::numSteps>, KrevoAudioProcessor::numTracks> steps {};
    std::array<bool, KrevoAudioProcessor::numTracks> randomize {};
    bool sequencerPower = false;
    int numSteps = KrevoAudioProcessor::numSteps;
    bool stepperTriplet = false;
    int currentRate = 2;
    bool filterEnabled = true;
};
} // namespace

std::unique_ptr<juce::XmlElement> KrevoAudioProcessor::createStateXml()
{
    StateSnapshot snapshot;
    juce::StringArray names;
    juce::Array<OrvaneParameter*> saved;

    for (auto* parameter : getParameters())
    {
        if (auto* ours = dynamic_cast<OrvaneParameter*> (parameter))
        {
            saved.add (ours);
            names.add (ours->getName (50).removeCharacters (" "));
        }
    }

    {
        const juce::ScopedLock lock (getCallbackLock());

        for (int i = 0; i < saved.size(); ++i)
            snapshot.values[static_cast<size_t> (i)] = saved.getUnchecked (i)->getValue();

        for (int track = 0; track < numTracks; ++track)
        {
            for (int step = 0; step < numSteps; ++step)
                snapshot.steps[static_cast<size_t> (track)][static_cast<size_t> (step)] = arpeggiator.steps[track][step];

            snapshot.randomize[static_cast<size_t> (track)] = arpeggiator.randomizeEveryCycle[track];
        }

        snapshot.sequencerPower = sequencerPower;
        snapshot.numSteps = arpeggiator.numSteps;
        snapshot.stepperTriplet = stepperTriplet;
        snapshot.currentRate = currentRate;
        snapshot.filterEnabled = filterEnabled;
    }

    auto element = std::make_unique<juce::XmlElement> (stateTag);

    for (int i = 0; i < names.size(); ++i)
        element->setAttribute (names[i], static_cast<double> (snapshot.values[static_cast<size_t> (i)]));

    for (int step = 0; step < numSteps; ++step)
        for (int track = 0; track < numTracks; ++track)
            element->setAttribute (stepAttribute (track, step),
                                   snapshot.steps[static_cast<size_t> (track)][static_cast<size_t> (step)] ? 1 : 0);

    for (int track = 0; track < numTracks; ++track)
        element->setAttribute (juce::String (krevo::kitTracks[static_cast<size_t> (track)].stateKeyPrefix) + "Random",
                               snapshot.randomize[static_cast<size_t> (track)] ? 1 : 0);

    element->setAttribute ("SequencerPower", snapshot.sequencerPower ? 1 : 0);
    element->setAttribute ("SequencerSteps", snapshot.numSteps);
    element->setAttribute ("StepperTriplet", snapshot.stepperTriplet ? 1 : 0);
    element->setAttribute ("CurrentRate", snapshot.currentRate);
    element->setAttribute ("Filter", snapshot.filterEnabled ? 1 : 0);
    return element;
}

int KrevoAudioProcessor::rateFrom (const juce::XmlElement& element)
{
    // the clock indexes its step lengths by the rate
    const auto rate = krevo::UntrustedXml::intAttribute (element, "CurrentRate", defaultRate);
    return rate >= 0 && rate < numRates ? rate : defaultRate;
}

bool KrevoAudioProcessor::applyStateXml (const juce::XmlElement* element, bool respectLocks)
{
    if (element == nullptr || ! element->getTagName().equalsIgnoreCase (stateTag))
        return false;

    // every attribute is read before the lock is taken
    const auto& list = getParameters();
    StateSnapshot snapshot;
    std::array<bool, krevo::numParameters> skip {};

    for (int i = 0; i < list.size() && i < krevo::numParameters; ++i)
    {
        auto* parameter = list[i];
        if (parameter == nullptr)
        {
            skip[static_cast<size_t> (i)] = true;
            continue;
        }

        const auto name = parameter->getName (50);
        const auto key = name.removeCharacters (" ");
        skip[static_cast<size_t> (i)] = respectLocks && (key == "Bypass" || lockedParameters.contains (name));

        const auto fallback = parameter->getDefaultValue();
        const auto v = static_cast<float> (element->getDoubleAttribute (key, static_cast<double> (fallback)));

        // a damaged or hostile state must not put NaN or inf into a parameter
        snapshot.values[static_cast<size_t> (i)] = std::isfinite (v) ? v : fallback;
    }

    for (int track = 0; track < numTracks; ++track)
    {
        for (int step = 0; step < numSteps; ++step)
            snapshot.steps[static_cast<size_t> (track)][static_cast<size_t> (step)] =
                element->getBoolAttribute (stepAttribute (track, step), false);

        snapshot.randomize[static_cast<size_t> (track)] =
            element->getBoolAttribute (juce::String (krevo::kitTracks[static_cast<size_t> (track)].stateKeyPrefix) + "Random", false);
    }

    snapshot.sequencerPower = element->getBoolAttribute ("SequencerPower", false);
    // the clock divides by the count and the pattern has 32 columns: a count from outside is kept to 1..32
    snapshot.numSteps = juce::jlimit (1, numSteps, krevo::UntrustedXml::intAttribute (*element, "SequencerSteps",
                                                                                       numSteps));
    snapshot.stepperTriplet = element->getBoolAttribute ("StepperTriplet", false);
    snapshot.currentRate = rateFrom (*element);
    snapshot.filterEnabled = element->getBoolAttribute ("Filter", true);

    // The values change under the lock, so a block never renders half a state; the host and the editor hear of
    // them afterwards, each change once, so nothing calls out while the audio thread waits.
    std::array<bool, krevo::numParameters> changed {};

    {
        const juce::ScopedLock lock (getCallbackLock());

        for (int i = 0; i < list.size() && i < krevo::numParameters; ++i)
        {
            if (skip[static_cast<size_t> (i)])
                continue;

            auto* parameter = list[i];
            const auto before = parameter->getValue();
            parameter->setValue (snapshot.values[static_cast<size_t> (i)]);
            changed[static_cast<size_t> (i)] = parameter->getValue() != before;
        }

        for (int track = 0; track < numTracks; ++track)
        {
            for (int step = 0; step < numSteps; ++step)
                arpeggiator.steps[track][step] = snapshot.steps[static_cast<size_t> (track)][static_cast<size_t> (step)];

            arpeggiator.randomizeEveryCycle[track] = snapshot.randomize[static_cast<size_t> (track)];
        }

        sequencerPower = snapshot.sequencerPower;
        sequencerSteps = snapshot.numSteps;
        arpeggiator.numSteps = snapshot.numSteps;
        stepperTriplet = snapshot.stepperTriplet;
        currentRate = snapshot.currentRate;
        filterEnabled = snapshot.filterEnabled;
    }

    // Hosts take gestures and value reports as the user's touch (some record them as automation): a load asks
    // them to read every value again instead, once, and only when a value changed.
    if (std::find (changed.begin(), changed.end(), true) != changed.end())
        updateHostDisplay (ChangeDetails().withProgramChanged (true));

    patternChanged = true;
    sendChangeMessage();
    return true;
}

void KrevoAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto element = createStateXml();
    element->setAttribute ("Preset", presetName);
    element->setAttribute ("ParameterLock", lockedParametersText);
    copyXmlToBinary (*element, destination);
}

void KrevoAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes > 0)
        (void) loadStateChecked (data, static_cast<size_t> (sizeInBytes));
}

bool KrevoAudioProcessor::loadStateChecked (const void* data, size_t numBytes)
{
    const auto element = stateElementOf (data, numBytes);

    if (! applyStateXml (element.get(), false))
        return false;

    // text from outside that the next save writes back
    presetName = krevo::UntrustedXml::storableText (element->getStringAttribute ("Preset"));
    setLockedParameters (
        lockNamesOf (krevo::UntrustedXml::storableText (element->getStringAttribute ("ParameterLock"))));
    return true;
}
