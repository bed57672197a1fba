#pragma once

#include "engine/DrumKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The step-count bar over the grid: 32 numbered buttons, of which 1..count are lit, and the playhead marker the
    window's refresh moves. Clicking or dragging onto number n makes the pattern n steps long. Message thread. */
class StepsWindow final : public juce::Component,
                          public juce::Button::Listener,
                          public juce::ChangeBroadcaster
{
public:
    static constexpr int numNumbers = krevo::numSteps;
    static constexpr int noStep = -42;   // shownStep before the playhead was first placed

    StepsWindow();
    ~StepsWindow() override;

    /** Makes the count the button's number, lights 1..count without notification, then one change message. */
    void selectStepCount (juce::Button* numberButton);

    /** Sets the count and lights 1..count without a change message; counts outside 1..32 show 32. */
    void showStepCount (int count);

    /** Puts the playhead over step (0..31) when it is not there already; returns whether it moved. */
    bool showPlayhead (int step);

    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override {}
    void buttonClicked (juce::Button*) override;

    std::array<std::unique_ptr<juce::ImageButton>, numNumbers> numberButtons;
    juce::ImageButton indicator { "indicator" };
    int stepCount = numNumbers;
    int shownStep = noStep;
    juce::Button* lastTouchedButton = nullptr;

private:
    [[nodiscard]] juce::Button* findNumberButtonAt (juce::Point<int> position) const;
    void lightUpTo (int count);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepsWindow)
};
