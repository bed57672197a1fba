/*
 * Exercises the processor's state block from saving to loading. getStateInformation writes framed
 * XML, with an 8-byte header and one trailing byte around the text, which textOf strips.
 * setStateInformation and loadStateChecked read it back, and applyStateXml applies a parsed
 * element with or without honouring locks. changeEverything moves every saved value off its
 * default, so a load that fails to restore something, or a refused load that changes something,
 * shows up in a byte or text comparison. The damaged-block suite and the random-noise test both
 * require that a refused block leaves the saved state exactly as it was.
 */
#include "core/KrevoAudioProcessor.h"
#include "tests/support/FramedState.h"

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

// JUCE's getXmlFromBinary returns null unless the block is in the framing that copyXmlToBinary
// writes, so a non-null result shows the processor uses that format.
std::unique_ptr<juce::XmlElement> elementOf (KrevoAudioProcessor& processor)
{
    const auto block = stateOf (processor);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

// Wraps the text in JUCE's binary XML framing. The text must parse, because the element is
// dereferenced without a check.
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
    // The 32 parameters get distinct values from 0.07 at index 0 to 0.473 at index 31, away from 0
    // and 1 and from their defaults.
    for (int index = 0; index < 32; ++index)
        processor.parameters[static_cast<size_t> (index)]->setValueNotifyingHost (0.013f * static_cast<float> (index) + 0.07f);

    for (int track = 0; track < 5; ++track)
    {
        processor.arpeggiator.randomizeEveryCycle[track] = track % 2 == 0;
        for (int step = 0; step < 32; ++step)
            processor.arpeggiator.steps[track][step] = (step * 7 + track) % 3 == 0;
    }

    // Each of these differs from the value a fresh processor holds. For example, the rate becomes
    // 5 instead of 2 and the step count 12 instead of 32.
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

    // The expected order is 25 per-track attributes (5 tracks times 5), 7 global ones, 160 steps
    // ordered step by step across tracks, 5 random flags and 7 sequencer and name entries, giving
    // 204 in total.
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
    // The default pattern has the kick on step 0 and the snare off, as checked on the line after
    // the count.
    EXPECT_EQ (element->getStringAttribute ("KickStep0"), "1");
    EXPECT_EQ (processor.createStateXml()->getNumAttributes(), 202);   // presets and the clipboard carry no name or locks
    EXPECT_EQ (element->getStringAttribute ("SnareStep0"), "0");
}

// Saving, loading into a fresh processor and saving again must give an identical block, so every
// attribute written by changeEverything has to be restored exactly.
TEST (KrevoAudioProcessorState, SaveLoadSaveIsByteIdentical)
{
    KrevoAudioProcessor source;
    changeEverything (source);
    const auto saved = stateOf (source);

    KrevoAudioProcessor target;
    load (target, saved);
    EXPECT_EQ (stateOf (target), saved);

    EXPECT_EQ (target.arpeggiator.numSteps, 12);
    // sequencerSteps must follow arpeggiator.numSteps after a load.
    EXPECT_EQ (target.sequencerSteps.load(), 12);
    EXPECT_EQ (target.currentRate.load(), 5);
    EXPECT_FALSE (target.filterEnabled.load());
    EXPECT_EQ (target.presetName, "/somewhere/Groove.zqp");
    EXPECT_EQ (target.lockedParameters, juce::StringArray ({ "Kick Volume", "Snare Pan" }));
    EXPECT_FLOAT_EQ (target.parameters[31]->getValue(), source.parameters[31]->getValue());
    // A load marks the pattern as changed.
    EXPECT_TRUE (target.patternChanged);
}

// Wraps text in a valid frame whose stored length is off by lengthError. This lets tests build
// blocks that are correctly framed but carry a wrong length.
juce::MemoryBlock framed (const juce::String& text, int lengthError = 0)
{
    return krevo::test::framedState (text.toStdString(), lengthError);
}

