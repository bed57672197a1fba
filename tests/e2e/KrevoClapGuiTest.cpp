// The editor of the built Krevo.clap, opened by krevo-host as a Linux host opens it: sizes, what it shows, and a
// click that reaches the pattern.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
class KrevoClapGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shared = juce::File (juce::String (std::getenv ("KREVO_SHARED_DOCUMENTS")));
        ASSERT_TRUE (shared.isDirectory());
        folder = shared.getChildFile ("gui");
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        settingsFile().deleteFile();
    }

    [[nodiscard]] juce::File settingsFile() const
    {
        return shared.getChildFile ("Quintelle/Settings/Krevo.zqs");
    }

    /** Runs krevo-host's editor mode; returns its output, failing the test on a non-zero exit. */
    juce::String runHost (juce::StringArray args)
    {
        args.insert (0, KREVO_CLAP_FILE);
        args.insert (0, KREVO_HOST_FILE);
        juce::ChildProcess host;
        if (! host.start (args))
        {
            ADD_FAILURE() << "krevo-host did not start";
            return {};
        }
        const auto output = host.readAllProcessOutput();
        // The output ends as the process does, but its exit status is only there once it has gone.
        host.waitForProcessToFinish (-1);
        EXPECT_EQ (host.getExitCode(), 0u) << output;
        return output;
    }

    juce::Image shoot (const juce::String& name, juce::StringArray extra = {})
    {
        const auto png = folder.getChildFile (name + ".png");
        juce::StringArray args { "--gui-shot", png.getFullPathName() };
        args.addArray (extra);
        runHost (args);
        return juce::ImageFileFormat::loadFrom (png);
    }

    /** A state file whose element carries these extra attributes, made from the processor's own state. */
    juce::File stateWith (const juce::String& name, const juce::StringPairArray& attributes)
    {
        const auto plain = folder.getChildFile ("plain.state");
        runHost ({ "--save-state", plain.getFullPathName() });
        juce::MemoryBlock bytes;
        plain.loadFileAsData (bytes);
        auto xml = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), static_cast<int> (bytes.getSize()));
        EXPECT_NE (xml, nullptr);
        if (xml == nullptr)
            return {};

        for (const auto& key : attributes.getAllKeys())
            xml->setAttribute (key, attributes[key]);

        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary (*xml, changed);
        const auto file = folder.getChildFile (name + ".state");
        file.replaceWithData (changed.getData(), changed.getSize());
        return file;
    }

    static std::unique_ptr<juce::XmlElement> readState (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return juce::AudioProcessor::getXmlFromBinary (bytes.getData(), static_cast<int> (bytes.getSize()));
    }

    /** Mean absolute difference of the colour channels of two same-sized regions, 0..255. */
    static double difference (const juce::Image& a, juce::Rectangle<int> areaA, const juce::Image& b,
                              juce::Rectangle<int> areaB)
    {
        double sum = 0.0;
        for (int y = 0; y < areaA.getHeight(); ++y)
            for (int x = 0; x < areaA.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (areaA.getX() + x, areaA.getY() + y);
                const auto q = b.getPixelAt (areaB.getX() + x, areaB.getY() + y);
                sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                       + std::abs (p.getBlue() - q.getBlue());
            }
        return sum / (3.0 * areaA.getWidth() * areaA.getHeight());
    }

    /** How much a region varies: the spread of its brightness, 0..1. A blank region gives 0. */
    static float spread (const juce::Image& image, juce::Rectangle<int> area)
    {
        float lowest = 1.0f, highest = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto v = image.getPixelAt (x, y).getPerceivedBrightness();
                lowest = std::min (lowest, v);
                highest = std::max (highest, v);
            }
        return highest - lowest;
    }

    juce::File shared, folder;
};

// Regions of the canvas at 100 %: the top bar's preset group, the Kick Volume knob, the grid.
const juce::Rectangle<int> topBar (321, 21, 322, 29), kickVolume (43, 339, 102, 78), grid (146, 538, 645, 103);
const juce::Rectangle<int> kickVolumeBadge (45, 341, 13, 13);

