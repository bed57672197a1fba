/*
 * Builds and runs the step grid: numTracks rows of numColumns image toggles that take no mouse
 * input themselves, so this component's mouse handlers find the step under the pointer and click
 * it. A click flips the toggle and reaches buttonClicked, which marks that (track, column) in the
 * changed table and broadcasts a change. randomizeTrack and clearTrack set states silently and
 * mark the whole row themselves, while setStep writes states without marking them. The owner reads
 * and clears the marks with takeChangedSteps, and lastTouchedButton carries the step under the
 * pointer from one mouse event to the next.
 */
#include "editor/SequencerWindow.h"

#include "editor/SkinImages.h"

namespace
{
// The y position of each track's row, indexed by track; rows sit 20 pixels apart and hold 19-pixel
// buttons.
constexpr int rowY[SequencerWindow::numTracks] = { 122, 102, 82, 62, 42 };   // Kick at the bottom, Cymbal on top

// The normal and hover images are the off picture, and the down image, which an ImageButton also
// shows while toggled on, is the on picture. setImages resizes the button to the image here, so
// the bounds have to be set after this call.
void setStepImages (juce::ImageButton& button, const juce::Image& off, const juce::Image& on)
{
    button.setImages (true, false, true,
                      off, 1.0f, juce::Colours::transparentBlack,
                      off, 1.0f, juce::Colours::transparentBlack,
                      on, 1.0f, juce::Colours::transparentBlack, 0.0f);
}
} // namespace

SequencerWindow::SequencerWindow()
{
    // The colour changes every four steps so the beats read at a glance.
    const auto offA = krevo::loadSkinImage (40), onA = krevo::loadSkinImage (41);
    const auto offB = krevo::loadSkinImage (37), onB = krevo::loadSkinImage (38);

    for (int track = 0; track < numTracks; ++track)
    {
        auto& row = stepButtons[static_cast<size_t> (track)];
        for (int column = 0; column < numColumns; ++column)
        {
            auto button = std::make_unique<juce::ImageButton>();
            button->setClickingTogglesState (true);
            button->addListener (this);
            button->setInterceptsMouseClicks (false, false);   // the grid handles the mouse
            button->setWantsKeyboardFocus (false);
            // Columns 0-3 use the A images, 4-7 the B images, 8-11 the A images again, and so on.
            const auto firstHalf = column % 8 < 4;
            setStepImages (*button, firstHalf ? offA : offB, firstHalf ? onA : onB);
            // Column 31 lands at x = 2 + 620 = 622; the one-pixel gap left between the 19-pixel
            // buttons belongs to no step.
            button->setBounds (2 + 20 * column, rowY[track], 19, 19);
            addAndMakeVisible (*button);
            row.push_back (std::move (button));
        }
    }
}

SequencerWindow::~SequencerWindow()
{
    for (auto& row : stepButtons)
        for (auto& button : row)
            button->removeListener (this);
}

void SequencerWindow::setNumSteps (int n)
{
    // For example, 16 shows columns 0-15, while 0, -3 or 40 all show all 32 columns.
    visibleSteps = (n <= 0 || n > numColumns) ? numColumns : n;

    for (auto& row : stepButtons)
        for (int column = 0; column < numColumns; ++column)
            row[static_cast<size_t> (column)]->setVisible (column < visibleSteps);
}

void SequencerWindow::randomizeTrack (int track)
{
    if (track < 0 || track >= numTracks)
        return;

    // Hidden columns are randomized and marked changed too, so the owner writes all 32 steps of
    // the track.
    for (int column = 0; column < numColumns; ++column)
    {
        // A silent setToggleState never reaches buttonClicked, so the mark has to be set
        // explicitly below.
        stepButtons[static_cast<size_t> (track)][static_cast<size_t> (column)]->setToggleState (random.nextBool(),
                                                                                                 juce::dontSendNotification);
        changed[static_cast<size_t> (track)][static_cast<size_t> (column)] = true;
    }

    sendChangeMessage();
}

