/*
 * Builds the step-count bar from skin images: one toggle button per number and an image button as
 * the playhead marker. The buttons ignore the mouse, so the component's own handlers find the
 * button under a press or drag and pick the count. selectStepCount lights buttons silently, then
 * sends one change message. showPlayhead moves the marker only when the step changes.
 */
#include "editor/StepsWindow.h"

#include "editor/SkinImages.h"

namespace
{
void setImages (juce::ImageButton& button, const juce::Image& normal, const juce::Image& down)
{
    button.setImages (true, false, true,
                      normal, 1.0f, juce::Colours::transparentBlack,
                      normal, 1.0f, juce::Colours::transparentBlack,
                      down, 1.0f, juce::Colours::transparentBlack, 0.0f);
}

// The number images are stored in the alphabetical order of their texts: "1", "10", "11", ... "19", "2", "20", ...
int alphabeticalIndex (int number)
{
    juce::StringArray texts;
    for (int n = 1; n <= StepsWindow::numNumbers; ++n)
        texts.add (juce::String (n));
    // Sorting as text puts "10" before "2", so for example number 2 gets index 11, after 1 and
    // 10..19.
    texts.sort (false);
    return texts.indexOf (juce::String (number));
}
} // namespace

StepsWindow::StepsWindow()
{
    for (int n = 1; n <= numNumbers; ++n)
    {
        auto button = std::make_unique<juce::ImageButton> (juce::String (n));
        const auto k = alphabeticalIndex (n);
        // Each number uses two consecutive images from 45 on; for example number 2, at index 11,
        // uses 67 (normal) and 68 (down).
        setImages (*button, krevo::loadSkinImage (45 + 2 * k), krevo::loadSkinImage (46 + 2 * k));
        button->setClickingTogglesState (true);
        button->addListener (this);
        // The parent hit-tests instead, which lets one drag sweep across numbers.
        button->setInterceptsMouseClicks (false, false);
        button->setWantsKeyboardFocus (false);
        // Number n starts at x = 4 + 20(n-1); for example, 32 starts at 624.
        button->setBounds (4 + 20 * (n - 1), 0, 19, 16);
        addAndMakeVisible (*button);
        numberButtons[static_cast<size_t> (n - 1)] = std::move (button);
    }

    const auto playhead = krevo::loadSkinImage (34);
    indicator.setImages (true, false, true,
                         playhead, 1.0f, juce::Colours::transparentBlack,
                         playhead, 1.0f, juce::Colours::transparentBlack,
                         playhead, 1.0f, juce::Colours::transparentBlack, 0.0f);
    indicator.setInterceptsMouseClicks (false, false);
    indicator.setWantsKeyboardFocus (false);
    // x 3 is step 0 in showPlayhead's 20 * step + 3.
    indicator.setBounds (3, 0, 21, 16);
    addAndMakeVisible (indicator);
}

StepsWindow::~StepsWindow()
{
    for (auto& button : numberButtons)
        button->removeListener (this);
}

void StepsWindow::lightUpTo (int count)
{
    for (int n = 1; n <= numNumbers; ++n)
        numberButtons[static_cast<size_t> (n - 1)]->setToggleState (n <= count, juce::dontSendNotification);
}

void StepsWindow::showStepCount (int count)
{
    // A count of 0, a negative count or one too large shows all steps.
    stepCount = (count < 1 || count > numNumbers) ? numNumbers : count;
    lightUpTo (stepCount);
}

void StepsWindow::selectStepCount (juce::Button* numberButton)
{
    if (numberButton == nullptr)
        return;

    // The count comes from the button's name, its number text.
    showStepCount (numberButton->getName().getIntValue());
    sendChangeMessage();
}

bool StepsWindow::showPlayhead (int step)
{
    // Negative steps such as noStep, and the step already shown, leave the marker where it is.
    if (step < 0 || step == shownStep)
        return false;

    indicator.setBounds (20 * step + 3, 0, 21, 16);
    shownStep = step;
    return true;
}

juce::Button* StepsWindow::findNumberButtonAt (juce::Point<int> position) const
{
    for (auto& button : numberButtons)
        if (button->getBounds().contains (position))
            return button.get();

    return nullptr;
}

void StepsWindow::mouseDown (const juce::MouseEvent& event)
{
    lastTouchedButton = findNumberButtonAt (event.getPosition());
    if (lastTouchedButton != nullptr)
        selectStepCount (lastTouchedButton);
}

void StepsWindow::mouseDrag (const juce::MouseEvent& event)
{
    auto* button = findNumberButtonAt (event.getPosition());
    // Only entering a different button selects, so a drag picks each number once; a gap between
    // buttons resets lastTouchedButton, so re-entering a button selects it again.
    if (button != nullptr && button != lastTouchedButton)
        selectStepCount (button);

    lastTouchedButton = button;
}

void StepsWindow::mouseUp (const juce::MouseEvent&)
{
    lastTouchedButton = nullptr;
}

void StepsWindow::buttonClicked (juce::Button*)
{
    sendChangeMessage();
}
