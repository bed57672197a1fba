#pragma once

#include "engine/DrumKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

/** The step grid: five rows of 32 step toggles, Kick at the bottom and Cymbal on top. A click flips the step under
    the pointer and a drag flips every step it enters; hidden columns (beyond the step count) take neither. Every
    change the user makes is remembered per step until the owner takes it, so the owner writes exactly the steps
    that changed. Message thread. */
class SequencerWindow final : public juce::Component,
                              public juce::Button::Listener,
                              public juce::ChangeBroadcaster
{
public:
    static constexpr int numTracks = krevo::numTracks;
    static constexpr int numColumns = krevo::numSteps;

    SequencerWindow();
    ~SequencerWindow() override;

    /** Shows columns 0..n-1 and hides the rest; a count of 0 or less, or above 32, shows all 32. States stay. */
    void setNumSteps (int n);
    [[nodiscard]] int getVisibleSteps() const noexcept { return visibleSteps; }

    /** Every toggle of the track takes a random state; then one change message. */
    void randomizeTrack (int track);
    /** Every toggle of the track turns off; then one change message. */
    void clearTrack (int track);

    /** The first toggle whose bounds hold the point (grid coordinates), or null; hidden columns included. */
    [[nodiscard]] juce::Button* findStepButtonAt (juce::Point<int> position) const;

    /** Sets a toggle without notification and without marking it changed (the processor mirrored into the grid). */
    void setStep (int track, int column, bool on);
    [[nodiscard]] bool getStep (int track, int column) const;

    /** The steps the user changed since the last call, as (track, column) pairs; clears the record. */
    [[nodiscard]] std::vector<std::pair<int, int>> takeChangedSteps();

    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override {}
    void buttonClicked (juce::Button*) override;

    std::array<std::vector<std::unique_ptr<juce::ImageButton>>, numTracks> stepButtons;
    int visibleSteps = numColumns;
    juce::Button* lastTouchedButton = nullptr;
    juce::Random random;

private:
    [[nodiscard]] juce::Button* findClickableStepAt (juce::Point<int> position) const;
    [[nodiscard]] bool locate (const juce::Button* button, int& track, int& column) const;

    std::array<std::array<bool, numColumns>, numTracks> changed {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerWindow)
};
