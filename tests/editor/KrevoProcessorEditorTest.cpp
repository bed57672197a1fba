/*
 * Tests how the editor turns a stored scale or a dragged width into a size that keeps the 912 by
 * 672 ratio, held between half and double, and how it stores that scale. The pure functions
 * sizeForScale, scaleForWidth and sizeForWidth are checked first, without an editor. The
 * EditorFrame tests then build a processor and an editor over a settings folder of their own and
 * read the file back through a fresh GlobalSettings. Saves are delayed: a resize marks a save
 * pending, and the message loop or the editor's destructor writes it, touching only the named
 * settings so values stored meanwhile by other instances survive.
 */
#include "editor/KrevoProcessorEditor.h"

#include "core/UntrustedXml.h"
#include "editor/KrevoPluginWindow.h"
#include "tests/core/KrevoFilesTestSupport.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// One row of the scale table: the scale handed to sizeForScale and the exact size expected back;
// name becomes the test's suffix.
struct ScaleCase
{
    const char* name;
    double scale;
    int width, height;
};

class EditorSizeForScale : public ::testing::TestWithParam<ScaleCase> {};

// The size comes from the width nearest to scale times 912, clamped to 456..1824, with the height
// rounded from that width. For example 0.6 gives 547.2, so 547 wide and 547 * 672 / 912 = 403.05,
// so 403 high.
TEST_P (EditorSizeForScale, TakesTheNearestWidthWithinLimits)
{
    const auto size = KrevoProcessorEditor::sizeForScale (GetParam().scale);
    EXPECT_EQ (size, juce::Point<int> (GetParam().width, GetParam().height));
}

// StoredShort shows rounding to the nearest width: 0.76425 * 912 is 696.996, so the width is 697
// and the height 513.6 rounds to 514. NaN and infinity fall back to 1.0, while 5.0 and 0.1 clamp
// to double and half.
INSTANTIATE_TEST_SUITE_P (Frame, EditorSizeForScale, ::testing::Values (
    ScaleCase { "One", 1.0, 912, 672 },
    ScaleCase { "ThreeQuarters", 0.75, 684, 504 },
    ScaleCase { "OneAndAQuarter", 1.25, 1140, 840 },
    ScaleCase { "NotWhole", 0.6, 547, 403 },
    ScaleCase { "StoredFromAWidth", 700.0 / 912.0, 700, 516 },
    ScaleCase { "StoredFromAnotherWidth", 458.0 / 912.0, 458, 337 },
    ScaleCase { "StoredShort", 0.76425, 697, 514 },
    ScaleCase { "NotANumber", std::numeric_limits<double>::quiet_NaN(), 912, 672 },
    ScaleCase { "Infinite", std::numeric_limits<double>::infinity(), 912, 672 },
    ScaleCase { "TooLarge", 5.0, 1824, 1344 },
    ScaleCase { "TooSmall", 0.1, 456, 336 }),
    [] (const auto& info) { return std::string (info.param.name); });

// scaleForWidth is width / 912 held to 0.5..2.0, so zero and negative widths give the lower bound
// instead of a zero or negative scale.
TEST (EditorScaleForWidth, KeptToHalfAndDouble)
{
    const std::pair<int, double> cases[] = { { 456, 0.5 }, { 1824, 2.0 }, { 300, 0.5 }, { 4000, 2.0 }, { 912, 1.0 },
                                             { 684, 0.75 }, { 0, 0.5 }, { -20, 0.5 } };
    for (const auto& [width, scale] : cases)
        EXPECT_DOUBLE_EQ (KrevoProcessorEditor::scaleForWidth (width), scale) << width;
}

