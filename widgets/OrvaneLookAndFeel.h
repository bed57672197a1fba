#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvane
{
/** The plug-in's look-and-feel: light-grey panels with near-black text in the two embedded Open Sans faces.
    The processor owns one and the editor installs it on its components; it is never made the framework's
    default, so fonts built without a typeface elsewhere keep the system's face. Message thread, except the
    typeface getters, which any thread may call. */
class OrvaneLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    OrvaneLookAndFeel();
    ~OrvaneLookAndFeel() override;

    /** The process-wide embedded faces, made on first use and kept until the process ends. Any thread. */
    [[nodiscard]] static juce::Typeface::Ptr getRegularTypeface();
    [[nodiscard]] static juce::Typeface::Ptr getBoldTypeface();

    int getMinimumScrollbarThumbSize (juce::ScrollBar&) override;
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    int getDefaultMenuBarHeight() override;

    /** Menus opened on a control live inside the control's parent rather than in a desktop window of their own. */
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;
    int getPopupMenuBorderSize() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isMouseButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;

    /** Fills the path, then strokes it 1 pixel wide, the outline a little darker when darkenOutline is set. */
    void fillAndOutlinePath (juce::Graphics&, const juce::Path&, juce::Colour fill, juce::Colour outline,
                             bool darkenOutline) const;

    /** The regular face at height 16. */
    [[nodiscard]] juce::Font getRegularFont() const;

    /** A tooltip's text laid out centred, in the menu font, with balanced lines at most 400 wide. */
    [[nodiscard]] juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour);

private:
    const float menuHighlightDarkening = 0.06f;
    const float menuAlpha = 1.0f;      // also the shortcut text's horizontal scale
    const float tickOffsetY = 0.0f;
    std::unique_ptr<juce::Drawable> cornerIdle, cornerHover;   // the resize corner, tinted once (message thread)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneLookAndFeel)
};
} // namespace orvane
