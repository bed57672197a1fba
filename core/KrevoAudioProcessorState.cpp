#include "core/KrevoAudioProcessor.h"

#include "core/OrvaneParameter.h"

#include <cmath>

// The host state: the settings element the host keeps with its project, and the snapshot it is read from and
// applied through.

juce::String KrevoAudioProcessor::stepAttribute (int track, int step)
{
    return juce::String (trackNames[static_cast<size_t> (track)]) + "Step" + juce::String (step);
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
        element->setAttribute (juce::String (trackNames[static_cast<size_t> (track)]) + "Random",
                               snapshot.randomize[static_cast<size_t> (track)] ? 1 : 0);

    element->setAttribute ("SequencerPower", snapshot.sequencerPower ? 1 : 0);
    element->setAttribute ("SequencerSteps", snapshot.numSteps);
    element->setAttribute ("StepperTriplet", snapshot.stepperTriplet ? 1 : 0);
    element->setAttribute ("CurrentRate", snapshot.currentRate);
    element->setAttribute ("Filter", snapshot.filterEnabled ? 1 : 0);
    return element;
}

void KrevoAudioProcessor::applyStateXml (const juce::XmlElement* element, bool respectLocks)
{
    if (element == nullptr || ! element->getTagName().equalsIgnoreCase (stateTag))
        return;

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
            element->getBoolAttribute (juce::String (trackNames[static_cast<size_t> (track)]) + "Random", false);
    }

    snapshot.sequencerPower = element->getBoolAttribute ("SequencerPower", false);
    // the clock divides by the count and the pattern has 32 columns: a count from outside is kept to 1..32
    snapshot.numSteps = juce::jlimit (1, numSteps, element->getIntAttribute ("SequencerSteps", numSteps));
    snapshot.stepperTriplet = element->getBoolAttribute ("StepperTriplet", false);
    snapshot.currentRate = element->getIntAttribute ("CurrentRate", 2);
    snapshot.filterEnabled = element->getBoolAttribute ("Filter", true);

    {
        const juce::ScopedLock lock (getCallbackLock());

        for (int i = 0; i < list.size() && i < krevo::numParameters; ++i)
        {
            if (skip[static_cast<size_t> (i)])
                continue;

            auto* parameter = list[i];
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (snapshot.values[static_cast<size_t> (i)]);
            parameter->endChangeGesture();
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

    patternChanged = true;
    sendChangeMessage();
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
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto element = getXmlFromBinary (data, sizeInBytes);
    if (element == nullptr)
        return;

    applyStateXml (element.get(), false);

    presetName = element->getStringAttribute ("Preset");

    setLockedParameters (juce::StringArray::fromTokens (element->getStringAttribute ("ParameterLock"), "|", {}));
}