// Walks every width the editor allows and checks that the size for it keeps that width, that it
// differs from the exact ratio by under half a pixel, and that the scale stored for it reopens at
// the same size.
TEST (EditorSizeForWidth, EveryWidthHasOneSizeOfTheRatioThatItsStoredScaleOpensAgain)
{
    for (int width = 456; width <= 1824; ++width)
    {
        SCOPED_TRACE (width);
        const auto size = KrevoProcessorEditor::sizeForWidth (width);
        ASSERT_EQ (size.x, width);
        // Half a pixel is the most that rounding the height to the nearest integer can differ from
        // the exact 672 / 912 ratio.
        EXPECT_LT (std::abs (size.y - width * 672.0 / 912.0), 0.5);

        // through the settings file's text, as the next editor reads it
        juce::XmlElement stored ("Krevo_GLOBAL_SETTINGS");
        // setAttribute turns the double into text and getDoubleAttribute parses it back, so the
        // check also covers any precision lost in the settings file.
        stored.setAttribute ("WindowSize", KrevoProcessorEditor::scaleForWidth (width));
        // The reopened size must match exactly, so scaleForWidth and sizeForScale have to agree on
        // rounding for every width in the range.
        EXPECT_EQ (KrevoProcessorEditor::sizeForScale (stored.getDoubleAttribute ("WindowSize")), size);
    }

    // Widths outside the range are clamped first, so 100 becomes the half size and 5000 the double
    // size.
    EXPECT_EQ (KrevoProcessorEditor::sizeForWidth (100), juce::Point<int> (456, 336));
    EXPECT_EQ (KrevoProcessorEditor::sizeForWidth (5000), juce::Point<int> (1824, 1344));
}

// Adds a reader that sees the product settings as a second instance would, by loading the file
// from disk into a fresh GlobalSettings.
class EditorFrame : public krevo::test::SharedFolderFixture
{
protected:
    // Returns "missing" when the key is absent, which lets tests tell an unwritten key from an
    // empty one.
    juce::String storedAttribute (const char* key)
    {
        orvane::GlobalSettings reader;
        reader.loadProductSettings (true);
        return reader.getProductString (key, "missing");
    }
};

// The editor takes the stored scale, while its plugin window keeps the fixed 912 by 672 layout and
// is scaled by a transform instead of being laid out again.
TEST_F (EditorFrame, OpensAtTheStoredScaleAndScalesTheCanvas)
{
    writeProductSettings ("WindowSize=\"0.75\"");
    KrevoAudioProcessor processor;
    KrevoProcessorEditor editor (processor);

    // 0.75 * 912 = 684 and 684 * 672 / 912 = 504.
    EXPECT_EQ (editor.getWidth(), 684);
    EXPECT_EQ (editor.getHeight(), 504);
    ASSERT_NE (editor.getPluginWindow(), nullptr);
    EXPECT_EQ (editor.getPluginWindow()->getBounds(), juce::Rectangle<int> (912, 672));
    EXPECT_EQ (editor.getPluginWindow()->getTransform(), juce::AffineTransform::scale (0.75f));

    // A host or user resize must update the processor's windowScale (1140 / 912 = 1.25) and the
    // canvas transform together.
    editor.setSize (1140, 840);
    EXPECT_DOUBLE_EQ (processor.windowScale, 1.25);
    EXPECT_EQ (editor.getPluginWindow()->getTransform(), juce::AffineTransform::scale (1.25f));
}

// Opening and resizing write nothing at once. After the delay the save writes WindowSize alone,
// keeping KickNote stored by another instance and adding no note keys such as StartNote.
TEST_F (EditorFrame, OpeningWritesOnlyTheWindowSizeAfterTheDelay)
{
    writeProductSettings ("WindowSize=\"1.25\"");
    KrevoAudioProcessor processor;

    // Another instance changes the note mapping after this one started: the delayed save must keep it.
    writeProductSettings ("WindowSize=\"1.25\" KickNote=\"50\"");
    KrevoProcessorEditor editor (processor);
    editor.setSize (684, 504);

    // 1200 ms is still inside the save delay, so the file keeps the scale it opened with and the
    // save is still pending.
    krevo::test::pumpMessagesFor (1200);
    EXPECT_EQ (storedAttribute ("WindowSize"), "1.25");
    EXPECT_TRUE (editor.isSavePending());

    // Pumps until the delayed save has run; the test fails if it never does within the default
    // timeout.
    EXPECT_TRUE (krevo::test::pumpMessagesUntil ([&] { return ! editor.isSavePending(); }));
    EXPECT_EQ (storedAttribute ("WindowSize"), "0.75");
    EXPECT_EQ (storedAttribute ("KickNote"), "50");
    EXPECT_EQ (storedAttribute ("StartNote"), "missing");
}

