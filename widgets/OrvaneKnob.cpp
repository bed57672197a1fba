/*
 * Draws a knob as one frame of a film strip and routes its mouse presses. Alt, shift and right
 * presses are taken from the slider; only plain presses reach it. The lock menu is rebuilt before
 * each showing, and its result becomes lock state plus action messages to the owner. The value
 * editor is created on the first shift press and reused after that.
 */
#include "widgets/OrvaneKnob.h"

#include "resources/Resources.h"
#include "widgets/KnobValueEditor.h"
#include "widgets/LiveModifiers.h"
#include "widgets/LockMessages.h"

#include <cmath>
#include <utility>

namespace orvane
{
namespace
{
// Parses an embedded image into a drawable and repaints its black parts in the given colour. A
// negative size is clamped to 0, and a failed parse returns null unchanged.
std::unique_ptr<juce::Drawable> icon (const char* data, int size, juce::Colour colour)
{
    auto drawable = juce::Drawable::createFromImageData (data, static_cast<size_t> (juce::jmax (0, size)));
    if (drawable != nullptr)
        drawable->replaceColour (juce::Colours::black, colour);
    return drawable;
}
} // namespace

OrvaneKnob::OrvaneKnob()
    : juce::Slider (juce::String())
{
    lockBadge.setImage (juce::ImageCache::getFromMemory (BinaryData::lock_png, BinaryData::lock_pngSize));
    lockBadge.setBounds (2, 2, 13, 13);
    lockBadge.setInterceptsMouseClicks (false, false);
    addChildComponent (lockBadge);
    // At construction this is the default look-and-feel; lookAndFeelChanged and showContextMenu
    // keep the menu in step with it later.
    contextMenu.setLookAndFeel (&getLookAndFeel());
}

OrvaneKnob::~OrvaneKnob() = default;

void OrvaneKnob::setParameter (QuintelleOrvane::OrvaneParameterBase* newParameter)
{
    // A null argument is ignored, so an existing binding can't be cleared through this call.
    if (newParameter != nullptr)
        parameter = newParameter;
}

void OrvaneKnob::setKnobRange (double minimum, double maximum, double interval)
{
    setRange (minimum, maximum, interval);
    // Cached for paint: a range of 0..10 gives a span of 10. An empty or reversed range gives 0 or
    // less, which paint treats as the first frame.
    valueSpan = maximum - minimum;
}

void OrvaneKnob::setFilmstrip (const juce::Image& strip, int numFrames, bool framesSideBySide)
{
    filmstrip = strip;
    // Everything is reset first, so a rejected strip leaves all sizes at 0 and paint draws
    // nothing.
    frameCount = lastFrame = 0;
    frameWidth = frameHeight = 0;
    sideBySide = framesSideBySide;

    if (strip.isValid() && numFrames >= 1)
    {
        frameCount = numFrames;
        lastFrame = numFrames - 1;
        // Integer division: a 64-pixel-wide stacked strip with 128 frames of 64 x 64 gives a frame
        // of 64 x 64, read at the y offset frame * 64.
        frameWidth = framesSideBySide ? strip.getWidth() / numFrames : strip.getWidth();
        frameHeight = framesSideBySide ? strip.getHeight() : strip.getHeight() / numFrames;
    }

    repaint();
}

juce::String OrvaneKnob::getTextFromValue (double value)
{
    return parameter != nullptr ? parameter->getText (static_cast<float> (value), 4) : juce::String ("na");
}

//======================================================================================================================
void OrvaneKnob::paint (juce::Graphics& g)
{
    if (frameCount < 1 || frameWidth < 1 || frameHeight < 1)
        return;   // no usable strip: the knob stays blank

    // an unset or empty range shows the first frame; anything outside the range shows the nearer end
    auto proportion = valueSpan > 0.0 ? (getValue() - getMinimum()) / valueSpan : 0.0;
    if (! std::isfinite (proportion))
        proportion = 0.0;

    // Truncates rather than rounds. With 128 frames, lastFrame is 127; at proportion 0.5 this
    // gives 127 * 0.5 = 63.5, which becomes frame 63. Only the maximum value reaches frame 127.
    const auto frame = static_cast<int> (lastFrame * juce::jlimit (0.0, 1.0, proportion));
    // Copies one frame from the strip to the knob's top-left corner at its native size, without
    // scaling it to the knob's bounds.
    g.drawImage (filmstrip, 0, 0, frameWidth, frameHeight, sideBySide ? frame * frameWidth : 0,
                 sideBySide ? 0 : frame * frameHeight, frameWidth, frameHeight, false);
}

void OrvaneKnob::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();
    contextMenu.setLookAndFeel (&getLookAndFeel());
}

//======================================================================================================================
void OrvaneKnob::mouseEnter (const juce::MouseEvent& e)
{
    sendActionMessage (knobEnteredMessage);
    juce::Slider::mouseEnter (e);
}