TEST_F (KrevoClapGui, OpensAtTheStoredSizeAndShowsEveryPart)
{
    const auto full = shoot ("full");
    ASSERT_TRUE (full.isValid());
    EXPECT_EQ (full.getBounds(), juce::Rectangle<int> (912, 672));
    for (const auto& region : { topBar, kickVolume, grid })
        EXPECT_GT (spread (full, region), 0.2f) << region.toString();

    ASSERT_TRUE (settingsFile().replaceWithText ("<Krevo_GLOBAL_SETTINGS WindowSize=\"0.75\"/>"));
    const auto smaller = shoot ("smaller");
    EXPECT_EQ (smaller.getBounds(), juce::Rectangle<int> (684, 504));
}

// A host's size request and what the editor makes of it: krevo-host asks adjust_size, sets its answer and makes its
// own window the size get_size then gives.
struct SizeCase
{
    const char* request;
    int width, height;   // the answer
};

class KrevoClapGuiSize : public KrevoClapGui, public ::testing::WithParamInterface<SizeCase>
{
protected:
    /** Pixels of krevo-host's own magenta window in a picture: host background the editor leaves uncovered. */
    static int uncoveredPixels (const juce::Image& image)
    {
        auto count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getARGB() == 0xffff00ffu ? 1 : 0;
        return count;
    }
};

TEST_P (KrevoClapGuiSize, TakesExactlyTheSizeItAnswersAndReopensAtIt)
{
    const juce::String answer = juce::String (GetParam().width) + "x" + juce::String (GetParam().height);
    const auto png = folder.getChildFile ("sized.png");
    const auto output = runHost ({ "--gui-shot", png.getFullPathName(), "--gui-size", GetParam().request });

    const auto adjusted = "adjust_size " + juce::String (GetParam().request) + " -> " + answer + "\n";
    EXPECT_TRUE (output.contains (adjusted)) << output;
    EXPECT_TRUE (output.contains ("set_size " + answer + ": true\n")) << output;
    EXPECT_TRUE (output.contains ("get_size " + answer + "\n")) << output;
    EXPECT_TRUE (output.contains ("Editor window: " + answer + "\n")) << output;
    const auto shown = juce::ImageFileFormat::loadFrom (png);
    EXPECT_EQ (shown.getBounds(), juce::Rectangle<int> (GetParam().width, GetParam().height));
    EXPECT_EQ (uncoveredPixels (shown), 0);

    // the scale stored on closing opens the same size again
    const auto reopened = runHost ({ "--gui-shot", png.getFullPathName() });
    EXPECT_TRUE (reopened.contains ("Editor size: " + answer + "\n")) << reopened;
    EXPECT_TRUE (reopened.contains ("Editor window: " + answer + "\n")) << reopened;
    EXPECT_EQ (uncoveredPixels (juce::ImageFileFormat::loadFrom (png)), 0);
}

INSTANTIATE_TEST_SUITE_P (Requests, KrevoClapGuiSize, ::testing::Values (
    SizeCase { "700x700", 700, 516 },
    SizeCase { "1229x905", 1228, 905 },
    SizeCase { "913x673", 913, 673 },
    SizeCase { "600x442", 600, 442 },
    SizeCase { "1000x700", 950, 700 },
    SizeCase { "455x335", 456, 336 },
    SizeCase { "1825x1345", 1824, 1344 },
    SizeCase { "0x0", 456, 336 }),
    [] (const auto& info) { return std::string (info.param.request); });