// Destroying the editor before the delay runs out still writes the pending scale, here 1824 / 912
// = 2.0.
TEST_F (EditorFrame, APendingSaveIsWrittenOnClose)
{
    KrevoAudioProcessor processor;
    {
        KrevoProcessorEditor editor (processor);
        editor.setSize (1824, 1344);
        EXPECT_TRUE (editor.isSavePending());
    }
    EXPECT_EQ (storedAttribute ("WindowSize"), "2.0");
}

// The constrainer must turn any drag or host request into a size that sizeForWidth would give for
// the resulting width, and the processor's scale must follow that width.
TEST_F (EditorFrame, TheCornerAndTheHostLandOnlyOnSizesOfTheRule)
{
    KrevoAudioProcessor processor;
    KrevoProcessorEditor editor (processor);
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    // True when the height is the one sizeForWidth gives for the bounds' width, which is also how
    // sizeForScale would reopen it.
    const auto onRule = [] (juce::Rectangle<int> bounds)
    {
        const auto size = KrevoProcessorEditor::sizeForWidth (bounds.getWidth());
        return size.x == bounds.getWidth() && size.y == bounds.getHeight();
    };

    // Drags of the corner (bottom and right edges) and of single edges, from a size of the rule.
    const struct { juce::Rectangle<int> wanted; bool top, left, bottom, right; } drags[] = {
        { { 700, 700 }, false, false, true, true },  { { 1229, 905 }, false, false, true, true },
        { { 913, 673 }, false, false, true, true },  { { 600, 442 }, false, false, true, true },
        { { 1000, 700 }, false, false, true, true }, { { 3000, 100 }, false, false, true, true },
        { { 912, 515 }, false, false, true, false }, { { 699, 672 }, false, false, false, true },
        { { -85, -44, 997, 716 }, true, true, false, false },
    };
    // Each drag starts from 912 by 672, so the result depends only on the wanted bounds and which
    // edges moved. That covers off-ratio corners, single edges, extremes beyond the limits, and a
    // top-left drag with negative origin.
    for (const auto& drag : drags)
    {
        SCOPED_TRACE (drag.wanted.toString());
        editor.setSize (912, 672);
        constrainer->setBoundsForComponent (&editor, drag.wanted, drag.top, drag.left, drag.bottom, drag.right);
        EXPECT_TRUE (onRule (editor.getBounds())) << editor.getBounds().toString();
        EXPECT_DOUBLE_EQ (processor.windowScale, editor.getWidth() / 912.0);
    }

    // a size of the rule is left as it is
    for (int width = 456; width <= 1824; ++width)
    {
        const auto size = KrevoProcessorEditor::sizeForWidth (width);
        juce::Rectangle<int> bounds (size.x, size.y);
        // checkBounds with no edge flags is how a host request passes through; a size already on
        // the rule must not be nudged by a pixel.
        constrainer->checkBounds (bounds, bounds, {}, false, false, false, false);
        EXPECT_EQ (bounds, juce::Rectangle<int> (size.x, size.y)) << width;
    }
}

// Each width is set on one editor, which saves on close; a second processor and editor in the same
// folder must then open at exactly that size. The widths include odd ones and ones near both
// limits.
TEST_F (EditorFrame, ReopensAtTheSizeItWasClosedAt)
{
    for (const auto width : { 700, 1228, 913, 599, 458, 1823 })
    {
        SCOPED_TRACE (width);
        const auto size = KrevoProcessorEditor::sizeForWidth (width);
        {
            KrevoAudioProcessor processor;
            KrevoProcessorEditor editor (processor);
            editor.setSize (size.x, size.y);
        }

        KrevoAudioProcessor processor;
        KrevoProcessorEditor editor (processor);
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (size.x, size.y));
    }
}