void SequencerWindow::clearTrack (int track)
{
    if (track < 0 || track >= numTracks)
        return;

    for (int column = 0; column < numColumns; ++column)
    {
        stepButtons[static_cast<size_t> (track)][static_cast<size_t> (column)]->setToggleState (false,
                                                                                                 juce::dontSendNotification);
        changed[static_cast<size_t> (track)][static_cast<size_t> (column)] = true;
    }

    sendChangeMessage();
}

// The first hit in track order, then column order, wins; a point in a gap between buttons finds
// none.
juce::Button* SequencerWindow::findStepButtonAt (juce::Point<int> position) const
{
    for (auto& row : stepButtons)
        for (auto& button : row)
            if (button->getBounds().contains (position))
                return button.get();

    return nullptr;
}

juce::Button* SequencerWindow::findClickableStepAt (juce::Point<int> position) const
{
    // A hidden column is not on screen, so the pointer cannot mean it.
    auto* button = findStepButtonAt (position);
    return button != nullptr && button->isVisible() ? button : nullptr;
}

void SequencerWindow::setStep (int track, int column, bool on)
{
    if (track < 0 || track >= numTracks || column < 0 || column >= numColumns)
        return;

    stepButtons[static_cast<size_t> (track)][static_cast<size_t> (column)]->setToggleState (on, juce::dontSendNotification);
}

bool SequencerWindow::getStep (int track, int column) const
{
    if (track < 0 || track >= numTracks || column < 0 || column >= numColumns)
        return false;

    return stepButtons[static_cast<size_t> (track)][static_cast<size_t> (column)]->getToggleState();
}

std::vector<std::pair<int, int>> SequencerWindow::takeChangedSteps()
{
    std::vector<std::pair<int, int>> result;
    // std::exchange reads and clears each mark in one step, so every mark is reported once; pairs
    // come out in track order, then column order.
    for (int track = 0; track < numTracks; ++track)
        for (int column = 0; column < numColumns; ++column)
            if (std::exchange (changed[static_cast<size_t> (track)][static_cast<size_t> (column)], false))
                result.emplace_back (track, column);

    return result;
}

bool SequencerWindow::locate (const juce::Button* button, int& track, int& column) const
{
    // On success, track and column hold the button's place; on failure they end at numTracks and
    // numColumns.
    for (track = 0; track < numTracks; ++track)
        for (column = 0; column < numColumns; ++column)
            if (stepButtons[static_cast<size_t> (track)][static_cast<size_t> (column)].get() == button)
                return true;

    return false;
}

void SequencerWindow::mouseDown (const juce::MouseEvent& event)
{
    // A press on a gap or on a hidden column stores null, so a drag that starts there flips the
    // first step it reaches.
    lastTouchedButton = findClickableStepAt (event.getPosition());
    if (lastTouchedButton != nullptr)
        lastTouchedButton->triggerClick();
}

void SequencerWindow::mouseDrag (const juce::MouseEvent& event)
{
    auto* button = findClickableStepAt (event.getPosition());
    // Only entering a step other than the last one flips it. A drag that stays within one step
    // flips it once, but leaving it for a gap and coming back flips it again, because the gap
    // stored null.
    if (button != nullptr && button != lastTouchedButton)
        button->triggerClick();

    lastTouchedButton = button;
}

void SequencerWindow::mouseUp (const juce::MouseEvent&)
{
    // Cleared so that the next press starts with no step remembered.
    lastTouchedButton = nullptr;
}

void SequencerWindow::buttonClicked (juce::Button* button)
{
    int track = 0, column = 0;
    // A button outside the grid gets no mark, but the change message still goes out.
    if (locate (button, track, column))
        changed[static_cast<size_t> (track)][static_cast<size_t> (column)] = true;

    sendChangeMessage();
}
