// Renders every embedded picture, the widgets and a look at every sample bank into one PNG, so the skin and
// the kit can be judged at a glance, and prints the banks' measured levels and spectra:
//     krevo-contact-sheet <output.png>
#include "editor/LoadingOverlay.h"
#include "editor/OrvaneTopNotificationAmount.h"
#include "core/KrevoAudioProcessor.h"
#include "editor/SetPatternNameWindow.h"
#include "editor/SettingsWindow.h"
#include "resources/Resources.h"
#include "widgets/AboutWindow.h"
#include "widgets/ComboboxSubmenu.h"
#include "widgets/KnobValueEditor.h"
#include "widgets/LiveModifiers.h"
#include "widgets/OrvaneButton.h"
#include "widgets/OrvaneKnob.h"
#include "widgets/OrvaneLookAndFeel.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <iostream>

namespace juce
{
// Declared here by hand so the sheet can run pending messages without a running message loop. The
// true argument makes each call return at once when nothing is queued, so a fixed number of calls
// cannot block.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);   // the framework's own loop step
} // namespace juce

namespace
{
// Decodes one numbered skin picture from its embedded bytes. A block that is not a readable image
// gives an invalid juce::Image, which the drawing calls then draw as nothing.
juce::Image skin (int number)
{
    const auto block = krevo::skinImage (number);
    return juce::ImageFileFormat::loadFrom (block.data, static_cast<size_t> (block.size));
}

// Same as skin, but for a picture passed as a BinaryData pointer and byte count; the int size is
// widened to size_t for the loader.
juce::Image named (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
}

/** The embedded faces, alive while main runs (they must go before JUCE shuts down). */
struct SheetFonts
{
    // Both faces are built from the embedded TTF bytes, so the sheet's text looks the same
    // whatever fonts the machine has installed.
    juce::Typeface::Ptr regular = juce::Typeface::createSystemTypefaceFor (BinaryData::OpenSansRegular_ttf, static_cast<size_t> (BinaryData::OpenSansRegular_ttfSize));
    juce::Typeface::Ptr bold = juce::Typeface::createSystemTypefaceFor (BinaryData::OpenSansBold_ttf, static_cast<size_t> (BinaryData::OpenSansBold_ttfSize));
};
// Set by main to a SheetFonts that lives on its stack, before anything is drawn. font dereferences
// it without a check, so no drawing may happen before main sets it.
const SheetFonts* sheetFonts = nullptr;

// Picks the bold or regular embedded face and sets the height on the font copy it returns.
juce::Font font (bool bold, float height)
{
    juce::Font f (bold ? sheetFonts->bold : sheetFonts->regular);
    f.setHeight (height);
    return f;
}

// A strip stacks 65 frames vertically, so each frame is a 1/65 slice of the height. For example, a
// 4225-pixel-tall strip gives 65-pixel frames, and frame 20 is copied from source row 1300 to (x,
// y) at full size.
void drawFrame (juce::Graphics& g, const juce::Image& strip, int frame, int x, int y)
{
    const auto frameHeight = strip.getHeight() / 65;
    g.drawImage (strip, x, y, strip.getWidth(), frameHeight, 0, frame * frameHeight, strip.getWidth(), frameHeight);
}

// One knob on the window: the skin strip number and the top-left corner, in window coordinates,
// where its frame is drawn.
struct KnobSpot { int number, x, y; };
const KnobSpot knobSpots[] = {
    { 18, 44, 87 }, { 5, 49, 129 }, { 23, 48, 236 }, { 109, 43, 339 }, { 19, 164, 87 }, { 6, 173, 129 }, { 24, 166, 236 },
    { 110, 166, 339 }, { 20, 282, 87 }, { 7, 286, 129 }, { 25, 285, 236 }, { 111, 286, 339 }, { 21, 400, 87 }, { 8, 402, 129 },
    { 26, 401, 236 }, { 112, 404, 339 }, { 22, 526, 87 }, { 9, 527, 129 }, { 27, 525, 236 }, { 113, 525, 339 },
    { 4, 646, 86 }, { 35, 756, 86 }, { 3, 647, 326 }, { 10, 646, 226 }, { 36, 756, 224 }, { 14, 759, 326 } };

/** The main window as the editor assembles it, with the components' own drawing imitated. */
void drawWindow (juce::Graphics& g)
{
    // The background is the bottom layer. Everything below is drawn over it in window coordinates,
    // because main has already moved the origin to the window's corner.
    g.drawImageAt (named (BinaryData::background_new_png, BinaryData::background_new_pngSize), 0, 0);

    // Draws a top-bar box in three passes: a dark fill, a translucent lighter outline, then a
    // near-black outline one pixel shorter. That leaves the lighter line visible only along the
    // bottom edge.
    const auto topBox = [&g] (juce::Rectangle<float> r)
    {
        g.setColour (juce::Colour (0xff232323));
        g.fillRoundedRectangle (r.getX() + 1, r.getY() + 1, r.getWidth() - 2, r.getHeight() - 3, 3.0f);
        g.setColour (juce::Colour (0xb2333535));
        g.drawRoundedRectangle (r.getX() + 1, r.getY() + 1, r.getWidth() - 2, r.getHeight() - 2, 3.0f, 1.0f);
        g.setColour (juce::Colour (0xff0a0a0b));
        g.drawRoundedRectangle (r.getX() + 1, r.getY() + 1, r.getWidth() - 2, r.getHeight() - 3, 3.0f, 1.0f);
    };
    // The wide box holds the preset name and its arrows and buttons, and the narrow one holds the
    // bell, more and bypass pictures drawn below.
    topBox ({ 321, 21, 322, 29 });
    topBox ({ 804, 21, 92, 29 });
    // The top-bar pictures are stored at double size, so this draws each one into half its width
    // and height at (x, y).
    const auto half = [&g] (const char* data, int size, int x, int y)
    {
        const auto image = named (data, size);
        g.drawImage (image, x, y, image.getWidth() / 2, image.getHeight() / 2, 0, 0, image.getWidth(), image.getHeight());
    };
    half (BinaryData::prev_off_2x_png, BinaryData::prev_off_2x_pngSize, 323, 22);
    half (BinaryData::next_on_2x_png, BinaryData::next_on_2x_pngSize, 323, 36);
    half (BinaryData::save_off_2x_png, BinaryData::save_off_2x_pngSize, 547, 22);
    half (BinaryData::delete_off_2x_png, BinaryData::delete_off_2x_pngSize, 579, 22);
    half (BinaryData::random_off_2x_png, BinaryData::random_off_2x_pngSize, 611, 22);
    half (BinaryData::bell_off_2x_png, BinaryData::bell_off_2x_pngSize, 809, 25);
    half (BinaryData::more_off_2x_png, BinaryData::more_off_2x_pngSize, 839, 25);
    half (BinaryData::bypass_on_2x_png, BinaryData::bypass_on_2x_pngSize, 869, 25);
    g.setColour (juce::Colour (0xffd2d2d2));
    g.setFont (font (false, 16.0f));
    g.drawText ("Init", juce::Rectangle<int> (350, 22, 190, 25), juce::Justification::centredLeft);

    // Each knob gets a different frame so the sheet shows many positions of the travel at once.
    // Because 37 and 65 share no factor, (i * 37 + 20) % 65 differs for every one of the 26 spots:
    // i = 0 gives 20, i = 1 gives 57 and i = 2 gives 29.
    for (size_t i = 0; i < std::size (knobSpots); ++i)
        drawFrame (g, skin (knobSpots[i].number), static_cast<int> ((i * 37 + 20) % 65), knobSpots[i].x, knobSpots[i].y);
    // The 13-pixel lock badge sits 2 pixels inside the corner of the knob drawn at (43, 339), the
    // first spot of the table's last row.
    g.drawImageAt (named (BinaryData::lock_png, BinaryData::lock_pngSize).rescaled (13, 13), 43 + 2, 339 + 2);

    g.drawImageAt (skin (31), 15, 459);
    g.drawImageAt (skin (28), 91, 460);
    g.setColour (juce::Colour (0xffb5bac0));
    g.setFont (font (false, 14.0f));
    g.drawText ("Patterns", juce::Rectangle<int> (158, 477, 85, 14), juce::Justification::centred);
    g.drawText ("Tempo: 1/32", juce::Rectangle<int> (257, 477, 85, 14), juce::Justification::centred);

    // With the texts "1" to "32" sorted as strings, the order runs "1", "10", "11", ..., "19",
    // "2", "20", and so on.
    juce::StringArray texts;   // the step-number images come in the alphabetical order of their texts
    for (int i = 1; i <= 32; ++i)
        texts.add (juce::String (i));
    // The false argument asks for a case-sensitive sort. For digit-only texts the result is the
    // plain character order either way.
    texts.sort (false);

    for (int n = 1; n <= 32; ++n)
    {
        // k is the position of n's text in that string order. For n = 2, k = 11. The images come
        // in pairs, 45 + 2k and 46 + 2k, so steps 1 to 16 take the second of their pair and steps
        // 17 to 32 take the first. Each step sits 20 pixels to the right of the one before.
        const auto k = texts.indexOf (juce::String (n));
        g.drawImageAt (skin (n <= 16 ? 46 + 2 * k : 45 + 2 * k), 144 + 4 + 20 * (n - 1), 519);
    }
    // This picture lands 3 pixels right of the row's left edge plus five steps, which is one pixel
    // left of step 6.
    g.drawImageAt (skin (34), 144 + 20 * 5 + 3, 519);

    // Five lanes, drawn upward from y = 620 in 20-pixel rows. Each lane has 32 step cells plus the
    // lane's own buttons at the left and right.
    for (int t = 0; t < 5; ++t)
    {
        const auto y = 620 - 20 * t;
        for (int i = 0; i < 32; ++i)
        {
            // This gives a fixed pseudo-pattern so both the on and off cells show. Lane 0 also
            // lights every fourth step. For example, in lane 0, step i = 5 is on because 35 % 5 ==
            // 0.
            const auto on = ((i * 7 + t * 3) % 5 == 0) || (t == 0 && i % 4 == 0);
            // Steps alternate between two cell designs in blocks of four: indices 0 to 3, 8 to 11
            // and so on use one design, and the rest use the other.
            const auto groupA = i % 8 < 4;
            g.drawImageAt (skin (groupA ? (on ? 41 : 40) : (on ? 38 : 37)), 146 + 2 + 20 * i, 496 + 122 - 20 * t);
        }
        // In each column, exactly one lane (lane 2, 1 or 3) shows its lit variant, so the on and
        // off pictures appear side by side.
        g.drawImageAt (skin (t == 2 ? 17 : 16), 99, y);
        g.drawImageAt (skin (t == 1 ? 44 : 43), 121, y);
        g.drawImageAt (skin (t == 3 ? 2 : 1), 799, y);
        g.drawImageAt (skin (32), 828, y);
        g.drawImageAt (skin (114), 859, y);
    }
}

// Draws a bold 13-pixel label on a single 16-pixel-high line. Text wider than the given width is
// cut by drawText.
void caption (juce::Graphics& g, const juce::String& text, int x, int y, int width = 400)
{
    g.setColour (juce::Colour (0xffb5bac0));
    g.setFont (font (true, 13.0f));
    g.drawText (text, x, y, width, 16, juce::Justification::centredLeft);
}

/** Eight frames of one strip of each kind, left to right from the start of the travel to its end. */
void drawStrips (juce::Graphics& g, int x, int y)
{
    // Each entry pairs a skin strip number with the name printed in the caption. The caption also
    // gives the strip's pixel size.
    const std::pair<int, const char*> strips[] = { { 109, "Volume 109" }, { 23, "Pitch 23" }, { 5, "Decay 5" }, { 18, "Pan 18" },
                                                   { 4, "Cutoff 4" }, { 36, "Reverb 36" } };
    for (const auto& [number, name] : strips)
    {
        const auto strip = skin (number);
        caption (g, juce::String (name) + " (" + juce::String (strip.getWidth()) + " x " + juce::String (strip.getHeight()) + ")", x, y);
        y += 18;
        for (int i = 0; i < 8; ++i)
            drawFrame (g, strip, i * 64 / 7, x + i * 116, y);
        // Moves down by one frame's height plus a 6-pixel gap, so strips of different sizes stack
        // without overlapping.
        y += strip.getHeight() / 65 + 6;
    }
}

void drawButtons (juce::Graphics& g, int x, int y)
{
    caption (g, "Track buttons, toggles, steps and step numbers (off / on), 2x", x, y);
    y += 20;
    // Each pair is an off picture and its on picture. Both are drawn at twice their size, 4 pixels
    // apart, with 10 extra pixels between pairs.
    const std::pair<int, int> pairs[] = { { 16, 17 }, { 43, 44 }, { 1, 2 }, { 32, 33 }, { 114, 115 }, { 40, 41 }, { 37, 38 } };
    auto cx = x;
    for (const auto& [off, on] : pairs)
    {
        for (const auto number : { off, on })
        {
            const auto image = skin (number);
            g.drawImage (image, cx, y, image.getWidth() * 2, image.getHeight() * 2, 0, 0, image.getWidth(), image.getHeight());
            cx += image.getWidth() * 2 + 4;
        }
        cx += 10;
    }
    // 46 pixels makes room for the first row before the second row starts.
    y += 46;
    cx = x;
    for (const auto number : { 30, 31, 28, 29, 34 })
    {
        const auto image = skin (number);
        g.drawImage (image, cx, y, image.getWidth() * 2, image.getHeight() * 2, 0, 0, image.getWidth(), image.getHeight());
        cx += image.getWidth() * 2 + 10;
    }
    // Shows the first six step-number pictures in both states. Lit is 0 or 1, so the index runs
    // 45, 46, 47, ... to match the pairing used in drawWindow.
    for (int k = 0; k < 6; ++k)
        for (const auto lit : { 0, 1 })
        {
            const auto image = skin (45 + 2 * k + lit);
            g.drawImage (image, cx, y, image.getWidth() * 2, image.getHeight() * 2, 0, 0, image.getWidth(), image.getHeight());
            cx += image.getWidth() * 2 + 4;
        }
}

void drawTopBarPictures (juce::Graphics& g, int x, int y)
{
    caption (g, "Top-bar pictures (off / on, double size), lock badges, two.png, icons", x, y);
    y += 20;
    g.setColour (juce::Colour (0xff1d1e20));
    // A dark band, 64 pixels high, behind the pictures, close to the top bar they belong on.
    g.fillRect (x, y, 900, 64);
    const std::pair<const char*, int> pictures[] = {
        { BinaryData::prev_off_2x_png, BinaryData::prev_off_2x_pngSize }, { BinaryData::prev_on_2x_png, BinaryData::prev_on_2x_pngSize },
        { BinaryData::next_off_2x_png, BinaryData::next_off_2x_pngSize }, { BinaryData::next_on_2x_png, BinaryData::next_on_2x_pngSize },
        { BinaryData::save_off_2x_png, BinaryData::save_off_2x_pngSize }, { BinaryData::save_on_2x_png, BinaryData::save_on_2x_pngSize },
        { BinaryData::delete_off_2x_png, BinaryData::delete_off_2x_pngSize }, { BinaryData::delete_on_2x_png, BinaryData::delete_on_2x_pngSize },
        { BinaryData::random_off_2x_png, BinaryData::random_off_2x_pngSize }, { BinaryData::random_on_2x_png, BinaryData::random_on_2x_pngSize },
        { BinaryData::bell_off_2x_png, BinaryData::bell_off_2x_pngSize }, { BinaryData::bell_on_2x_png, BinaryData::bell_on_2x_pngSize },
        { BinaryData::more_off_2x_png, BinaryData::more_off_2x_pngSize }, { BinaryData::more_on_2x_png, BinaryData::more_on_2x_pngSize },
        { BinaryData::bypass_off_2x_png, BinaryData::bypass_off_2x_pngSize }, { BinaryData::bypass_on_2x_png, BinaryData::bypass_on_2x_pngSize },
        { BinaryData::lock_png, BinaryData::lock_pngSize }, { BinaryData::unlock_png, BinaryData::unlock_pngSize },
        { BinaryData::two_png, BinaryData::two_pngSize } };
    auto cx = x + 6;
    for (const auto& [data, size] : pictures)
    {
        auto image = named (data, size);
        // The 64-pixel-wide pictures are the double-size ones. They are scaled to 32 x 32 with
        // high-quality resampling, while the others, such as the lock badges, are drawn at their
        // own size.
        if (image.getWidth() == 64)
            image = image.rescaled (32, 32, juce::Graphics::highResamplingQuality);
        // Centres each picture vertically in the 64-pixel band. cx then moves past it with a
        // 4-pixel gap.
        g.drawImageAt (image, cx, y + (64 - image.getHeight()) / 2);
        cx += image.getWidth() + 4;
    }
    y += 72;

    const std::pair<const char*, int> icons[] = {
        { BinaryData::quintellelogo_svg, BinaryData::quintellelogo_svgSize }, { BinaryData::corner_svg, BinaryData::corner_svgSize },
        { BinaryData::discord_svg, BinaryData::discord_svgSize }, { BinaryData::facebook_svg, BinaryData::facebook_svgSize },
        { BinaryData::instagram_svg, BinaryData::instagram_svgSize }, { BinaryData::twitter_svg, BinaryData::twitter_svgSize },
        { BinaryData::youtube_svg, BinaryData::youtube_svgSize }, { BinaryData::download_svg, BinaryData::download_svgSize },
        { BinaryData::mehblank_svg, BinaryData::mehblank_svgSize }, { BinaryData::newspaper_svg, BinaryData::newspaper_svgSize },
        { BinaryData::locksolid_svg, BinaryData::locksolid_svgSize }, { BinaryData::unlocksolid_svg, BinaryData::unlocksolid_svgSize },
        { BinaryData::settings_svg, BinaryData::settings_svgSize } };
    // The vector icons get a light band instead, so that icons drawn in dark colours stay visible.
    g.setColour (juce::Colour (0xffd2d2d2));
    g.fillRect (x, y, 900, 64);
    cx = x + 8;
    for (const auto& [data, size] : icons)
    {
        auto drawable = juce::Drawable::createFromImageData (data, static_cast<size_t> (size));
        // An icon whose data does not parse as a drawable is skipped, but its 68-pixel slot is
        // still used, so the rest keep their places.
        if (drawable != nullptr)
        {
            // Pure black paths are recoloured to a dark grey before drawing, at a fixed 48 x 48
            // size, centred and fully opaque.
            drawable->replaceColour (juce::Colours::black, juce::Colour (0xff202020));
            drawable->drawWithin (g, juce::Rectangle<float> (static_cast<float> (cx), static_cast<float> (y + 8), 48.0f, 48.0f),
                                  juce::RectanglePlacement::centred, 1.0f);
        }
        cx += 68;
    }
    y += 76;
    g.setColour (juce::Colour (0xffe0e3e6));
    g.setFont (font (false, 18.0f));
    // One sample line in each embedded face, so the two weights can be compared at the same
    // height.
    g.drawText ("Open Sans Regular: Kick Volume 100%  Snare Pitch +5.0st  Hi Hat 1 Decay 1.00sec", x, y, 900, 24, juce::Justification::centredLeft);
    g.setFont (font (true, 18.0f));
    g.drawText ("Open Sans Bold: Patterns  Tempo: 1/32  Cymbal Pan 50L", x, y + 26, 900, 24, juce::Justification::centredLeft);
}

// Calls the component's mouseDown directly with a hand-built left-button event at the given local
// point, so the click needs no window on screen. The event's pixel and original positions are the
// same point, and its click count is 1.
void pressAt (juce::Component& target, juce::Point<int> position)
{
    const auto at = position.toFloat();
    target.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                                        1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, juce::Time::getCurrentTime(), at,
                                        juce::Time::getCurrentTime(), 1, false));
}

