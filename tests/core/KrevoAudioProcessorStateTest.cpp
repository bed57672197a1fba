#include "core/KrevoAudioProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
juce::MemoryBlock stateOf (KrevoAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

std::unique_ptr<juce::XmlElement> elementOf (KrevoAudioProcessor& processor)
{
    const auto block = stateOf (processor);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

juce::MemoryBlock blockFromXmlText (const juce::String& text)
{
    const auto element = juce::parseXML (text);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*element, block);
    return block;
}

void load (KrevoAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

/** Changes everything the state carries away from its default. */
void changeEverything (KrevoAudioProcessor& processor)
{
    for (int index = 0; index < 32; ++index)
        processor.parameters[static_cast<size_t> (index)]->setValueNotifyingHost (0.013f * static_cast<float> (index) + 0.07f);

    for (int track = 0; track < 5; ++track)
    {
        processor.arpeggiator.randomizeEveryCycle[track] = track % 2 == 0;
        for (int step = 0; step < 32; ++step)
            processor.arpeggiator.steps[track][step] = (step * 7 + track) % 3 == 0;
    }

    processor.sequencerPower = false;
    processor.arpeggiator.numSteps = 12;
    processor.stepperTriplet = true;
    processor.currentRate = 5;
    processor.filterEnabled = false;
    processor.presetName = "/somewhere/Groove.zqp";
    processor.setLockedParameters ({ "Kick Volume", "Snare Pan" });
}

TEST (KrevoAudioProcessorState, AttributesAreWrittenInTheirFixedOrder)
{
    KrevoAudioProcessor processor;
    const auto element = elementOf (processor);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "Krevo_SETTINGS");

    juce::StringArray expected;
    for (const auto* name : { "Kick", "Snare", "HiHat1", "HiHat2", "Cymbal" })
        for (const auto* part : { "Volume", "Pan", "Pitch", "Decay", "Mute" })
            expected.add (juce::String (name) + part);
    expected.addArray ({ "FilterCutoff", "FilterResonance", "Drive", "Reverb", "Compressor", "MasterGain", "Bypass" });
    for (int step = 0; step < 32; ++step)
        for (const auto* name : { "Kick", "Snare", "HiHat1", "HiHat2", "Cymbal" })
            expected.add (juce::String (name) + "Step" + juce::String (step));
    for (const auto* name : { "Kick", "Snare", "HiHat1", "HiHat2", "Cymbal" })
        expected.add (juce::String (name) + "Random");
    expected.addArray ({ "SequencerPower", "SequencerSteps", "StepperTriplet", "CurrentRate", "Filter", "Preset",
                         "ParameterLock" });

    ASSERT_EQ (element->getNumAttributes(), 204);
    for (int i = 0; i < 204; ++i)
        EXPECT_EQ (element->getAttributeName (i), expected[i]) << "attribute " << i;

    EXPECT_EQ (element->getStringAttribute ("MasterGain"), "0.7099999785423279");   // the float, widened
    EXPECT_EQ (element->getStringAttribute ("KickStep0"), "1");
    EXPECT_EQ (processor.createStateXml()->getNumAttributes(), 202);   // presets and the clipboard carry no name or locks
    EXPECT_EQ (element->getStringAttribute ("SnareStep0"), "0");
}

TEST (KrevoAudioProcessorState, SaveLoadSaveIsByteIdentical)
{
    KrevoAudioProcessor source;
    changeEverything (source);
    const auto saved = stateOf (source);

    KrevoAudioProcessor target;
    load (target, saved);
    EXPECT_EQ (stateOf (target), saved);

    EXPECT_EQ (target.arpeggiator.numSteps, 12);
    EXPECT_EQ (target.sequencerSteps.load(), 12);
    EXPECT_EQ (target.currentRate.load(), 5);
    EXPECT_FALSE (target.filterEnabled.load());
    EXPECT_EQ (target.presetName, "/somewhere/Groove.zqp");
    EXPECT_EQ (target.lockedParameters, juce::StringArray ({ "Kick Volume", "Snare Pan" }));
    EXPECT_FLOAT_EQ (target.parameters[31]->getValue(), source.parameters[31]->getValue());
    EXPECT_TRUE (target.patternChanged);
}

struct BadBlock
{
    const char* name;
    std::function<juce::MemoryBlock (const juce::MemoryBlock& good)> make;
};

class KrevoAudioProcessorBadState : public ::testing::TestWithParam<BadBlock> {};

TEST_P (KrevoAudioProcessorBadState, ChangesNothing)
{
    KrevoAudioProcessor processor;
    changeEverything (processor);
    const auto before = stateOf (processor);

    const auto bad = GetParam().make (before);
    processor.setStateInformation (bad.getData(), static_cast<int> (bad.getSize()));
    EXPECT_EQ (stateOf (processor), before);

    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (stateOf (processor), before);
}

INSTANTIATE_TEST_SUITE_P (Blocks, KrevoAudioProcessorBadState, ::testing::Values (
    BadBlock { "Empty", [] (const juce::MemoryBlock&) { return juce::MemoryBlock(); } },
    BadBlock { "WrongMagic", [] (const juce::MemoryBlock& good) { auto b = good; static_cast<char*> (b.getData())[0] ^= 0x55; return b; } },
    BadBlock { "Truncated", [] (const juce::MemoryBlock& good) { return juce::MemoryBlock (good.getData(), 40); } },
    BadBlock { "HeaderOnly", [] (const juce::MemoryBlock& good) { return juce::MemoryBlock (good.getData(), 8); } },
    BadBlock { "NotXml", [] (const juce::MemoryBlock&)
    {
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        out.writeInt (0x21324356);
        out.writeInt (11);
        out.write ("hello world", 11);
        return b;
    } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (KrevoAudioProcessorState, OtherTagKeepsEverythingButPresetAndLocks)
{
    KrevoAudioProcessor processor;
    const auto before = elementOf (processor);

    load (processor, blockFromXmlText ("<Other_SETTINGS KickVolume=\"0.2\" Preset=\"Elsewhere\" ParameterLock=\"Drive\"/>"));

    EXPECT_EQ (processor.parameters[0]->getValue(), 1.0f);
    EXPECT_EQ (processor.presetName, "Elsewhere");
    EXPECT_EQ (processor.lockedParameters, juce::StringArray ({ "Drive" }));
}

TEST (KrevoAudioProcessorState, TagIsComparedWithoutLetterCase)
{
    KrevoAudioProcessor processor;
    load (processor, blockFromXmlText ("<krevo_settings KickVolume=\"0.2\"/>"));
    EXPECT_FLOAT_EQ (processor.parameters[0]->getValue(), 0.2f);
}

TEST (KrevoAudioProcessorState, MissingAndBrokenValuesTakeTheirDefaults)
{
    KrevoAudioProcessor processor;
    changeEverything (processor);
    load (processor, blockFromXmlText ("<Krevo_SETTINGS KickVolume=\"nan\" KickPan=\"inf\" KickPitch=\"-1e999\" "
                                       "KickDecay=\"0.25\" Drive=\"7\"/>"));

    EXPECT_EQ (processor.parameters[0]->getValue(), 1.0f);    // not a number
    EXPECT_EQ (processor.parameters[1]->getValue(), 0.5f);    // infinite
    EXPECT_EQ (processor.parameters[2]->getValue(), 0.5f);
    EXPECT_EQ (processor.parameters[3]->getValue(), 0.25f);
    EXPECT_EQ (processor.parameters[27]->getValue(), 1.0f);   // out of range: limited by the parameter
    EXPECT_EQ (processor.parameters[30]->getValue(), 0.71f);  // absent
    EXPECT_EQ (processor.currentRate.load(), 2);
    EXPECT_TRUE (processor.filterEnabled.load());
    EXPECT_FALSE (processor.sequencerPower.load());
    EXPECT_EQ (processor.arpeggiator.numSteps, 32);
    EXPECT_FALSE (processor.arpeggiator.steps[0][0].load());
    EXPECT_TRUE (processor.presetName.isEmpty());
    EXPECT_TRUE (processor.lockedParameters.isEmpty());
}

TEST (KrevoAudioProcessorState, StepCountFromOutsideIsKeptInRange)
{
    struct Case { const char* text; int steps; };
    for (const auto c : { Case { "0", 1 }, Case { "-4", 1 }, Case { "33", 32 }, Case { "9999999999", 32 },
                          Case { "16", 16 }, Case { "x", 1 } })
    {
        KrevoAudioProcessor processor;
        load (processor, blockFromXmlText (juce::String ("<Krevo_SETTINGS SequencerSteps=\"") + c.text + "\"/>"));
        EXPECT_EQ (processor.arpeggiator.numSteps, c.steps) << c.text;
        EXPECT_EQ (processor.sequencerSteps.load(), c.steps) << c.text;
    }
}

TEST (KrevoAudioProcessorState, LockTextSplitsAtEveryBar)
{
    struct Case { const char* text; juce::StringArray names; };
    for (const auto& c : { Case { "Kick Volume|Snare Pan", { "Kick Volume", "Snare Pan" } },
                           Case { "Kick Volume", { "Kick Volume" } }, Case { "", {} },
                           Case { "Drive||Reverb", { "Drive", "", "Reverb" } } })
    {
        KrevoAudioProcessor processor;
        load (processor, blockFromXmlText (juce::String ("<Krevo_SETTINGS ParameterLock=\"") + c.text + "\"/>"));
        EXPECT_EQ (processor.lockedParameters, c.names) << c.text;
        EXPECT_EQ (processor.lockedParametersText, c.text);
    }
}

TEST (KrevoAudioProcessorState, RespectingLocksKeepsLockedParametersAndBypass)
{
    KrevoAudioProcessor processor;
    processor.setLockedParameters ({ "Kick Volume" });
    const auto element = juce::parseXML ("<Krevo_SETTINGS KickVolume=\"0.2\" KickPan=\"0.2\" Bypass=\"1\"/>");

    processor.applyStateXml (element.get(), true);
    EXPECT_EQ (processor.parameters[0]->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (processor.parameters[1]->getValue(), 0.2f);
    EXPECT_EQ (processor.parameters[31]->getValue(), 0.0f);

    processor.applyStateXml (element.get(), false);
    EXPECT_FLOAT_EQ (processor.parameters[0]->getValue(), 0.2f);
    EXPECT_EQ (processor.parameters[31]->getValue(), 1.0f);
    EXPECT_TRUE (processor.isBypassed());
}

/** Records what the host would see of a state load. */
class GestureCounter final : public juce::AudioProcessorParameter::Listener
{
public:
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends) += 1; }
    int changes = 0, begins = 0, ends = 0;
};

TEST (KrevoAudioProcessorState, EachLoadedValueIsOneGesture)
{
    KrevoAudioProcessor processor;
    GestureCounter counter;
    processor.parameters[5]->addListener (&counter);

    processor.applyStateXml (juce::parseXML ("<Krevo_SETTINGS SnareVolume=\"0.3\"/>").get(), false);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.changes, 1);
    processor.parameters[5]->removeListener (&counter);
}
} // namespace
