// The panel's track buttons across a skin re-render, the mute gesture, and a press on the bare canvas.
#include "skin/SharedData.h"
#include "tests/editor/WindowFixture.h"
#include "tests/support/MouseEvents.h"
#include "widgets/KnobValueEditor.h"
#include "widgets/LiveModifiers.h"

namespace
{
using krevo::test::Window;

// A position in the window's knob list, the argument knob() takes.
constexpr int masterGainKnob = 25;
// The parameter index that muteButtons[2] writes, as MutingWritesTheMuteParameter also checks.
constexpr int hiHat1Mute = 14;

/** What the host hears of one parameter, in order: "begin", the values, "end". */
struct ParameterEvents final : juce::AudioProcessorListener
{
    // Records only the watched index; values are formatted with one decimal, so 1.0f is logged as
    // "1.0".
    explicit ParameterEvents (int watched) : index (watched) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float value) override
    {
        if (i == index)
            events.add (juce::String (value, 1));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override
    {
        if (i == index)
            events.add ("begin");
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override
    {
        if (i == index)
            events.add ("end");
    }

    int index;
    juce::StringArray events;
};

TEST_F (Window, MuteClicksWriteTheirParameterInsideAGesture)
{
    ParameterEvents heard (hiHat1Mute);
    processor.addListener (&heard);
    auto& mute = window().muteButtons[2];
    // Each toggle must be its own begin, value, end triple, so on then off gives "begin 1.0 end
    // begin 0.0 end".
    mute.setToggleState (true, juce::sendNotificationSync);
    mute.setToggleState (false, juce::sendNotificationSync);
    processor.removeListener (&heard);

    EXPECT_EQ (heard.events.joinIntoString (" "), "begin 1.0 end begin 0.0 end");
}

TEST_F (Window, SolosSurviveABrightnessChange)
{
    window().soloButtons[1].setToggleState (true, juce::sendNotificationSync); // Snare alone
    // The brightness change re-renders the skin; the checks wait for the loading overlay to hide
    // so they see the window after the re-render.
    window().onSetBrightness (0.1f);
    ASSERT_TRUE (krevo::test::pumpMessagesUntil ([this] { return ! window().loadingOverlay.isVisible(); }));

    // Track 1 alone must be soloed and unmuted, in the solo buttons, the mute buttons and
    // processor.trackMuted alike.
    for (size_t t = 0; t < 5; ++t)
    {
        EXPECT_EQ (window().soloButtons[t].getToggleState(), t == 1) << t;
        EXPECT_EQ (window().muteButtons[t].getToggleState(), t != 1) << t;
        EXPECT_EQ (processor.trackMuted[t].load(), t != 1) << t;
    }

    // The solo the lights show is the one the buttons act on: switching it off unmutes everything.
    window().soloButtons[1].setToggleState (false, juce::sendNotificationSync);
    for (size_t t = 0; t < 5; ++t)
        EXPECT_FALSE (processor.trackMuted[t].load()) << t;

    // Renders the shared images again with zero arguments, so the 0.1 brightness does not stay in
    // the processor's skin data.
    processor.sharedData->updateImages (0.0f, 0.0f, {});
}

TEST_F (Window, NothingMarksThePanelLeftOfTheGainCaption)
{
    const auto shown = window().createComponentSnapshot (window().getLocalBounds());
    const auto panel = window().background.getImage();
    // Any component drawn into the 11 by 7 pixel patch at x 762..772, y 404..410 makes a pixel
    // differ from the bare background image.
    for (int y = 404; y <= 410; ++y)
        for (int x = 762; x <= 772; ++x)
            EXPECT_EQ (shown.getPixelAt (x, y).getARGB(), panel.getPixelAt (x, y).getARGB()) << x << ", " << y;
}

TEST_F (Window, ACanvasPressClosesAnOpenValueEditor)
{
    auto& gain = knob (masterGainKnob);
    {
        // The override makes the modifier state read through LiveModifiers match the shift and
        // left-button flags on the event, so the press counts as a shift-click, which must open
        // the value editor.
        const orvane::LiveModifiers::ScopedOverride held (juce::ModifierKeys::leftButtonModifier
                                                          | juce::ModifierKeys::shiftModifier);
        gain.mouseDown (krevo::test::mouseEventOn (gain, juce::ModifierKeys::leftButtonModifier
                                                             | juce::ModifierKeys::shiftModifier));
    }
    auto* valueEditor = gain.getValueEditor();
    ASSERT_NE (valueEditor, nullptr);
    settle (100);
    ASSERT_TRUE (valueEditor->isVisible());

    const juce::Point<int> bare (290, 60); // between the logo and the preset group
    // The point must hit the window itself and no child, so the press lands on bare canvas.
    ASSERT_EQ (window().getComponentAt (bare), &window());
    krevo::test::pressAt (window(), bare);

    EXPECT_TRUE (krevo::test::pumpMessagesUntil ([valueEditor] { return ! valueEditor->isVisible(); }));
}
} // namespace