/** A preset tree like a user's, in a throw-away shared documents folder for as long as the sheet is drawn. */
struct SheetPresets
{
    // Remembers any existing value of the variable so the destructor can put it back. The variable
    // is then pointed at a new, not-yet-existing folder under the system temp directory.
    SheetPresets()
    {
        if (const auto* value = std::getenv ("KREVO_SHARED_DOCUMENTS"))
            previous = value;
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("krevo-contact-sheet", "");
        // setenv and unsetenv are the POSIX calls; the trailing 1 overwrites any current value.
        setenv ("KREVO_SHARED_DOCUMENTS", folder.getFullPathName().toRawUTF8(), 1);

        // The presets folder is asked for only after the variable has been set, and then each
        // listed path is created as an empty file. juce::File::create also makes the missing
        // parent folders, such as Kits/Electro.
        const auto presets = orvane::GlobalSettings().getPresetsFolder();
        for (const auto* path : { "Init.zqp", "Basic.zqp", "Dusty Tape.zqp", "Factory/A 2.zqp", "Factory/A 10.zqp",
                                  "Kits/808 Classic.zqp", "Kits/Brushes.zqp", "Kits/Electro/Zap.zqp", "Patterns/Groove.ptr" })
            presets.getChildFile (path).create();
    }

    // Deletes the whole temp tree, then restores the variable. An earlier value that was set but
    // empty counts as unset and is removed.
    ~SheetPresets()
    {
        folder.deleteRecursively();
        if (previous.isNotEmpty())
            setenv ("KREVO_SHARED_DOCUMENTS", previous.toRawUTF8(), 1);
        else
            unsetenv ("KREVO_SHARED_DOCUMENTS");
    }