juce::String textOf (const juce::MemoryBlock& block)
{
    // Skips the 8-byte header and drops the final byte. For example, a 100-byte block yields the
    // 91 bytes from offset 8. Blocks of 9 bytes or fewer give an empty string.
    return block.getSize() > 9 ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                                        static_cast<int> (block.getSize()) - 9)
                               : juce::String();
}

juce::MemoryBlock withRate (const juce::MemoryBlock& good, const juce::String& rate)
{
    const auto text = textOf (good);
    // 13 is the length of CurrentRate=". The value between the quotes is swapped for the given
    // text and the result is re-framed with a correct length.
    const auto start = text.indexOf ("CurrentRate=\"") + 13;
    return framed (text.replaceSection (start, text.indexOfChar (start, '"') - start, rate));
}

juce::MemoryBlock cut (const juce::MemoryBlock& good, double fraction)
{
    // Keeps the first fraction of the bytes, truncated toward zero. For example, 0.1 of a
    // 5000-byte block keeps 500.
    return juce::MemoryBlock (good.getData(), static_cast<size_t> (fraction * static_cast<double> (good.getSize())));
}

// One damaged variant of a good block, paired with whether the processor must accept it.
struct DamagedState
{
    const char* name;
    std::function<juce::MemoryBlock (const juce::MemoryBlock& good)> make;
    bool loads;
    const char* rateAfter;   // the rate the next save holds when the state loads
};

class KrevoAudioProcessorDamagedState : public ::testing::TestWithParam<DamagedState> {};

TEST_P (KrevoAudioProcessorDamagedState, LoadsOnlyWhenCompleteAndOtherwiseChangesNothing)
{
    KrevoAudioProcessor processor;
    changeEverything (processor);
    const auto before = stateOf (processor);

    const auto damaged = GetParam().make (before);
    // loadStateChecked reports acceptance; it must match the case exactly.
    EXPECT_EQ (processor.loadStateChecked (damaged.getData(), damaged.getSize()), GetParam().loads);

    // An accepted block must leave the state equal to the original apart from CurrentRate. Since
    // changeEverything set everything else, any other difference would show up in the text
    // comparison.
    const auto expected = GetParam().loads ? withRate (before, GetParam().rateAfter) : before;
    EXPECT_EQ (textOf (stateOf (processor)), textOf (expected));

    // Null data with a non-zero size must be refused by loadStateChecked, and setStateInformation
    // must leave the state unchanged.
    EXPECT_FALSE (processor.loadStateChecked (nullptr, 100));
    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (textOf (stateOf (processor)), textOf (expected));
}

