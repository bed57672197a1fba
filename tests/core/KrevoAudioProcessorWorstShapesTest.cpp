/*
 * Builds documents at UntrustedXml's size limit for each reader the processor exposes. Each one
 * hits a known expensive shape: huge attribute values, entity or control references, many
 * attributes, many empty or distinctly named elements, or long typed parameter text. Each case
 * goes in either as framed host state, as a file written where the preset, pattern or settings
 * reader looks, or as parameter text. The CPU time of the read plus one getStateInformation must
 * stay under worstShapeBoundMs. The read-or-refused outcome must also match the case.
 */
#include "core/KrevoAudioProcessor.h"

#include "core/UntrustedXml.h"
#include "tests/core/KrevoFilesTestSupport.h"
#include "tests/support/FramedState.h"
#include "tests/support/WorstShapeBound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// Documents at the size limit shaped for the slowest path through each reader: every one is refused or read in
// time that grows about linearly with its size, so none of them stalls the host's main thread.
namespace
{
// Selects the reader a case goes through. fileFor maps the file-based entries to a path, while
// hostState and typedParameterText get the document in memory.
enum class EntryPoint
{
    hostState,
    presetLoad,
    patternLoad,
    productSettingsAtStart,
    makerSettingsAtStart,
    typedParameterText // a host's text_to_value, or a value typed into a knob's editor
};

// Every generated document is sized against this byte limit.
constexpr size_t sizeLimit = static_cast<size_t> (krevo::UntrustedXml::maxBytes);

/** Repeats piece between head and tail for as long as the whole stays within the size limit. */
std::string filled (const std::string& head, const std::string& piece, const std::string& tail, size_t count = 0)
{
    std::string text = head;
    // The room left between head and tail is floored into whole pieces, so the result never
    // exceeds the limit. For example, with a 10-byte head, a 3-byte tail and a 4-byte piece, times
    // is (limit - 13) / 4. A count passed in skips this bound, and AreReadOrRefusedInLinearTime
    // then asserts the size.
    const auto room = sizeLimit - head.size() - tail.size();
    const auto times = count > 0 ? count : room / piece.size();
    text.reserve (head.size() + times * piece.size() + tail.size());

    for (size_t i = 0; i < times; ++i)
        text += piece;

    return text + tail;
}

// For example, tag "X" with count 2 gives <X a0="1" a1="1"/>. This is not bounded by the size
// limit.
std::string numberedAttributes (const std::string& tag, int count)
{
    std::string text = "<" + tag;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (i) + "=\"1\"";
    return text + "/>";
}

/** Children of a root, each named apart, so that every name is new to the framework's pool of names. */
std::string distinctElements (const std::string& tag)
{
    std::string text = "<" + tag + ">";
    const std::string tail = "</" + tag + ">";

    for (int i = 0;; ++i)
    {
        const auto child = "<e" + std::to_string (i) + "/>";
        // The loop stops before the first child that would push the closed document past the
        // limit, so it is filled as far as whole children allow.
        if (text.size() + child.size() + tail.size() > sizeLimit)
            break;
        text += child;
    }

    return text + tail;
}

/** Children of 4000 attributes each, every attribute named apart. */
std::string distinctAttributes (const std::string& tag)
{
    std::string text = "<" + tag + ">";
    const std::string tail = "</" + tag + ">";

    // i is not reset between children, so attribute names stay distinct across the whole document.
    // The second child starts at a4000.
    for (int i = 0;;)
    {
        std::string child = "<e";
        for (int j = 0; j < 4000; ++j, ++i)
            child += " a" + std::to_string (i) + "=\"\"";
        child += "/>";

        if (text.size() + child.size() + tail.size() > sizeLimit)
            break;
        text += child;
    }

    return text + tail;
}

struct ShapeCase
{
    const char* name;
    EntryPoint entry;
    std::string document;
    // When read is true, the case is expected to load; when false, it is expected to be refused.
    // Either way it is timed.
    bool read; // else refused: a fast refusal of what should be read would prove nothing