    // The temp folder made in the constructor and removed in the destructor.
    juce::File folder;
    // The variable's value before construction, or empty if it was unset.
    juce::String previous;
};

/** The About box over the window (fresh, then with its bubble after six logo clicks) and the preset box with its
    menu open, and the "Factory" submenu beside it. */
void drawMenusAndAbout (juce::Graphics& g, int x, int y)
{
    orvane::OrvaneLookAndFeel lookAndFeel;
    const auto background = named (BinaryData::background_new_png, BinaryData::background_new_pngSize);

    caption (g, "About box (912 x 672 window, panel at its centre): as opened, and after six clicks on the logo", x, y, 900);
    // Zero clicks gives the box as it first opens. Six clicks give the state after repeated
    // presses on the spot 120 x 35 pixels into the box.
    for (int clicks : { 0, 6 })
    {
        // The About component fills a plain 912 x 672 parent, the same size as the window, so its
        // box is placed as it would be in the editor.
        juce::Component window;
        AboutWindow about;
        window.setSize (912, 672);
        window.addChildComponent (about);
        about.setLookAndFeel (&lookAndFeel);
        about.setBounds (window.getLocalBounds());
        about.showWindow (1);
        for (int i = 0; i < clicks; ++i)
            pressAt (about, about.getBoxPosition() + juce::Point<int> (120, 35));
        about.setAlpha (1.0f);                  // the fades would finish on the message loop
        about.getBubble().setAlpha (1.0f);

        // The snapshot covers the 240 x 300 box plus a 20-pixel margin on every side. The matching
        // patch of background is drawn first, so the margin shows the window behind the box.
        const auto area = juce::Rectangle<int> (about.getBoxPosition(), about.getBoxPosition() + juce::Point<int> (240, 300)).expanded (20);
        const auto cx = x + (clicks == 0 ? 0 : 300);
        g.drawImage (background, cx, y + 20, area.getWidth(), area.getHeight(), area.getX(), area.getY(), area.getWidth(), area.getHeight());
        g.drawImageAt (about.createComponentSnapshot (area), cx, y + 20);
        // Clears the look-and-feel pointer before the component goes out of scope at the end of
        // the loop body.
        about.setLookAndFeel (nullptr);
    }

    // The presets scope must come before the box, so the box's menu lists the throw-away tree, and
    // it lasts to the end of the function.
    const SheetPresets presets;
    juce::Component window;
    window.setSize (560, 360);
    orvane::ComboboxSubmenu box;
    window.addAndMakeVisible (box);
    box.setBounds (20, 12, 202, 25);
    box.setMenuLookAndFeel (&lookAndFeel);
    // Patterns is excluded, so Patterns/Groove.ptr does not appear in the menu. Basic is then
    // marked as the current preset.
    box.setExcludedFolders ({ "Patterns" });
    box.setPresetName (orvane::GlobalSettings().getPresetsFolder().getChildFile ("Basic.zqp").getFullPathName(), false, true);
    // A press on the box fills its menu, which the iterator below then walks.
    pressAt (box, { 10, 10 });

    juce::PopupMenu::MenuItemIterator items (box.getMenu());
    // Walks the top-level items and stops at the first one that has a submenu.
    while (items.next() && items.getItem().subMenu == nullptr) {}
    // Opening the submenu with window as its parent makes the popup a child component of window,
    // so the window's snapshot can capture it. The 1 x 1 target area at (250, 60) places it beside
    // the box.
    items.getItem().subMenu->showMenuAsync (juce::PopupMenu::Options().withParentComponent (&window)
                                                .withTargetScreenArea ({ 250, 60, 1, 1 }).withStandardItemHeight (24)
                                                .withMinimumWidth (140));
    // The popup just added is the window's last child. It gets the sheet's look-and-feel so it is
    // drawn like the editor's menus.
    juce::Component::SafePointer<juce::Component> lastChild (window.getChildComponent (window.getNumChildComponents() - 1));
    if (lastChild != nullptr)
        lastChild->setLookAndFeel (&lookAndFeel);

    caption (g, "Preset box (\"Basic\" current) with its menu open; the \"Factory\" submenu beside it", x + 610, y, 560);
    // The background patch is taken from (300, 8) in the window picture, so the menu is seen over
    // part of the real background.
    g.drawImage (background, x + 610, y + 20, 560, 360, 300, 8, 560, 360);
    g.drawImageAt (window.createComponentSnapshot (window.getLocalBounds()), x + 610, y + 20);
    // The menus are closed before the function returns. Each remaining child then drops its
    // look-and-feel pointer before lookAndFeel is destroyed.
    juce::PopupMenu::dismissAllActiveMenus();
    for (int i = window.getNumChildComponents(); --i >= 0;)
        window.getChildComponent (i)->setLookAndFeel (nullptr);
}