// The cases are: blocks too short to hold a frame; a flipped first byte; stored lengths off by one
// either way or negative; blocks cut at 10%, 50% and 99%; framed text that isn't XML; and a
// foreign root tag carrying plausible attributes. Rates of -7, one that overflows an int, and 6
// still load but save back as 2. The intact block keeps the 5 that changeEverything set.
INSTANTIATE_TEST_SUITE_P (Blocks, KrevoAudioProcessorDamagedState, ::testing::Values (
    DamagedState { "Empty", [] (const juce::MemoryBlock&) { return juce::MemoryBlock(); }, false, "" },
    DamagedState { "ThreeBytes", [] (const juce::MemoryBlock& good) { return juce::MemoryBlock (good.getData(), 3); }, false, "" },
    DamagedState { "WrongMagic", [] (const juce::MemoryBlock& good) { auto b = good; static_cast<char*> (b.getData())[0] ^= 0x55; return b; }, false, "" },
    DamagedState { "Truncated", [] (const juce::MemoryBlock& good) { return juce::MemoryBlock (good.getData(), 40); }, false, "" },
    DamagedState { "HeaderOnly", [] (const juce::MemoryBlock& good) { return juce::MemoryBlock (good.getData(), 8); }, false, "" },
    DamagedState { "LengthLonger", [] (const juce::MemoryBlock& good) { return framed (textOf (good), 1); }, false, "" },
    DamagedState { "LengthShorter", [] (const juce::MemoryBlock& good) { return framed (textOf (good), -1); }, false, "" },
    DamagedState { "LengthNegative", [] (const juce::MemoryBlock& good) { return framed (textOf (good), -100000); }, false, "" },
    DamagedState { "CutAt10Percent", [] (const juce::MemoryBlock& good) { return cut (good, 0.1); }, false, "" },
    DamagedState { "CutAt50Percent", [] (const juce::MemoryBlock& good) { return cut (good, 0.5); }, false, "" },
    DamagedState { "CutAt99Percent", [] (const juce::MemoryBlock& good) { return cut (good, 0.99); }, false, "" },
    DamagedState { "NotXml", [] (const juce::MemoryBlock&) { return framed ("hello world"); }, false, "" },
    DamagedState { "AnotherRoot", [] (const juce::MemoryBlock&) { return framed (R"(<Other_SETTINGS KickVolume="0.2" Preset="Elsewhere" ParameterLock="Drive"/>)"); }, false, "" },
    DamagedState { "RateMinus7", [] (const juce::MemoryBlock& good) { return withRate (good, "-7"); }, true, "2" },
    DamagedState { "RateBeyondInt", [] (const juce::MemoryBlock& good) { return withRate (good, "99999999999"); }, true, "2" },
    DamagedState { "RateSix", [] (const juce::MemoryBlock& good) { return withRate (good, "6"); }, true, "2" },
    DamagedState { "Intact", [] (const juce::MemoryBlock& good) { return good; }, true, "5" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (KrevoAudioProcessorState, RandomBlocksAreRefusedEvenInAValidFrame)
{
    KrevoAudioProcessor processor;
    changeEverything (processor);
    const auto before = stateOf (processor);
    // The fixed seed makes every run try the same 100 blocks.
    juce::Random random (11);

    for (int i = 0; i < 100; ++i)
    {
        // Lengths run from 1 to 600 bytes.
        juce::MemoryBlock noise (static_cast<size_t> (1 + random.nextInt (600)));
        random.fillBitsRandomly (noise.getData(), noise.getSize());

        // every other block in a correct frame, so the text itself is what gets refused
        const auto block = i % 2 == 0 ? noise : framed (juce::String::fromUTF8 (static_cast<const char*> (noise.getData()),
                                                                                 static_cast<int> (noise.getSize())));
        EXPECT_FALSE (processor.loadStateChecked (block.getData(), block.getSize())) << i;
    }

    // After 100 refusals, the saved block must still match byte for byte.
    EXPECT_EQ (stateOf (processor), before);
}

TEST (KrevoAudioProcessorState, ANameFromOutsideIsStoredAsTextAStrictReaderAccepts)
{
    struct Case { const char* name; const char* attribute; juce::String stored; };
    // Characters below a space (tab and newline included), C1 controls from 0x80 to 0x9f, and
    // U+FFFE and U+FFFF are dropped. Plain ASCII and UTF-8 umlauts pass through unchanged.
    const Case cases[] = {
        { "Plain", "/presets/Groove.zqp", "/presets/Groove.zqp" },
        { "Umlaut", "Gr\xc3\xbc\xc3\x9f" "e", juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e")) },
        { "ControlCharacters", "a&#1;b&#x1f;c&#9;d&#10;e&#x7f;f", "abcdef" },
        { "C1Controls", "a&#x85;b&#x9f;c", "abc" },
        { "NonCharacters", "a&#xFFFE;b&#xFFFF;c", "abc" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KrevoAudioProcessor processor;
        const auto attribute = juce::String (juce::CharPointer_UTF8 (c.attribute));
        // The same text is used for the preset name and the first lock name, so both paths must
        // clean it.
        const auto state = framed ("<Krevo_SETTINGS Preset=\"" + attribute + "\" ParameterLock=\"" + attribute + "|Drive\"/>");
        ASSERT_TRUE (processor.loadStateChecked (state.getData(), state.getSize()));
        EXPECT_EQ (processor.presetName, c.stored);
        // The lock text is split at the bar after cleaning, giving the cleaned name followed by
        // Drive.
        EXPECT_EQ (processor.lockedParameters, juce::StringArray (c.stored, "Drive"));

        // the next save holds no character reference below a space, which XML 1.0 readers refuse
        const auto saved = textOf (stateOf (processor));
        for (int code = 0; code < 0x20; ++code)
            EXPECT_FALSE (saved.contains ("&#" + juce::String (code) + ";")) << code;
    }
}

TEST (KrevoAudioProcessorState, TagIsComparedWithoutLetterCase)
{
    KrevoAudioProcessor processor;
    // The lowercase tag is accepted, and its value is applied to the first parameter.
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
    // Absent attributes undo changeEverything's rate, filter state and step count. An absent step
    // reads as off, even though the default kick pattern has step 0 on, and the sequencer power
    // reads as off.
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
    // The step count is limited to 1..32. Zero, negative values and text that isn't a number give
    // 1, while an overflowing number gives 32.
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
    // Every bar splits the text, so a doubled bar gives an empty name between its neighbours and
    // empty text gives no names. The original text is kept verbatim in lockedParametersText.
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

    // With locks honoured, the locked Kick Volume keeps 1.0 and Bypass stays off although the XML
    // sets it, while the unlocked KickPan takes 0.2. Without locks, everything is applied and the
    // processor ends up bypassed.
    processor.applyStateXml (element.get(), true);
    EXPECT_EQ (processor.parameters[0]->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (processor.parameters[1]->getValue(), 0.2f);
    EXPECT_EQ (processor.parameters[31]->getValue(), 0.0f);

    processor.applyStateXml (element.get(), false);
    EXPECT_FLOAT_EQ (processor.parameters[0]->getValue(), 0.2f);
    EXPECT_EQ (processor.parameters[31]->getValue(), 1.0f);
    EXPECT_TRUE (processor.isBypassed());
}

/** Records what the host would hear of a state load. */
class HostReports final : public juce::AudioProcessorListener
{
public:
    // Each callback only counts, so the test can check exactly which notifications a load sends.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++values; }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        programChanges += details.programChanged ? 1 : 0;
        edits += details.nonParameterStateChanged ? 1 : 0;
    }

    // values counts parameter reports and gestures counts begins and ends together. programChanges
    // and edits count the two change flags separately.
    int values = 0, gestures = 0, programChanges = 0, edits = 0;
};

TEST (KrevoAudioProcessorState, ALoadAsksTheHostToReadTheValuesOnceAndTouchesNothing)
{
    // Hosts take gestures and value reports for the user's hand on a control; a load is not, and is not an edit.
    KrevoAudioProcessor processor;
    const auto element = juce::parseXML ("<Krevo_SETTINGS SnareVolume=\"0.3\" KickPan=\"0.1\"/>");

    struct Pass
    {
        const char* name;
        int programChanges;
    };
    // The first pass changes two values and must send exactly one programChanged report. The
    // second applies the same values again, so nothing changes and no report is expected. Neither
    // pass may send value reports, gestures or edits.
    for (const auto pass : { Pass { "First", 1 }, Pass { "SameAgain", 0 } })
    {
        SCOPED_TRACE (pass.name);
        HostReports reports;
        processor.addListener (&reports);
        EXPECT_TRUE (processor.applyStateXml (element.get(), false));
        processor.removeListener (&reports);

        EXPECT_EQ (reports.programChanges, pass.programChanges);
        EXPECT_EQ (reports.values, 0);
        EXPECT_EQ (reports.gestures, 0);
        EXPECT_EQ (reports.edits, 0);
    }

    // Index 5 is SnareVolume, the first of the snare's five per-track parameters.
    EXPECT_FLOAT_EQ (processor.parameters[5]->getValue(), 0.3f);
}
} // namespace
