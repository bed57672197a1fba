#pragma once

#include "core/OrvaneParameterBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvane
{
class KnobValueEditor;

/** A rotary knob drawn as one frame of a vertical film strip, bound to one parameter. A right press opens the
    parameter-lock menu, alt returns the knob to its default and shift opens a small value editor under it; the
    lock commands and the mouse entering reach the owner as action messages. Message thread. */
class OrvaneKnob final : public juce::Slider,
                         public juce::ActionBroadcaster
{
public:
    OrvaneKnob();
    ~OrvaneKnob() override;

    /** Binds the knob to a parameter (not owned); null keeps the current binding. */
    void setParameter (QuintelleOrvane::OrvaneParameterBase* newParameter);
    [[nodiscard]] QuintelleOrvane::OrvaneParameterBase* getParameter() const noexcept { return parameter; }

    /** The slider's range and step; the strip's frames span this range. */
    void setKnobRange (double minimum, double maximum, double interval);

    /** The strip of numFrames frames, stacked vertically (side by side when framesSideBySide is set). A strip that
        is not valid, a count below 1 or a strip smaller than its count leaves the knob blank. */
    void setFilmstrip (const juce::Image& strip, int numFrames, bool framesSideBySide);

    /** The parameter's text for value, at most 4 characters; "na" without a parameter. */
    juce::String getTextFromValue (double value) override;

    /** The menu behind a right press, rebuilt before each showing. */
    [[nodiscard]] const juce::PopupMenu& getContextMenu() const noexcept { return contextMenu; }

    /** The shift-press value editor, or null before the first one. */
    [[nodiscard]] KnobValueEditor* getValueEditor() const noexcept { return valueEditor.get(); }

    /** Menu item ids of the lock menu. */
    enum MenuItem { lockItem = 1, unlockItem = 2, lockAllItem = 3, unlockAllItem = 4 };

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;

    bool mouseIsDown = false;          // held or dragged: the window's refresh leaves the value alone
    bool lockable = false;             // offers the lock commands and shows its badge when locked
    bool locked = false;               // set and cleared together with randomizeLocked
    juce::ImageComponent lockBadge;    // 13 x 13 at (2, 2)
    bool randomizeLocked = false;      // the knob randomizer skips the knob
    bool leftHandedMouse = false;

private:
    void showContextMenu();
    void rebuildContextMenu();
    void handleMenuResult (int result);
    void showValueEditor();

    int frameWidth = 0, frameHeight = 0;
    juce::Image filmstrip;
    int frameCount = 0;
    int lastFrame = 0;
    bool sideBySide = false;
    double valueSpan = 0.0;
    juce::PopupMenu contextMenu;
    QuintelleOrvane::OrvaneParameterBase* parameter = nullptr;   // not owned
    bool sliderHasPress = false;       // the slider saw the press, so drags and the release are its own
    std::unique_ptr<KnobValueEditor> valueEditor;                // lives in the top-level component while shown

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneKnob)
};
} // namespace orvane