/** The controls as the look-and-feel draws them: buttons in each state, knobs with and without their badge, the
    knob's lock menu opened for real, a menu with every kind of item, tooltips and the plug-in name label. */
void drawWidgets (juce::Graphics& g, int x, int y)
{
    // The panel sets its look-and-feel once, and every child added below draws with it unless it
    // has one of its own.
    orvane::OrvaneLookAndFeel lf;
    juce::Component panel;
    panel.setLookAndFeel (&lf);
    panel.setSize (1840, 330);

    // buttons: four top-bar pictures at half size, then a track button, each off and on
    caption (g, "OrvaneButton: off, on (toggled or lit), locked with badge; OrvaneKnob at 0, 0.5, 1 without and with badge; "
                "the value editor of a shift-press", x, y, 900);
    // Buttons and knobs are held by unique_ptr in vectors declared after the panel, so they are
    // destroyed before the panel that lists them.
    std::vector<std::unique_ptr<orvane::OrvaneButton>> buttons;
    struct ButtonShot { const char* off; int offSize; const char* on; int onSize; bool toggling; bool on_; bool locked; };
    const ButtonShot shots[] = {
        { BinaryData::bypass_off_2x_png, BinaryData::bypass_off_2x_pngSize, BinaryData::bypass_on_2x_png, BinaryData::bypass_on_2x_pngSize, true, false, false },
        { BinaryData::bypass_off_2x_png, BinaryData::bypass_off_2x_pngSize, BinaryData::bypass_on_2x_png, BinaryData::bypass_on_2x_pngSize, true, true, false },
        { BinaryData::next_off_2x_png, BinaryData::next_off_2x_pngSize, BinaryData::next_on_2x_png, BinaryData::next_on_2x_pngSize, false, false, false },
        { BinaryData::next_off_2x_png, BinaryData::next_off_2x_pngSize, BinaryData::next_on_2x_png, BinaryData::next_on_2x_pngSize, false, true, false },
        { BinaryData::bell_off_2x_png, BinaryData::bell_off_2x_pngSize, BinaryData::bell_on_2x_png, BinaryData::bell_on_2x_pngSize, true, true, true },
        { BinaryData::save_off_2x_png, BinaryData::save_off_2x_pngSize, BinaryData::save_on_2x_png, BinaryData::save_on_2x_pngSize, false, false, true } };
    auto bx = 10;
    for (const auto& shot : shots)
    {
        auto& button = *buttons.emplace_back (std::make_unique<orvane::OrvaneButton>());
        panel.addAndMakeVisible (button);
        // Each button is given two frames, off and on.
        button.frameCount = 2;
        // Toggling buttons go through setup without a parameter. The others use
        // setupWithoutParameter, and are then resized to half their picture's size, because the
        // pictures are the double-size ones.
        if (shot.toggling)
            button.setup (nullptr, named (shot.off, shot.offSize), named (shot.on, shot.onSize), bx, 30);
        else
        {
            button.setupWithoutParameter (named (shot.off, shot.offSize), named (shot.on, shot.onSize), bx, 30, nullptr);
            button.setSize (button.imageWidth / 2, button.imageHeight / 2);
        }
        // The state is set without notification, so no listener runs while the sheet is being
        // built.
        button.setToggleState (shot.on_, juce::dontSendNotification);
        button.lockBadge.setVisible (shot.locked);
        bx += button.getWidth() + 12;
    }
    // The buttons are laid out left to right with 12-pixel gaps. bx carries on from the picture
    // buttons.
    for (const auto on : { false, true })   // a track's mute button, full size, from the skin
    {
        auto& button = *buttons.emplace_back (std::make_unique<orvane::OrvaneButton>());
        panel.addAndMakeVisible (button);
        button.setup (nullptr, skin (16), skin (17), bx, 38);
        button.setToggleState (on, juce::dontSendNotification);
        bx += button.getWidth() + 12;
    }

    // knobs: the Kick Volume strip at 0, 0.5 and 1, unlocked and locked
    std::vector<std::unique_ptr<orvane::OrvaneKnob>> knobs;
    const auto strip = skin (109);
    auto kx = 10;
    for (const auto locked : { false, true })
        for (const auto value : { 0.0, 0.5, 1.0 })
        {
            auto& knob = *knobs.emplace_back (std::make_unique<orvane::OrvaneKnob>());
            panel.addAndMakeVisible (knob);
            knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            // The knob uses the same 65-frame strip that drawStrips slices. Its bounds are one
            // frame high, so exactly one frame shows.
            knob.setFilmstrip (strip, 65, false);
            knob.setBounds (kx, 90, strip.getWidth(), strip.getHeight() / 65);
            // The range 0 to 1 with a 0.001 step lets the values 0, 0.5 and 1 land exactly on the
            // strip's first, middle and last frames.
            knob.setKnobRange (0.0, 1.0, 0.001);
            knob.setValue (value, juce::dontSendNotification);
            // Only the second group of three is marked locked and shows its badge. All six are
            // lockable, so each one can open the lock menu.
            knob.lockable = true;
            knob.locked = locked;
            knob.lockBadge.setVisible (locked);
            kx += knob.getWidth() + 8;
        }

    // For the length of the call, the override makes the live modifier state report the same keys
    // as the event. The press is at (40, 40), inside the knob.
    const auto pressWith = [] (orvane::OrvaneKnob& knob, int held)
    {
        const orvane::LiveModifiers::ScopedOverride live ((juce::ModifierKeys (held)));
        const auto now = juce::Time::getCurrentTime();
        knob.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 40.0f, 40.0f },
                                          juce::ModifierKeys (held), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                          &knob, &knob, now, { 40.0f, 40.0f }, now, 1, false));
    };

    // the middle knob bound to Kick Volume, with the value editor a shift-press opens, faded in
    KrevoAudioProcessor processor;
    // Binds the middle unlocked knob, at 0.5, to the first parameter of a real processor, so the
    // shift-press editor shows that parameter's text.
    knobs[1]->setParameter (processor.parameters[0]);
    pressWith (*knobs[1], juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    // Cancelling with true jumps the editor's fade straight to its end state. Without it, the
    // snapshot would catch it partly transparent.
    if (auto* editor = knobs[1]->getValueEditor())
        juce::Desktop::getInstance().getAnimator().cancelAnimation (editor, true);

    // the last knob's lock menu, opened as a right press would, its submenu opened from the keyboard
    pressWith (*knobs.back(), juce::ModifierKeys::rightButtonModifier);
    std::vector<juce::Component*> menus;
    // Any child of the panel that is not a button, knob or value editor is taken to be a menu that
    // the presses opened.
    for (auto* child : panel.getChildren())
        if (dynamic_cast<orvane::OrvaneButton*> (child) == nullptr && dynamic_cast<orvane::OrvaneKnob*> (child) == nullptr
            && dynamic_cast<orvane::KnobValueEditor*> (child) == nullptr)
            menus.push_back (child);
    if (! menus.empty())
    {
        // The first menu is moved to the right of the controls. A down key then a right key
        // highlight the first item and open its submenu.
        menus.front()->setTopLeftPosition (700, 30);
        menus.front()->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menus.front()->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
        // Whatever new child appeared after the keys, neither a known control nor an earlier menu,
        // is placed 4 pixels inside the first menu's right edge, so the two overlap slightly.
        for (auto* child : panel.getChildren())
            if (child != menus.front() && std::find (menus.begin(), menus.end(), child) == menus.end()
                && dynamic_cast<orvane::OrvaneButton*> (child) == nullptr && dynamic_cast<orvane::OrvaneKnob*> (child) == nullptr
                && dynamic_cast<orvane::KnobValueEditor*> (child) == nullptr)
                child->setTopLeftPosition (menus.front()->getRight() - 4, 30);
    }

    g.setColour (juce::Colour (0xff1d1e20));
    // The fill starts 20 pixels lower, leaving the caption row clear. The snapshot is drawn at y
    // and covers the whole 1840 x 330 panel, including the menus placed at x = 700.
    g.fillRect (x, y + 20, 680, 170);
    g.drawImageAt (panel.createComponentSnapshot (panel.getLocalBounds()), x, y);
    juce::PopupMenu::dismissAllActiveMenus();
    // After dismissing, up to 50 pending messages are run so the closing menus can finish before
    // the panel and the processor go out of scope.
    for (int i = 0; i < 50; ++i)
        juce::dispatchNextMessageOnSystemQueue (true);

    caption (g, "Menus: a knob's lock menu (opened live) and every kind of item; tooltips; the plug-in name label", x + 700, y, 900);

    // a menu with every kind of item, drawn item by item as a popup window draws them
    const auto mx = x + 1060, my = y + 20;
    // Each row gives the arguments that drawPopupMenuItem or drawPopupMenuSectionHeader takes. The
    // header flag picks the section-header call, and the separator flag marks the short divider
    // row.
    struct Row { const char* text; const char* shortcut; int height; bool separator, active, highlighted, ticked, sub, header; };
    const Row rows[] = {
        { "Factory", "", 24, false, true, false, false, false, true },
        { "Init", "", 24, false, true, false, true, false, false },
        { "Basic", "", 24, false, true, true, false, true, false },
        { "Dusty Tape Kit", "Ctrl+S", 24, false, true, false, false, false, false },
        { "", "", 10, true, true, false, false, false, false },
        { "Disabled item", "", 24, false, false, false, false, false, false },
        { "Open presets folder", "", 24, false, true, false, false, false, false } };
    // Starts at 4 for a 2-pixel border at the top and bottom. The seven rows add 6 × 24 + 10, so
    // the image is 158 pixels high.
    auto menuHeight = 4;
    for (const auto& row : rows)
        menuHeight += row.height;
    // The image is transparent at first, so only what the look-and-feel draws appears on the
    // sheet.
    juce::Image menu (juce::Image::ARGB, 240, menuHeight, true);
    {
        juce::Graphics mg (menu);
        lf.drawPopupMenuBackground (mg, menu.getWidth(), menu.getHeight());
        auto iy = 2;
        for (const auto& row : rows)
        {
            // The saved state is restored after each row, so the next setOrigin starts from the
            // image's corner again rather than adding up.
            const juce::Graphics::ScopedSaveState state (mg);
            mg.setOrigin (2, iy);
            if (row.header)
                lf.drawPopupMenuSectionHeader (mg, { 0, 0, 236, row.height }, row.text);
            else
                lf.drawPopupMenuItem (mg, { 0, 0, 236, row.height }, row.separator, row.active, row.highlighted, row.ticked,
                                      row.sub, row.text, row.shortcut, nullptr, nullptr);
            iy += row.height;
        }
    }
    g.setColour (juce::Colour (0xff1d1e20));
    g.fillRect (mx - 10, my, 720, 200);
    g.drawImageAt (menu, mx, my + 10);

    // tooltips: one line and a long one that wraps
    auto tx = mx + 260;
    for (const auto* text : { "Kick Volume", "Randomize: sets every unlocked knob to a random value; locked knobs keep theirs" })
    {
        // Only the tooltip's size is wanted here. The screen position (0, 0) and a 2000 x 2000
        // parent area leave the look-and-feel free to choose its own width and wrapping.
        const auto bounds = lf.getTooltipBounds (text, { 0, 0 }, { 0, 0, 2000, 2000 });
        juce::Image tip (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
        {
            juce::Graphics tg (tip);
            lf.drawTooltip (tg, text, tip.getWidth(), tip.getHeight());
        }
        g.drawImageAt (tip, tx, my + 10);
        // Tooltips are laid out left to right with a 12-pixel gap.
        tx += tip.getWidth() + 12;
    }

    // the plug-in name label, always bold 27 whatever font it is given
    juce::Label name ("pluginName", "Krevo 1.6.2");
    name.setLookAndFeel (&lf);
    name.setColour (juce::Label::textColourId, juce::Colour (0xffd2d2d2));
    // An 11-point font is set on purpose, so the snapshot shows the size the look-and-feel uses
    // for this label instead.
    name.setFont (juce::Font (11.0f));
    name.setBounds (0, 0, 240, 40);
    g.drawImageAt (name.createComponentSnapshot (name.getLocalBounds()), mx + 260, my + 120);
    name.setLookAndFeel (nullptr);

    // The knobs and the panel drop their look-and-feel pointer before lf, declared first, is
    // destroyed last.
    for (auto& knob : knobs)
        knob->setLookAndFeel (nullptr);
    panel.setLookAndFeel (nullptr);
}

/** The settings dialog and the pattern-name dialog over the window, each cut out around its box: as opened, and in
    the states that refuse to save (a field that is no note name, a name that cannot be a file). */
void drawDialogs (juce::Graphics& g, int x, int y)
{
    const SheetPresets presets;   // the name dialog asks the pattern folder, which must not be the user's
    orvane::OrvaneLookAndFeel lookAndFeel;
    const auto background = named (BinaryData::background_new_png, BinaryData::background_new_pngSize);

    // Cuts a box from a full-window dialog with a 20-pixel margin. It draws the caption above and
    // the matching patch of background under the snapshot, so the margin looks like the window
    // behind.
    const auto drawCut = [&] (juce::Component& dialog, juce::Rectangle<int> box, int cx, const juce::String& text)
    {
        const auto area = box.expanded (20);
        caption (g, text, cx, y, area.getWidth());
        g.drawImage (background, cx, y + 20, area.getWidth(), area.getHeight(), area.getX(), area.getY(), area.getWidth(), area.getHeight());
        g.drawImageAt (dialog.createComponentSnapshot (area), cx, y + 20);
    };

    // The dialog is drawn twice, first in its default state and then in a state it refuses to
    // save.
    for (const auto refusing : { false, true })
    {
        juce::Component window;
        SettingsWindow dialog;
        window.setSize (912, 672);
        window.addChildComponent (dialog);
        dialog.setLookAndFeel (&lookAndFeel);
        dialog.setBounds (window.getLocalBounds());

        // The refusing case turns velocity off, turns note-off detection on and picks curve 2. The
        // other case uses values that differ only in those three fields.
        auto values = SettingsWindow::Values {};
        values.velocityEnabled = ! refusing;
        values.detectNoteOff = refusing;
        values.velocityCurve = refusing ? 2 : 0;
        dialog.showValues (values);

        if (refusing)
        {
            // The text is set without notification, so the change handler is then called by hand
            // to make the dialog check the field and show the result before the snapshot.
            dialog.getNoteEditor (1).setText ("H2", false);
            dialog.textEditorTextChanged (dialog.getNoteEditor (1));
        }

        // The box is the fixed boxWidth by boxHeight rectangle starting at the dialog's box
        // position.
        drawCut (dialog, { dialog.getBoxPosition(), dialog.getBoxPosition() + juce::Point<int> (SettingsWindow::boxWidth, SettingsWindow::boxHeight) },
                 x + (refusing ? 490 : 0), refusing ? "Settings: Snare \"H2\", Velocity off, Stop with Note Off" : "Settings as a new instance opens it");
        dialog.setLookAndFeel (nullptr);
    }

    // Each entry is a name put into the dialog and the caption drawn over its cut-out: empty as
    // opened, a plain name and a path-like name.
    const std::pair<const char*, const char*> names[] = { { "", "Pattern name: opened" }, { "Groove 2", "... typed" },
                                                          { "../x", "... refused" } };
    auto cx = x + 980;
    for (const auto& [name, text] : names)
    {
        juce::Component window;
        SetPatternNameWindow dialog;
        window.setSize (912, 672);
        window.addChildComponent (dialog);
        dialog.setLookAndFeel (&lookAndFeel);
        dialog.setBounds (window.getLocalBounds());
        dialog.setPatternName (name);
        dialog.showWindow();
        // saveName is called for each of the three names before the snapshot, so the cut-out shows
        // the state that follows an attempt to save that name.
        dialog.saveName();
        drawCut (dialog, dialog.getBoxBounds(), cx, text);
        // Each cut-out is placed 50 pixels past the right edge of the previous box.
        cx += dialog.getBoxBounds().getWidth() + 50;
        dialog.setLookAndFeel (nullptr);
    }
}

juce::AudioBuffer<float> readSample (const char* data, int size)
{
    juce::WavAudioFormat wav;
    // The stream borrows the embedded bytes without copying them (the false argument), and the
    // reader takes ownership of the stream. Data that is not a WAV gives a null reader and an
    // empty buffer.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (data, static_cast<size_t> (size), false), true));
    if (reader == nullptr)
        return {};
    // One channel only. The read fills it from the file's left channel, or from its only channel,
    // starting at sample 0 for the full length.
    juce::AudioBuffer<float> buffer (1, static_cast<int> (reader->lengthInSamples));
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    return buffer;
}

/** Magnitude spectrum in dB of the first 2^order samples, Hann-windowed (plain radix-2 FFT). */
std::vector<float> spectrumDb (const juce::AudioBuffer<float>& buffer, int order)
{
    // Order 13 gives n = 8192. A buffer shorter than n leaves the remaining entries at zero, so
    // the transform runs on a zero-padded signal.
    const auto n = 1 << order;
    std::vector<std::complex<double>> x (static_cast<size_t> (n));
    for (int i = 0; i < n && i < buffer.getNumSamples(); ++i)
        x[static_cast<size_t> (i)] = buffer.getSample (0, i) * (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / n));

    // Reorders the input into bit-reversed index order for the in-place butterflies. j is i with
    // its bits mirrored; for n = 8, i = 1 swaps with 4 and i = 3 with 6, and each pair is swapped
    // once because of the i < j check.
    for (int i = 1, j = 0; i < n; ++i)
    {
        auto bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[static_cast<size_t> (i)], x[static_cast<size_t> (j)]);
    }
    // Each pass merges transforms of half the length into ones of twice that. w is the twiddle
    // step e^(−2πi/length), and wk advances through its powers within each block.
    for (int length = 2; length <= n; length <<= 1)
    {
        const auto w = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi / length);
        for (int i = 0; i < n; i += length)
        {
            std::complex<double> wk (1.0);
            for (int k = 0; k < length / 2; ++k, wk *= w)
            {
                const auto a = x[static_cast<size_t> (i + k)];
                const auto b = x[static_cast<size_t> (i + k + length / 2)] * wk;
                x[static_cast<size_t> (i + k)] = a + b;
                x[static_cast<size_t> (i + k + length / 2)] = a - b;
            }
        }
    }

    // Only the first n/2 bins are kept, up to half the sample rate. The factor 4/n makes a
    // full-scale sine read near 0 dB: 2 for the one-sided spectrum and 2 for the Hann window's 0.5
    // mean gain. The 1e-9 keeps log10 finite on silent bins, giving about −180 dB.
    std::vector<float> db (static_cast<size_t> (n / 2));
    for (size_t i = 0; i < db.size(); ++i)
        db[i] = static_cast<float> (20.0 * std::log10 (std::abs (x[i]) * 4.0 / n + 1.0e-9));
    return db;
}

