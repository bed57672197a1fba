#include "core/KrevoAudioProcessor.h"

#include "core/UntrustedXml.h"
#include "tests/core/KrevoFilesTestSupport.h"

#include <gtest/gtest.h>

#include <string>

// Documents at the size limit shaped for the slowest path through each reader: every one is refused or read in
// time that grows about linearly with its size, so none of them stalls the host's main thread.
namespace
{
enum class EntryPoint
{
    hostState,
    presetLoad,
    patternLoad,
    productSettingsAtStart,
    makerSettingsAtStart
};

constexpr size_t sizeLimit = static_cast<size_t> (krevo::UntrustedXml::maxBytes);
constexpr double boundMs = 2000.0; // generous for a loaded machine: the point is linear, not fast

/** Repeats piece between head and tail for as long as the whole stays within the size limit. */
std::string filled (const std::string& head, const std::string& piece, const std::string& tail, size_t count = 0)
{
    std::string text = head;
    const auto room = sizeLimit - head.size() - tail.size();
    const auto times = count > 0 ? count : room / piece.size();
    text.reserve (head.size() + times * piece.size() + tail.size());

    for (size_t i = 0; i < times; ++i)
        text += piece;

    return text + tail;
}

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

    friend void PrintTo (const ShapeCase& c, std::ostream* out) { *out << c.name; }
};

std::vector<ShapeCase> shapeCases()
{
    const std::string state = KrevoAudioProcessor::stateTag;
    const std::string stateHead = "<" + state + " SequencerSteps=\"16\" ";

    return {
        { "HugePresetName", EntryPoint::hostState, filled (stateHead + "Preset=\"", "n", "\"/>") },
        { "HugePresetNameOfReferences", EntryPoint::hostState, filled (stateHead + "Preset=\"", "&amp;", "\"/>") },
        { "HugePresetNameOfControls", EntryPoint::hostState, filled (stateHead + "Preset=\"", "&#1;", "\"/>") },
        { "HugeParameterLock", EntryPoint::hostState, filled (stateHead + "ParameterLock=\"", "Gain|", "\"/>") },
        { "HugeParameterLockOfSeparators", EntryPoint::hostState,
          filled (stateHead + "ParameterLock=\"", "|", "\"/>") },
        { "StateOf100000Attributes", EntryPoint::hostState, numberedAttributes (state, 100000) },
        { "StateOfAMillionEmptyElements", EntryPoint::hostState,
          filled ("<" + state + ">", "<a/>", "</" + state + ">") },
        { "StateOfDistinctElementNames", EntryPoint::hostState, distinctElements (state) },
        { "StateOfDistinctAttributeNames", EntryPoint::hostState, distinctAttributes (state) },
        { "PresetOf100000Attributes", EntryPoint::presetLoad, numberedAttributes (state, 100000) },
        { "PresetOfAMillionEmptyElements", EntryPoint::presetLoad,
          filled ("<" + state + ">", "<a/>", "</" + state + ">") },
        { "PatternOf4MiB", EntryPoint::patternLoad, filled ("<Krevo_PATTERN KickStep0=\"1\" Note=\"", "&lt;", "\"/>") },
        { "PatternOfAMillionEmptyElements", EntryPoint::patternLoad,
          filled ("<Krevo_PATTERN>", "<a/>", "</Krevo_PATTERN>") },
        { "ProductSettingsOf100000Attributes", EntryPoint::productSettingsAtStart,
          numberedAttributes ("Krevo_GLOBAL_SETTINGS", 100000) },
        { "ProductSettingsOf4000Attributes", EntryPoint::productSettingsAtStart,
          numberedAttributes ("Krevo_GLOBAL_SETTINGS", 4000) },
        { "ProductSettingsOfAMillionEmptyElements", EntryPoint::productSettingsAtStart,
          filled ("<Krevo_GLOBAL_SETTINGS>", "<a/>", "</Krevo_GLOBAL_SETTINGS>") },
        { "MakerSettingsOf100000Attributes", EntryPoint::makerSettingsAtStart,
          numberedAttributes ("QUINTELLE_GLOBAL_SETTINGS", 100000) },
        { "MakerSettingsOf4000Attributes", EntryPoint::makerSettingsAtStart,
          numberedAttributes ("QUINTELLE_GLOBAL_SETTINGS", 4000) },
    };
}

juce::MemoryBlock framed (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return block;
}

class WorstShapes : public krevo::test::SharedFolderFixture, public ::testing::WithParamInterface<ShapeCase>
{
protected:
    juce::File fileFor (EntryPoint entry) const
    {
        switch (entry)
        {
            case EntryPoint::hostState: return {};
            case EntryPoint::presetLoad: return presetsFolder().getChildFile ("Shape.zqp");
            case EntryPoint::patternLoad: return settings.getPatternsFolder().getChildFile ("Shape.ptr");
            case EntryPoint::productSettingsAtStart: return settings.getProductSettingsFile();
            case EntryPoint::makerSettingsAtStart: return settings.getMakerSettingsFile();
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

    const auto state = framed (c.document);
    const auto startMs = juce::Time::getMillisecondCounterHiRes();

    switch (c.entry)
    {
        case EntryPoint::hostState: (void) processor.loadStateChecked (state.getData(), state.getSize()); break;
        case EntryPoint::presetLoad: (void) processor.loadPreset (file.getFullPathName()); break;
        case EntryPoint::patternLoad: (void) processor.loadPattern (file.getFullPathName()); break;
        case EntryPoint::productSettingsAtStart:
        case EntryPoint::makerSettingsAtStart:
        {
            const KrevoAudioProcessor started;
            break;
        }
    }

    // what was read is also written back: the next save of a read state pays for it too
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - startMs;
    RecordProperty ("elapsedMs", juce::String (elapsedMs, 1).toStdString());
    EXPECT_LT (elapsedMs, boundMs);
}

INSTANTIATE_TEST_SUITE_P (AtTheSizeLimit, WorstShapes, ::testing::ValuesIn (shapeCases()),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