    // Lets gtest print a case by its name instead of dumping the multi-megabyte document.
    friend void PrintTo (const ShapeCase& c, std::ostream* out) { *out << c.name; }
};

std::vector<ShapeCase> shapeCases()
{
    constexpr auto state = EntryPoint::hostState;
    constexpr auto preset = EntryPoint::presetLoad;
    constexpr auto pattern = EntryPoint::patternLoad;
    constexpr auto product = EntryPoint::productSettingsAtStart;
    constexpr auto maker = EntryPoint::makerSettingsAtStart;
    constexpr auto typed = EntryPoint::typedParameterText;
    // The "AtTheLimit" cases use exactly this many attributes and expect to be read. The 100000
    // cases expect refusal.
    constexpr auto limit = krevo::UntrustedXml::maxAttributesPerElement;

    const std::string stateTag = KrevoAudioProcessor::stateTag;
    const std::string productTag = "Krevo_GLOBAL_SETTINGS";
    const std::string makerTag = "QUINTELLE_GLOBAL_SETTINGS";
    const auto stateHead = "<" + stateTag + " SequencerSteps=\"16\" ";
    // A root carrying a0="1", filled to the limit with empty <a/> children.
    const auto emptyElements = [] (const std::string& tag)
    { return filled ("<" + tag + " a0=\"1\">", "<a/>", "</" + tag + ">"); };

    return {
        { "HugePresetName", state, filled (stateHead + "Preset=\"", "n", "\"/>"), true },
        { "HugePresetNameOfReferences", state, filled (stateHead + "Preset=\"", "&amp;", "\"/>"), false },
        { "HugePresetNameOfControls", state, filled (stateHead + "Preset=\"", "&#1;", "\"/>"), false },
        { "HugeParameterLock", state, filled (stateHead + "ParameterLock=\"", "Gain|", "\"/>"), true },
        { "HugeParameterLockOfSeparators", state, filled (stateHead + "ParameterLock=\"", "|", "\"/>"), true },
        { "StateOfAttributesAtTheLimit", state, numberedAttributes (stateTag, limit), true },
        { "StateOf100000Attributes", state, numberedAttributes (stateTag, 100000), false },
        { "StateOfAMillionEmptyElements", state, emptyElements (stateTag), false },
        { "StateOfDistinctElementNames", state, distinctElements (stateTag), false },
        { "StateOfDistinctAttributeNames", state, distinctAttributes (stateTag), false },
        { "PresetOfAttributesAtTheLimit", preset, numberedAttributes (stateTag, limit), true },
        { "PresetOf100000Attributes", preset, numberedAttributes (stateTag, 100000), false },
        { "PresetOfAMillionEmptyElements", preset, emptyElements (stateTag), false },
        { "PatternOfAHugeValue", pattern, filled ("<Krevo_PATTERN KickStep0=\"1\" Note=\"", "n", "\"/>"), true },
        { "PatternOfAHugeValueOfReferences", pattern, filled ("<Krevo_PATTERN KickStep0=\"1\" Note=\"", "&lt;", "\"/>"),
          false },
        { "PatternOfAMillionEmptyElements", pattern, emptyElements ("Krevo_PATTERN"), false },
        { "ProductSettingsOfAttributesAtTheLimit", product, numberedAttributes (productTag, limit), true },
        { "ProductSettingsOf100000Attributes", product, numberedAttributes (productTag, 100000), false },
        { "ProductSettingsOfAMillionEmptyElements", product, emptyElements (productTag), false },
        { "MakerSettingsOfAttributesAtTheLimit", maker, numberedAttributes (makerTag, limit), true },
        { "MakerSettingsOf100000Attributes", maker, numberedAttributes (makerTag, 100000), false },
        { "MakerSettingsOfAMillionEmptyElements", maker, emptyElements (makerTag), false },
        { "TypedTextOfLeadingZeros", typed, filled ("", "0", "29%"), true },
        { "TypedTextOfDecimals", typed, filled ("29.", "1", "%"), true },
        { "TypedTextOfSigns", typed, filled ("", "+-", "1%"), true },
        { "TypedTextOfAHugeUnit", typed, filled ("29", "%", ""), false },
        { "TypedTextOfSpaces", typed, filled ("29", " ", "%"), true },
    };
}

class WorstShapes : public krevo::test::SharedFolderFixture, public ::testing::WithParamInterface<ShapeCase>
{
protected:
    // An empty File means no file is written, which the test checks before writing anything.
    juce::File fileFor (EntryPoint entry) const
    {
        switch (entry)
        {
            case EntryPoint::hostState: return {};
            case EntryPoint::presetLoad: return presetsFolder().getChildFile ("Shape.zqp");
            case EntryPoint::patternLoad: return settings.getPatternsFolder().getChildFile ("Shape.ptr");
            case EntryPoint::productSettingsAtStart: return settings.getProductSettingsFile();
            case EntryPoint::makerSettingsAtStart: return settings.getMakerSettingsFile();
            case EntryPoint::typedParameterText: return {};
        }

        return {};
    }
};

TEST_P (WorstShapes, AreReadOrRefusedInLinearTime)
{
    const auto& c = GetParam();
    ASSERT_LE (c.document.size(), sizeLimit);

    KrevoAudioProcessor processor;
    const auto file = fileFor (c.entry);

    if (file != juce::File())
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (c.document.data(), c.document.size()));
    }

    // Framing happens before the clock starts, so only reading and saving are measured.
    const auto state = krevo::test::framedState (c.document);
    const auto startMs = krevo::test::processCpuMs();
    bool read = false;

    switch (c.entry)
    {
        case EntryPoint::hostState: read = processor.loadStateChecked (state.getData(), state.getSize()); break;
        case EntryPoint::presetLoad: read = processor.loadPreset (file.getFullPathName()).wasOk(); break;
        case EntryPoint::patternLoad: read = processor.loadPattern (file.getFullPathName()).wasOk(); break;
        case EntryPoint::productSettingsAtStart:
        {
            // The settings files are read when a processor is constructed, so a new one is built
            // after the file is written. Reading a0 as 1, not the default 0, shows the document
            // was taken in.
            KrevoAudioProcessor started;
            read = started.globalSettings.getProductInt ("a0", 0) == 1;
            break;
        }
        case EntryPoint::makerSettingsAtStart:
        {
            KrevoAudioProcessor started;
            read = started.globalSettings.getMakerInt ("a0", 0) == 1;
            break;
        }
        case EntryPoint::typedParameterText:
        {
            // Filter Resonance, a percentage; our CLAP layer hands the host's bytes over just so
            const auto text = juce::String::fromUTF8 (c.document.data(), static_cast<int> (c.document.size()));
            // The result is NaN when the text is refused, so any finite value counts as read.
            read = ! std::isnan (processor.getParameters()[26]->getValueForText (text));
            break;
        }
    }

    // what was read is also written back: the next save of a read state pays for it too
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // RecordProperty stores the time, to one decimal, in the test report even when the bound
    // passes.
    const auto elapsedMs = krevo::test::processCpuMs() - startMs;
    RecordProperty ("cpuMs", juce::String (elapsedMs, 1).toStdString());
    EXPECT_LT (elapsedMs, krevo::test::worstShapeBoundMs);
    EXPECT_EQ (read, c.read);
}

// Each instantiated test is named after its ShapeCase.
INSTANTIATE_TEST_SUITE_P (AtTheSizeLimit, WorstShapes, ::testing::ValuesIn (shapeCases()),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