/** Waveform and spectrum of variant 1 of each bank, with the envelopes of all fifteen variants. */
void drawSamples (juce::Graphics& g, int x, int y)
{
    // variants 1, 8 and 15 of each bank
    struct Bank { const char* name; int firstSlot; double seconds; };
    // Each bank has 15 consecutive sample slots starting at firstSlot. seconds is how much of each
    // sample the waveform panel spans.
    const Bank banks[] = { { "Kick", 0, 0.3 }, { "Snare", 15, 0.3 }, { "Noise 1 (hats, cymbal)", 30, 4.0 },
                           { "Noise 2 (hi hat 2)", 45, 2.0 } };
    constexpr int shownVariants[] = { 0, 7, 14 };
    // One colour per shown variant, in the order of shownVariants.
    const juce::Colour variantColours[] = { juce::Colour (0xfff29b38), juce::Colour (0xff5fb8d6), juce::Colour (0xffb58be0) };

    for (const auto& bank : banks)
    {
        caption (g, juce::String (bank.name) + ": waveform of variants 1, 8, 15 over " + juce::String (bank.seconds, 1)
                    + " s; spectrum of the first 8192 samples, 20 Hz .. 20 kHz, 0 .. -90 dB", x, y, 900);
        y += 18;
        const juce::Rectangle<float> wave (static_cast<float> (x), static_cast<float> (y), 440.0f, 120.0f);
        const juce::Rectangle<float> spectrumArea (static_cast<float> (x + 460), static_cast<float> (y), 440.0f, 120.0f);
        g.setColour (juce::Colour (0xff1b1c1e));
        g.fillRect (wave);
        g.fillRect (spectrumArea);
        g.setColour (juce::Colour (0xff3a3c40));
        g.drawHorizontalLine (static_cast<int> (wave.getCentreY()), wave.getX(), wave.getRight());
        // The spectrum's x axis is logarithmic over the three decades from 20 Hz to 20 kHz. 100
        // Hz, 1 kHz and 10 kHz fall about 102, 249 and 396 pixels into the 440-pixel panel.
        for (const auto hz : { 100.0, 1000.0, 10000.0 })
            g.drawVerticalLine (static_cast<int> (spectrumArea.getX() + spectrumArea.getWidth() * std::log (hz / 20.0) / std::log (1000.0)), spectrumArea.getY(), spectrumArea.getBottom());

        for (size_t v = 0; v < std::size (shownVariants); ++v)
        {
            const auto wav = krevo::sampleWav (bank.firstSlot + shownVariants[v]);
            const auto buffer = readSample (wav.data, wav.size);
            // Assumes 44.1 kHz. For the kick, 0.3 s is 13230 samples, and a shorter sample is
            // shown whole.
            const auto shown = std::min (buffer.getNumSamples(), static_cast<int> (bank.seconds * 44100.0));
            // The first variant is drawn most opaque, so it stays readable where the three
            // overlap.
            g.setColour (variantColours[v].withAlpha (v == 0 ? 0.9f : 0.5f));
            for (int px = 0; px < static_cast<int> (wave.getWidth()); ++px)
            {
                // Each pixel column covers its share of the shown samples, about 30 samples for
                // the kick. The column always has at least one sample, and a vertical line is
                // drawn from its minimum to its maximum.
                const auto from = shown * px / static_cast<int> (wave.getWidth());
                const auto to = std::max (from + 1, shown * (px + 1) / static_cast<int> (wave.getWidth()));
                const auto range = buffer.findMinMax (0, from, to - from);
                // A full-scale sample reaches 58 pixels from the centre line of the 120-pixel
                // panel, leaving 2 pixels at each edge. The extra pixel makes a flat stretch still
                // show as a one-pixel line.
                g.drawVerticalLine (static_cast<int> (wave.getX()) + px, wave.getCentreY() - range.getEnd() * 58.0f,
                                    wave.getCentreY() - range.getStart() * 58.0f + 1.0f);
            }

            // Order 13 matches the 8192 used below to turn a frequency into a bin.
            const auto db = spectrumDb (buffer, 13);
            juce::Path curve;
            for (int px = 0; px < static_cast<int> (spectrumArea.getWidth()); ++px)
            {
                // Pixel px maps to 20·1000^(px/440) Hz. Its bin is hz · 8192 / 44100, truncated:
                // 20 Hz is bin 3, about 5.4 Hz per bin, and the index is clamped to the last bin.
                const auto hz = 20.0 * std::pow (1000.0, px / static_cast<double> (spectrumArea.getWidth()));
                const auto bin = std::min (db.size() - 1, static_cast<size_t> (hz * 8192.0 / 44100.0));
                // Levels are clamped to 0 to −90 dB. 0 dB sits at the top edge and −90 dB at the
                // bottom.
                const auto level = juce::jlimit (-90.0f, 0.0f, db[bin]);
                const auto py = spectrumArea.getY() - level / 90.0f * spectrumArea.getHeight();
                if (px == 0)
                    curve.startNewSubPath (spectrumArea.getX(), py);
                else
                    curve.lineTo (spectrumArea.getX() + static_cast<float> (px), py);
            }
            g.strokePath (curve, juce::PathStrokeType (1.0f));
        }
        // Moves down by the 120-pixel panel plus an 8-pixel gap before the next bank.
        y += 128;
    }
}