TEST_F (KrevoClapGui, AnAcceleratedEditorIsNeverBlank)
{
    // With OpenGL asked for: drawn by the context where the display has GLX, by the framework where it has not.
    const auto maker = shared.getChildFile ("Quintelle/Settings/Quintelle.zqs");
    ASSERT_TRUE (maker.getParentDirectory().createDirectory());
    ASSERT_TRUE (maker.replaceWithText ("<QUINTELLE_GLOBAL_SETTINGS ZQ-AccelerateGUI=\"1\"/>"));

    const auto shown = shoot ("accelerated");
    ASSERT_TRUE (shown.isValid());
    for (const auto& region : { topBar, kickVolume, grid })
        EXPECT_GT (spread (shown, region), 0.2f) << region.toString();
    maker.deleteFile();
}

TEST_F (KrevoClapGui, TheSmallestSizeShowsTheWholeCanvas)
{
    const auto full = shoot ("full");
    const auto half = shoot ("half", { "--gui-size", "456x336" });
    ASSERT_EQ (half.getBounds(), juce::Rectangle<int> (456, 336));

    // The canvas scaled down, not its top-left quarter: the half-size picture matches the full one halved.
    const auto halved = full.rescaled (456, 336, juce::Graphics::highResamplingQuality);
    EXPECT_LT (difference (half, half.getBounds(), halved, halved.getBounds()), 12.0);
    EXPECT_GT (difference (half, half.getBounds(), full, half.getBounds()), 12.0);
}

TEST_F (KrevoClapGui, AClickOnAKickStepIsInTheSavedState)
{
    const auto saved = folder.getChildFile ("clicked.state");
    runHost ({ "--gui-shot", folder.getChildFile ("click.png").getFullPathName(), "--gui-click", "177,627,edit",
               "--save-state", saved.getFullPathName() });

    const auto state = readState (saved);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("KickStep1"), "1");
    EXPECT_EQ (state->getStringAttribute ("KickStep3"), "0");
}

TEST_F (KrevoClapGui, APressOnTheDragSourceWritesThePatternAndSwitchesTheSequencerOff)
{
    const auto saved = folder.getChildFile ("pressed.state");
    const auto midi = shared.getChildFile ("Quintelle/Temp/Krevo.mid");
    midi.deleteFile();
    runHost ({ "--gui-shot", folder.getChildFile ("press.png").getFullPathName(), "--gui-click", "381,484,edit",
               "--save-state", saved.getFullPathName() });

    const auto state = readState (saved);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("SequencerPower"), "0");

    // A whole MIDI file with one note per set step of the saved pattern.
    juce::FileInputStream in (midi);
    ASSERT_TRUE (in.openedOk());
    juce::MidiFile file;
    int format = 0;
    ASSERT_TRUE (file.readFrom (in, true, &format));
    EXPECT_EQ (format, 1);
    ASSERT_EQ (file.getNumTracks(), 1);

    const char* prefixes[] = { "KickStep", "SnareStep", "HiHat1Step", "HiHat2Step", "CymbalStep" };
    auto setSteps = 0;
    for (const auto* prefix : prefixes)
        for (int step = 0; step < state->getIntAttribute ("SequencerSteps"); ++step)
            setSteps += state->getIntAttribute (prefix + juce::String (step));
    auto noteOns = 0;
    for (const auto* event : *file.getTrack (0))
        noteOns += event->message.isNoteOn() ? 1 : 0;
    EXPECT_GT (setSteps, 0);
    EXPECT_EQ (noteOns, setSteps);
}

TEST_F (KrevoClapGui, TheSmallWindowSizeItemResizesThroughTheHostAndIsStored)
{
    // Options, then Window size, then 75 %
    const auto output = runHost ({ "--gui-shot", folder.getChildFile ("size.png").getFullPathName(), "--gui-click",
                                   "850,35,menu", "--gui-click", "760,232,menu", "--gui-click", "657,232,edit" });
    EXPECT_TRUE (output.contains ("request_resize 684x504")) << output;
    const auto stored = juce::parseXML (settingsFile());
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getDoubleAttribute ("WindowSize"), 0.75);
}