// saveGlobalSettings writes only the named groups, reading the current file first, so keys another
// instance wrote after this processor started survive unless they belong to a named group.
TEST_F (EditorFrame, SaveGlobalSettingsWritesTheNamedSettingsInOneSaveAndKeepsTheRest)
{
    KrevoAudioProcessor processor;
    processor.windowScale = 0.75;
    processor.setTriggerNote (1, 41);
    processor.startNote = 70;

    // saved by another instance after this one started
    writeProductSettings (R"(WindowSize="1.5" Brightness="0.2" HiHat1Note="50")");

    // The noteMapping group covers every key of the settings dialog, so HiHat1Note is overwritten
    // with the processor's value even though only the snare and start notes were changed.
    EXPECT_TRUE (saveGlobalSettings (processor, { ProductSettings::noteMapping }));
    EXPECT_EQ (storedAttribute ("SnareNote"), "41");
    EXPECT_EQ (storedAttribute ("StartNote"), "70");
    EXPECT_EQ (storedAttribute ("HiHat1Note"), "64"); // the dialog's settings are written as a whole
    for (const auto* key : { "KickNote", "HiHat2Note", "CymbalNote", "StopNote", "StartWithKey", "DetectNoteOff",
                             "ArpReset", "Velocity", "Dynamic", "OneShot" })
        EXPECT_NE (storedAttribute (key), "missing") << key;
    // WindowSize and Brightness are not in the noteMapping group, so the values the other instance
    // stored are kept.
    EXPECT_EQ (storedAttribute ("WindowSize"), "1.5");
    EXPECT_EQ (storedAttribute ("Brightness"), "0.2");
    EXPECT_EQ (storedAttribute ("Contrast"), "missing");

    // A second save naming two groups writes both and still leaves Brightness as stored.
    EXPECT_TRUE (saveGlobalSettings (processor, { ProductSettings::windowSize, ProductSettings::contrast }));
    EXPECT_EQ (storedAttribute ("WindowSize"), "0.75");
    EXPECT_EQ (storedAttribute ("Contrast"), "0.0");
    EXPECT_EQ (storedAttribute ("Brightness"), "0.2");
}

// The save an editor makes when it opens and closes keeps what it does not know: long values in any script, which
// the reader's limit on references refused once written as references, and elements of other products.
TEST_F (EditorFrame, OpeningAndClosingKeepsLongValuesAndUnknownElements)
{
    // Builds a value of one UTF-8 character repeated, long enough to go past what the reader
    // accepts when written as character references.
    const auto text = [] (const char* utf8, int times)
    { return juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 (utf8)), times); };
    const std::pair<const char*, juce::String> rows[] = {
        { "AccentedLetters", text ("\xc3\xa9", 3350) },
        { "CjkCharacters", text ("\xe4\xb8\xad", 3000) },
    };
    // Unknown children, including a text node between two elements, must come back equivalent and
    // in the same order.
    const juce::String children = R"(<Product name="Other" licence="ABC-123"/>text<Other/>)";

    for (const auto& [name, value] : rows)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (settings.getProductSettingsFile().replaceWithText (
            "<Krevo_GLOBAL_SETTINGS KickNote=\"40\" StartWithKey=\"1\" Name=\"" + value + "\">" + children
            + "</Krevo_GLOBAL_SETTINGS>"));

        // Opening twice checks the file the first editor wrote as well as the hand-written one.
        for (int opening = 0; opening < 2; ++opening)
        {
            KrevoAudioProcessor processor;
            EXPECT_EQ (processor.triggerNotes[0], 40);
            EXPECT_TRUE (processor.startWithKey);
            KrevoProcessorEditor editor (processor);
            EXPECT_TRUE (editor.isSavePending()); // so closing saves
        }

        juce::String error;
        const auto written = krevo::UntrustedXml::parseFile (settings.getProductSettingsFile(), &error);
        ASSERT_NE (written, nullptr) << error;
        // Compared with == rather than EXPECT_EQ, so a mismatch does not print thousands of
        // characters.
        EXPECT_TRUE (written->getStringAttribute ("Name") == value);
        EXPECT_EQ (written->getStringAttribute ("WindowSize"), "1.0");
        // The expected children are parsed from the same text so both sides hold identical
        // elements to compare against.
        const auto expected = krevo::UntrustedXml::parse ("<R>" + children + "</R>");
        ASSERT_EQ (written->getNumChildElements(), expected->getNumChildElements());
        for (int i = 0; i < expected->getNumChildElements(); ++i)
            EXPECT_TRUE (written->getChildElement (i)->isEquivalentTo (expected->getChildElement (i), false)) << i;
    }
}
} // namespace