/** Prints the measured character of each bank: what the ears would check, in numbers. */
void printSampleFigures()
{
    struct Bank { const char* name; double seconds; };
    // seconds is the window over which RMS and the band shares are measured. Peak and DC use the
    // whole sample.
    const Bank banks[] = { { "kick", 0.2 }, { "snare", 0.2 }, { "noise1", 1.0 }, { "noise2", 1.0 } };

    std::cout << "bank    peak dBFS      max |DC|   RMS dB over window   share <150 Hz   share >4 kHz\n";
    for (int b = 0; b < 4; ++b)
    {
        // Each column is printed as the lowest and highest value across the bank's fifteen
        // variants.
        juce::Range<double> peak, rmsDb, low, high;   // over the fifteen variants
        auto maxDc = 0.0;
        for (int v = 0; v < 15; ++v)
        {
            const auto wav = krevo::sampleWav (b * 15 + v);
            const auto buffer = readSample (wav.data, wav.size);
            const auto n = std::min (buffer.getNumSamples(), static_cast<int> (banks[b].seconds * 44100.0));
            // The filters are made fresh for each variant, so no filter state carries over from
            // one sample into the next.
            juce::IIRFilter lowPass, highPass;
            lowPass.setCoefficients (juce::IIRCoefficients::makeLowPass (44100.0, 150.0));
            highPass.setCoefficients (juce::IIRCoefficients::makeHighPass (44100.0, 4000.0));
            auto sum = 0.0, energy = 0.0, lowEnergy = 0.0, highEnergy = 0.0;
            // The DC sum runs over the whole sample, while the energy sums below stop at n.
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                sum += buffer.getSample (0, i);
            for (int i = 0; i < n; ++i)
            {
                const auto x = buffer.getSample (0, i);
                energy += double (x) * x;
                // Low and high energy are the signal's energy after a 150 Hz low-pass and a 4 kHz
                // high-pass. Dividing each by the unfiltered energy gives a share, for example 0.6
                // below 150 Hz.
                lowEnergy += std::pow (double (lowPass.processSingleSampleRaw (x)), 2.0);
                highEnergy += std::pow (double (highPass.processSingleSampleRaw (x)), 2.0);
            }
            // The peak comes from the largest absolute sample over the whole buffer, and RMS from
            // the mean energy over the first n samples.
            const auto p = 20.0 * std::log10 (double (buffer.getMagnitude (0, buffer.getNumSamples())));
            const auto r = 10.0 * std::log10 (energy / n);
            // The first variant sets each range to a single point. Taking the union with a default
            // range would wrongly pull every range toward 0.
            peak = v == 0 ? juce::Range<double> (p, p) : peak.getUnionWith (p);
            rmsDb = v == 0 ? juce::Range<double> (r, r) : rmsDb.getUnionWith (r);
            low = v == 0 ? juce::Range<double> (lowEnergy / energy, lowEnergy / energy) : low.getUnionWith (lowEnergy / energy);
            high = v == 0 ? juce::Range<double> (highEnergy / energy, highEnergy / energy) : high.getUnionWith (highEnergy / energy);
            // DC is the sample's mean value, and the column keeps the largest absolute mean in the
            // bank.
            maxDc = std::max (maxDc, std::abs (sum / buffer.getNumSamples()));
        }
        // Columns are padded by hand to line up under the header. Peaks and band shares are
        // printed with 2 decimals, DC with 7 and RMS with 1.
        std::cout << juce::String (banks[b].name).paddedRight (' ', 8) << juce::String (peak.getStart(), 2) << ".." << juce::String (peak.getEnd(), 2)
                  << "   " << juce::String (maxDc, 7) << "   " << juce::String (rmsDb.getStart(), 1) << ".." << juce::String (rmsDb.getEnd(), 1)
                  << " (" << banks[b].seconds << " s)      " << juce::String (low.getStart(), 2) << ".." << juce::String (low.getEnd(), 2)
                  << "       " << juce::String (high.getStart(), 2) << ".." << juce::String (high.getEnd(), 2) << "\n";
    }
}