TEST_F (KrevoClapGui, ALockedKnobShowsItsBadge)
{
    const auto plain = shoot ("plain");
    ASSERT_TRUE (plain.isValid());

    // The editor restores locks a moment after it opens: the locked picture waits until the badge's middle changed.
    juce::StringPairArray locks;
    locks.set ("ParameterLock", "Kick Volume");
    const auto middle = kickVolumeBadge.getCentre();
    const auto plainMiddle = plain.getPixelAt (middle.x, middle.y).toDisplayString (false);
    const auto locked =
        shoot ("locked", { "--load-state", stateWith ("locked", locks).getFullPathName(), "--gui-await-change",
                           juce::String (middle.x) + "," + juce::String (middle.y) + "," + plainMiddle });
    ASSERT_TRUE (locked.isValid());

    EXPECT_GT (difference (plain, kickVolumeBadge, locked, kickVolumeBadge), 20.0);
    const auto snareBadge = kickVolumeBadge.translated (123, 0);
    EXPECT_LT (difference (plain, snareBadge, locked, snareBadge), 1.0);
}
/** Busy loops on every core for as long as it lives, so the editor's thread gets a core only now and then. */
class FullLoad
{
public:
    FullLoad()
    {
        for (unsigned i = 0; i < std::max (1u, std::thread::hardware_concurrency()); ++i)
            loops.emplace_back ([this] { spin(); });
    }

    ~FullLoad()
    {
        stop = true;
        for (auto& loop : loops)
            loop.join();
    }

    FullLoad (const FullLoad&) = delete;
    FullLoad& operator= (const FullLoad&) = delete;

private:
    void spin() const noexcept
    {
        while (! stop.load (std::memory_order_relaxed))
            continue;
    }

    std::atomic<bool> stop { false };
    std::vector<std::thread> loops;
};

TEST_F (KrevoClapGui, EveryMenuClickIsTakenTheFirstTimeUnderFullLoad)
{
    // Options, then Filter, a hundred times over: krevo-host clicks each item once and waits for its edit, and for
    // the menu to be gone from under the pointer, with no further input.
    constexpr int rounds = 100;
    juce::StringArray args { "--gui-shot", folder.getChildFile ("loaded.png").getFullPathName() };
    for (int round = 0; round < rounds; ++round)
        args.addArray ({ "--gui-click", "850,35,menu", "--gui-click", "745,77,edit" });

    juce::String output;
    {
        const FullLoad load;
        output = runHost (args);
    }

    auto clicks = 0;
    for (const auto& line : juce::StringArray::fromLines (output))
        clicks += line == "Clicked at 745,77" ? 1 : 0;
    EXPECT_EQ (clicks, rounds) << output;
}

// The framework centres its alert on the screen: on one where that is over the editor (a separate run on a small
// screen), Options > Copy / Paste > Paste settings with an empty clipboard says "Nothing pasted", and its OK closes
// it. Where it was, the editor must be drawn again with no further input.
TEST_F (KrevoClapGui, ADialogClosedOverTheEditorIsDrawnOverWithNoFurtherInput)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto centre = display->totalArea.getCentre();
    const juce::Rectangle<int> editor (912, 672);
    if (! editor.reduced (200).contains (centre))
        GTEST_SKIP() << "the alert would not cover the editor on this screen";

    const auto plain = shoot ("plain");
    const auto ok = centre + juce::Point<int> (-1, 61);
    const auto closed =
        shoot ("closed", { "--gui-click", "850,35,menu", "--gui-click", "765,108,menu", "--gui-click", "645,129,menu",
                           "--gui-click", juce::String (ok.x) + "," + juce::String (ok.y) });
    ASSERT_TRUE (plain.isValid());
    ASSERT_TRUE (closed.isValid());

    // the alert's area, and its middle where nothing under it follows the pointer
    const auto alert = juce::Rectangle<int> (600, 200).withCentre (centre).getIntersection (editor);
    EXPECT_LT (difference (plain, alert, closed, alert), 1.0);
}
} // namespace
