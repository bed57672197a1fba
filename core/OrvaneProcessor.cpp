/*
 * Gives fixed answers to the host for a MIDI-driven plugin with one unnamed program. It also
 * checks channel layouts and keeps the bypass flag and the locked-name list together with its text
 * form.
 */
#include "core/OrvaneProcessor.h"

OrvaneProcessor::OrvaneProcessor() = default;

OrvaneProcessor::~OrvaneProcessor() = default;

bool OrvaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Only the first input and first output bus are counted, and a missing bus counts as 0
    // channels, so a layout with no input is refused.
    const auto inputs = layouts.inputBuses.isEmpty() ? 0 : layouts.inputBuses.getReference (0).size();
    const auto outputs = layouts.outputBuses.isEmpty() ? 0 : layouts.outputBuses.getReference (0).size();

    // Stereo in with mono out, (2, 1), is refused.
    return (inputs == 1 && outputs == 1) || (inputs == 1 && outputs == 2) || (inputs == 2 && outputs == 2);
}

const juce::String OrvaneProcessor::getName() const { return "Krevo"; }
bool OrvaneProcessor::acceptsMidi() const { return true; }
bool OrvaneProcessor::producesMidi() const { return false; }
bool OrvaneProcessor::isMidiEffect() const { return false; }
bool OrvaneProcessor::silenceInProducesSilenceOut() const { return false; }
double OrvaneProcessor::getTailLengthSeconds() const { return 0.0; }
int OrvaneProcessor::getNumPrograms() { return 1; }
int OrvaneProcessor::getCurrentProgram() { return 0; }
void OrvaneProcessor::setCurrentProgram (int) {}
const juce::String OrvaneProcessor::getProgramName (int) { return {}; }
void OrvaneProcessor::changeProgramName (int, const juce::String&) {}
bool OrvaneProcessor::hasEditor() const { return true; }

void OrvaneProcessor::setBypass (bool on) noexcept
{
    bypassed.store (on, std::memory_order_relaxed);
}

void OrvaneProcessor::setLockedParameters (const juce::StringArray& names)
{
    lockedParameters = names;
    // Both fields are written together, so the saved text always matches the list it came from.
    lockedParametersText = names.joinIntoString ("|");
}