// The editor's own small pieces: the waiting layer over a half-size canvas, and the bell with its unread badge.
void drawEditorPieces (juce::Graphics& g, int x, int y)
{
    caption (g, "Loading overlay over the canvas (half size); bell with unread badge: 1, 12, none (4x)", x, y, 640);
    {
        // The saved state keeps the origin, the half-size scale and the clip from affecting what
        // is drawn after this block.
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (x, y + 20);
        // At half scale, the 912 x 672 canvas takes 456 x 336 pixels on the sheet.
        g.addTransform (juce::AffineTransform::scale (0.5f));
        g.drawImageAt (named (BinaryData::background_new_png, BinaryData::background_new_pngSize), 0, 0);
        orvane::LoadingOverlay overlay;
        overlay.setSize (912, 672);
        overlay.dots = "..";
        // The clip limits the overlay's painting to its own 912 x 672 bounds.
        g.reduceClipRegion (overlay.getLocalBounds());
        // paintEntireComponent draws the overlay in its local coordinates, at the current origin,
        // with no window needed.
        overlay.paintEntireComponent (g, false);
    }

    const auto bell = named (BinaryData::bell_off_2x_png, BinaryData::bell_off_2x_pngSize);
    const auto cx = x + 480;
    // Badge counts 1, 12 and 0. Each box is 30 x 28 at 4x scale, so it takes 120 x 112 pixels, and
    // y moves down by 120 after each.
    for (const auto count : { 1, 12, 0 })
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (cx, y + 40);
        g.addTransform (juce::AffineTransform::scale (4.0f));
        g.setColour (juce::Colour (0xff232323));
        g.fillRect (0, 0, 30, 28);
        g.drawImage (bell, 5, 6, 20, 20, 0, 0, bell.getWidth(), bell.getHeight());
        orvane::OrvaneTopNotificationAmount badge;
        badge.setBounds (17, 3, 11, 16);
        badge.count = count;
        // The origin is moved inside the scaled space to match the badge's (17, 3) bounds, because
        // paintEntireComponent paints at the origin and ignores where the component's bounds place
        // it.
        g.setOrigin (17, 3);
        badge.paintEntireComponent (g, false);
        y += 120;
    }
}
} // namespace

