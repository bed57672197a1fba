/*
 * Implements the test synth, whose audio encodes what the host told it, and its editor.
 * processBlock reads the play head once per block and then walks the MIDI buffer, rendering the
 * span up to each message's sample before applying it, so note changes take effect on their exact
 * frame. renderSpan writes the held note's level and key and marks quarter-note crossings. State
 * is an XML element with Level, Click and Note attributes, and loading wraps each restored value
 * in a change gesture. A 10 ms timer toggles Pulse while Heartbeat is on, and the editor toggles
 * Click on presses in its left half.
 */
#include "tests/plugin/TestSynthProcessor.h"

#include <cmath>

namespace krevo::test
{
TestSynthProcessor::TestSynthProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    addParameter (level = new juce::AudioParameterFloat (juce::ParameterID { "0", 1 }, "Level", 0.0f, 1.0f, 0.5f));
    addParameter (click = new juce::AudioParameterFloat (juce::ParameterID { "1", 1 }, "Click", 0.0f, 1.0f, 0.0f));
    addParameter (heartbeat = new juce::AudioParameterFloat (juce::ParameterID { "2", 1 }, "Heartbeat", 0.0f, 1.0f, 0.0f));
    addParameter (pulse = new juce::AudioParameterFloat (juce::ParameterID { "3", 1 }, "Pulse", 0.0f, 1.0f, 0.0f));
    // timerCallback runs every 10 ms from now until the destructor stops it.
    startTimer (10);
}

TestSynthProcessor::~TestSynthProcessor()
{
    stopTimer();
    // A shared clock stamps each deletion: an editor stamped 1 and a processor stamped 2 show that
    // the editor went first.
    lastProcessorDeletion = ++teardownClock;
}

bool TestSynthProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannels() == 0 && layouts.getMainOutputChannels() == 2;
}

void TestSynthProcessor::prepareToPlay (double sampleRate, int)
{
    rate = sampleRate;
    // Resetting the held key keeps a note from an earlier session from sounding after a new
    // prepare.
    heldKey = -1;
}

void TestSynthProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    double ppq = 0.0, quartersPerSample = 0.0;
    auto playing = false;

    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
        {
            playing = position->getIsPlaying();
            ppq = position->getPpqPosition().orFallback (0.0);
            // Quarters advance by bpm / 60 / rate per sample; 120 bpm at 48000 Hz gives 1 / 24000.
            quartersPerSample = position->getBpm().orFallback (120.0) / 60.0 / rate;
        }

    // A zero step turns off clicking in renderSpan and freezes the position.
    if (! playing)
        quartersPerSample = 0.0;

    auto start = 0;
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        // Clamping keeps a timestamp outside the block from indexing past the buffer.
        const auto at = juce::jlimit (0, buffer.getNumSamples(), metadata.samplePosition);
        // The span's start position is the block's position plus start steps, so positions stay
        // continuous across spans.
        renderSpan (buffer, start, at, ppq + start * quartersPerSample, quartersPerSample);
        start = at;

        if (message.isNoteOn())
            heldKey = message.getNoteNumber();
        else if ((message.isNoteOff() && message.getNoteNumber() == heldKey) || message.isAllNotesOff())
            heldKey = -1;
    }

    renderSpan (buffer, start, buffer.getNumSamples(), ppq + start * quartersPerSample, quartersPerSample);
}

void TestSynthProcessor::renderSpan (juce::AudioBuffer<float>& buffer, int start, int end, double ppqAtStart,
                                     double quartersPerSample) noexcept
{
    // Level is read once per span, so a parameter change shows only from the next span boundary,
    // which a host makes by splitting blocks at parameter events.
    const auto left = heldKey >= 0 ? level->get() : 0.0f;
    const auto right = heldKey >= 0 ? static_cast<float> (heldKey) / 128.0f : 0.0f;
    auto* l = buffer.getWritePointer (0);
    auto* r = buffer.getWritePointer (1);
    const auto clicking = click->get() >= 0.5f && quartersPerSample > 0.0;

    for (int i = start; i < end; ++i)
    {
        l[i] = left;
        r[i] = right;

        if (clicking)
        {
            // A quarter note starts within this sample when the position crosses (or sits on) a whole number.
            const auto here = ppqAtStart + (i - start) * quartersPerSample;
            const auto next = here + quartersPerSample;
            // The epsilon counts a position a hair above a whole number as sitting on it. With a
            // step of 1 / 24000 and here = 1.0, ceil gives 1, which is below next, so this sample
            // clicks; the next sample, at 1 + 1/24000, gives ceil 2 and does not.
            if (std::ceil (here - 1.0e-9) < next - 1.0e-9)
                l[i] = 1.0f;
        }
    }
}

void TestSynthProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::XmlElement xml ("TEST_SYNTH");
    xml.setAttribute ("Level", static_cast<double> (level->get()));
    xml.setAttribute ("Click", static_cast<double> (click->get()));
    xml.setAttribute ("Note", stateNote);
    // Note is written as well, so a state saved after loading one matches it byte for byte.
    copyXmlToBinary (xml, destination);
}

void TestSynthProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    // Unparsable or foreign data returns before any parameter is touched.
    if (xml == nullptr || ! xml->hasTagName ("TEST_SYNTH"))
        return;

    // Only Level and Click are restored; Heartbeat and Pulse are not part of the state.
    for (auto* parameter : { level, click })
    {
        parameter->beginChangeGesture();
        // Each attribute is found by the parameter's name. A missing one falls back to the
        // default, mapped from 0..1 into the range; with 0..1 ranges plain and normalised values
        // are equal.
        parameter->setValueNotifyingHost (static_cast<float> (xml->getDoubleAttribute (parameter->getName (32), parameter->getNormalisableRange().convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (parameter)->getDefaultValue()))));
        parameter->endChangeGesture();
    }

    stateNote = xml->getStringAttribute ("Note");
}

void TestSynthProcessor::timerCallback()
{
    if (heartbeat->get() < 0.5f)
        return;

    pulse->beginChangeGesture();
    // Each tick flips Pulse between 0 and 1, so the host sees a stream of the plug-in's own
    // changes.
    pulse->setValueNotifyingHost (pulse->get() < 0.5f ? 1.0f : 0.0f);
    pulse->endChangeGesture();
}

juce::AudioProcessorEditor* TestSynthProcessor::createEditor()
{
    return new TestSynthEditor (*this);
}

//======================================================================================================================
TestSynthEditor::TestSynthEditor (TestSynthProcessor& processor)
    : juce::AudioProcessorEditor (processor), synth (processor)
{
    setResizable (true, true);
    setResizeLimits (228, 168, 912, 672);
    // 912 / 672 is the 19:14 ratio the limits share.
    getConstrainer()->setFixedAspectRatio (912.0 / 672.0);
    setSize (defaultWidth, defaultHeight);
    setOpaque (true);
}

TestSynthEditor::~TestSynthEditor()
{
    TestSynthProcessor::lastEditorDeletion = ++TestSynthProcessor::teardownClock;

    // processor is the base class's reference to the same object as synth.
    if (processor.getActiveEditor() == this)
        ++synth.editorsDeletedWhileActive;
}

void TestSynthEditor::paint (juce::Graphics& g)
{
    // the left half shows "Click", the right half is a fixed colour a screenshot can find
    g.fillAll (juce::Colour (0xff204080));
    // Off paints 0xff303030 and on paints 0xffe0c020, the colours the GUI tests look for at (100,
    // 100).
    g.setColour (synth.clickParameter().get() > 0.5f ? juce::Colour (0xffe0c020) : juce::Colour (0xff303030));
    g.fillRect (getLocalBounds().removeFromLeft (getWidth() / 2));
}

void TestSynthEditor::mouseDown (const juce::MouseEvent& event)
{
    // Presses in the right half leave Click alone.
    if (event.x >= getWidth() / 2)
        return;

    auto& parameter = synth.clickParameter();
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.get() > 0.5f ? 0.0f : 1.0f);
    parameter.endChangeGesture();
    // Repainting shows the new Click colour without waiting for another redraw.
    repaint();
}
} // namespace krevo::test

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plug-in wrappers call this to create the processor and take ownership of it.
    return new krevo::test::TestSynthProcessor();
}