void OrvaneKnob::mouseDown (const juce::MouseEvent& e)
{
    // Only a press that reaches the slider counts as holding the knob: the others end in a menu or an editor,
    // whose release the knob may never see, and the window's refresh must not skip the knob for good.
    sliderHasPress = false;
    const auto held = LiveModifiers::forPress (leftHandedMouse);

    // The checks run in this order, so a press holding alt and the right button resets the value
    // rather than opening the menu.
    if (held.isAltDown())
    {
        juce::Slider::mouseDoubleClick (e);   // back to the default value
        return;
    }

    if (held.isShiftDown())
    {
        showValueEditor();
        return;
    }

    if (held.isRightButtonDown())
    {
        // A right press on a knob that isn't lockable does nothing, and the slider never sees it.
        if (lockable)
            showContextMenu();
        return;
    }

    mouseIsDown = true;
    sliderHasPress = true;
    juce::Slider::mouseDown (e);
}

void OrvaneKnob::mouseDrag (const juce::MouseEvent& e)
{
    // a drag after a menu, editor or ignored press is no hold of the knob
    if (! sliderHasPress)
        return;

    mouseIsDown = true;
    juce::Slider::mouseDrag (e);
}

void OrvaneKnob::mouseUp (const juce::MouseEvent& e)
{
    mouseIsDown = false;
    // Clears the flag and tests its old value in one step, so the slider gets a release only for a
    // press it received.
    if (std::exchange (sliderHasPress, false))
        juce::Slider::mouseUp (e);
}

void OrvaneKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Double clicks relayed from other components are ignored; only a double click on the knob
    // itself resets it.
    if (e.eventComponent == this)
        juce::Slider::mouseDoubleClick (e);
}

void OrvaneKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    juce::Slider::mouseWheelMove (e, wheel);
}

//======================================================================================================================
void OrvaneKnob::rebuildContextMenu()
{
    contextMenu.clear();
    // A knob that isn't lockable keeps an empty menu.
    if (! lockable)
        return;

    const auto colour = findColour (juce::Label::textColourId);
    juce::PopupMenu lockMenu;
    // Offers only the opposite of the current state, with its icon drawn in the label text colour.
    if (locked)
        lockMenu.addItem (juce::PopupMenu::Item (juce::translate ("Unlock")).setID (unlockItem)
                              .setImage (icon (BinaryData::locksolid_svg, BinaryData::locksolid_svgSize, colour)));
    else
        lockMenu.addItem (juce::PopupMenu::Item (juce::translate ("Lock")).setID (lockItem)
                              .setImage (icon (BinaryData::unlocksolid_svg, BinaryData::unlocksolid_svgSize, colour)));
    lockMenu.addSeparator();
    lockMenu.addItem (lockAllItem, juce::translate ("Lock All"));
    lockMenu.addItem (unlockAllItem, juce::translate ("Unlock All"));

    contextMenu.addSubMenu (juce::translate ("Parameter Lock"), lockMenu, true);
}

void OrvaneKnob::showContextMenu()
{
    rebuildContextMenu();
    contextMenu.setLookAndFeel (&getLookAndFeel());   // a knob moved to another parent gets no change callback
    const auto options = juce::PopupMenu::Options().withTargetComponent (this).withMousePosition().withStandardItemHeight (24);
    // The SafePointer drops the result if the knob is deleted while the menu is open; result 0
    // means the menu was dismissed.
    contextMenu.showMenuAsync (options, [knob = juce::Component::SafePointer<OrvaneKnob> (this)] (int result)
    {
        if (knob != nullptr && result != 0)
            knob->handleMenuResult (result);
    });
}

void OrvaneKnob::handleMenuResult (int result)
{
    switch (result)
    {
        case lockItem:
        case unlockItem:
            if (lockable)
            {
                // Locking also hides the knob from the randomizer, and unlocking returns it. On a
                // knob that isn't lockable the state stays unchanged, but the update message is
                // still sent.
                locked = randomizeLocked = (result == lockItem);
                lockBadge.setVisible (locked);
            }
            sendActionMessage (lockUpdateMessage);
            break;
        case lockAllItem:
            sendActionMessage (lockAllMessage);
            break;
        case unlockAllItem:
            sendActionMessage (unlockAllMessage);
            break;
        default:
            break;
    }
}

void OrvaneKnob::showValueEditor()
{
    auto* top = getTopLevelComponent();
    if (parameter == nullptr || top == nullptr || top == this)
        return;   // nothing to edit, or no window to show the editor in

    // Created on the first shift press and kept for later ones; it is shown inside the top-level
    // component, not inside the knob.
    if (valueEditor == nullptr)
        valueEditor = std::make_unique<KnobValueEditor> (*this);

    valueEditor->showIn (*top);
}
} // namespace orvane