int main (int argc, char* argv[])
{
    // Exactly one argument, the output path, is accepted; anything else prints the usage and exits
    // with 2.
    if (argc != 2)
    {
        std::cerr << "usage: krevo-contact-sheet <output.png>\n";
        return 2;
    }
    // JUCE is set up before any image, font or component is made. Objects declared after it are
    // destroyed before it shuts down.
    const juce::ScopedJuceInitialiser_GUI juce;
    const SheetFonts fonts;
    // The pointer is published only after the fonts exist, and every drawing call below uses it
    // through font.
    sheetFonts = &fonts;

    // An opaque RGB sheet, 1860 x 2290, filled with a dark colour before anything is drawn over
    // it.
    juce::Image sheet (juce::Image::RGB, 1860, 2290, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff141516));
    {
        // drawWindow works in window coordinates, so the origin is moved to (10, 10) only inside
        // this saved state.
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (10, 10);
        drawWindow (g);
    }
    drawStrips (g, 940, 10);
    drawButtons (g, 10, 700);
    drawTopBarPictures (g, 10, 880);
    drawSamples (g, 940, 700);
    drawWidgets (g, 10, 1300);
    drawMenusAndAbout (g, 10, 1540);
    drawDialogs (g, 10, 1950);
    drawEditorPieces (g, 1200, 1545);
    // The sample figures go to standard output, apart from the image.
    printSampleFigures();

    // The output path is taken relative to the current working directory.
    juce::FileOutputStream out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // Rewinding and truncating makes an existing file lose any bytes past the new PNG. Any failure
    // to open, truncate or encode ends with exit code 1.
    if (! out.openedOk() || ! out.setPosition (0) || ! out.truncate().wasOk() || ! juce::PNGImageFormat().writeImageToStream (sheet, out))
    {
        std::cerr << "krevo-contact-sheet: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
