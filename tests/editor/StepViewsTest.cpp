/*
 * Drives the sequencer grid and the step-count bar with synthetic mouse events, then pumps the
 * message loop so that asynchronous change messages arrive before anything is checked. The grid
 * tests share a fixture whose observer counts change messages and drains takeChangedSteps on each
 * one. That lets a test check which track and column pairs the grid reported as edits, apart from
 * steps set through setStep. The bar tests check that the step count follows a click and a drag
 * over the number buttons, and that the playhead indicator moves only to a new step. A last test
 * checks that every button picture has its expected size.
 */
#include "editor/SequencerWindow.h"
#include "editor/StepsWindow.h"

#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
// Builds an event from the main mouse source with target as both event component and originator,
// no modifiers, and pressure 1. The down position and time are the same as the event's, with one
// click.
juce::MouseEvent mouseAt (juce::Component& target, juce::Point<int> position)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), juce::ModifierKeys(), 1.0f,
             0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, position.toFloat(), now, 1, false };
}

// Centre of the step toggle of track and column, in grid coordinates.
juce::Point<int> stepCentre (int track, int column)
{
    // Tracks run bottom-up on a 20-pixel pitch: track 0 is the lowest row, track 4 the top. The +9
    // reaches the middle of a 19-pixel button, so stepCentre (1, 4) gives x 2 + 80 + 9 = 91 and y
    // 102 + 9 = 111.
    constexpr int rowY[] = { 122, 102, 82, 62, 42 };
    return { 2 + 20 * column + 9, rowY[track] + 9 };
}

// Numbers are 1-based on the same 20-pixel pitch, offset 4: numberCentre (12) gives x 4 + 220 + 9
// = 233.
juce::Point<int> numberCentre (int number) { return { 4 + 20 * (number - 1) + 9, 8 }; }

// Counts change messages and, as the main window does, collects the steps the grid says changed.
struct GridObserver final : juce::ChangeListener
{
    // Registers in the constructor and unregisters in the destructor, so the grid must outlive the
    // observer.
    explicit GridObserver (SequencerWindow& g) : grid (g) { grid.addChangeListener (this); }
    ~GridObserver() override { grid.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        ++messages;
        // takeChangedSteps empties the grid's list, so each callback collects only the steps
        // reported since the message before it.
        for (const auto& step : grid.takeChangedSteps())
            written.push_back (step);
    }
    SequencerWindow& grid;
    int messages = 0;
    std::vector<std::pair<int, int>> written;
};

// Lets pending asynchronous change broadcasts reach their listeners before a test reads the
// counts.
void settle() { krevo::test::pumpMessagesFor (60); }

class Grid : public ::testing::Test
{
protected:
    // 645 by 145 holds all 32 columns: the last button spans x 622 to 640, and the top row starts
    // at y 42.
    Grid() { grid.setBounds (0, 0, 645, 145); }
    SequencerWindow grid;
    // Declared after grid, so it is built after the grid and destroyed before it, while
    // removeChangeListener can still reach it.
    GridObserver observer { grid };
};
} // namespace

TEST_F (Grid, ClickFlipsOnceAndWritesThatStepOnly)
{
    grid.mouseDown (mouseAt (grid, stepCentre (1, 4)));
    grid.mouseUp (mouseAt (grid, stepCentre (1, 4)));
    settle();

    EXPECT_TRUE (grid.getStep (1, 4));
    EXPECT_EQ (observer.messages, 1);
    EXPECT_EQ (observer.written, (std::vector<std::pair<int, int>> { { 1, 4 } }));
}

TEST_F (Grid, DragFlipsEachStepItEntersAndBackAgain)
{
    // Column 3 starts on so that it ends off: each entered step is toggled, not set to the first
    // step's new value.
    grid.setStep (0, 3, true);   // a drag flips, it does not paint one value
    grid.mouseDown (mouseAt (grid, stepCentre (0, 0)));
    for (int column = 1; column < 8; ++column)
    {
        // Ten pixels left of a centre is x 20c + 1, which lies past the previous button's right
        // edge at 20c. Leaving and re-entering through the gap must not flip anything twice.
        grid.mouseDrag (mouseAt (grid, stepCentre (0, column) - juce::Point<int> (10, 0)));   // the gap between
        grid.mouseDrag (mouseAt (grid, stepCentre (0, column)));
    }
    settle();
    for (int column = 0; column < 8; ++column)
        EXPECT_EQ (grid.getStep (0, column), column != 3) << column;
    EXPECT_FALSE (grid.getStep (0, 8));

    // Dragging back from 6 to 0 re-enters each of those columns, so they flip back to their start
    // state (only 3 on). Column 7 is not re-entered and stays on.
    for (int column = 6; column >= 0; --column)
        grid.mouseDrag (mouseAt (grid, stepCentre (0, column)));
    grid.mouseUp (mouseAt (grid, stepCentre (0, 0)));
    settle();
    for (int column = 0; column < 7; ++column)
        EXPECT_EQ (grid.getStep (0, column), column == 3) << column;
    EXPECT_TRUE (grid.getStep (0, 7));
}

TEST_F (Grid, HiddenColumnsTakeNoClickOrDrag)
{
    // With 16 visible steps, columns 20 and 21 are hidden, so a click or drag there flips nothing
    // and sends no message.
    grid.setNumSteps (16);
    grid.mouseDown (mouseAt (grid, stepCentre (2, 20)));
    grid.mouseDrag (mouseAt (grid, stepCentre (2, 21)));
    grid.mouseUp (mouseAt (grid, stepCentre (2, 21)));
    settle();

    EXPECT_FALSE (grid.getStep (2, 20));
    EXPECT_FALSE (grid.getStep (2, 21));
    EXPECT_EQ (observer.messages, 0);
    EXPECT_TRUE (grid.stepButtons[2][15]->isVisible());
    EXPECT_FALSE (grid.stepButtons[2][16]->isVisible());
}

TEST_F (Grid, MirroredStepsAreNotReportedAsChanges)
{
    // setStep is the path for values mirrored into the grid: it shows the step but neither
    // broadcasts nor queues it.
    grid.setStep (3, 9, true);
    settle();

    EXPECT_TRUE (grid.getStep (3, 9));
    EXPECT_EQ (observer.messages, 0);
    EXPECT_TRUE (grid.takeChangedSteps().empty());
}

TEST_F (Grid, RandomizeAndClearTouchOneRowWithOneMessage)
{
    for (int column = 0; column < 32; ++column)
        grid.setStep (4, column, true);

    // Track 1 is already all off, yet all 32 of its columns are reported, in one message. Track 4
    // was filled first so a later check can see randomizeTrack leave other rows alone.
    grid.clearTrack (1);
    settle();
    EXPECT_EQ (observer.messages, 1);
    EXPECT_EQ (observer.written.size(), 32u);
    for (const auto& [track, column] : observer.written)
        EXPECT_EQ (track, 1);

    // A fixed seed makes the draw repeatable, so the count of on steps is known to fall strictly
    // between 0 and 32.
    grid.random.setSeed (7);
    grid.randomizeTrack (1);
    settle();
    EXPECT_EQ (observer.messages, 2);
    int on = 0;
    for (int column = 0; column < 32; ++column)
    {
        on += grid.getStep (1, column) ? 1 : 0;
        EXPECT_TRUE (grid.getStep (4, column));
        EXPECT_FALSE (grid.getStep (0, column));
    }
    EXPECT_GT (on, 0);
    EXPECT_LT (on, 32);
}

TEST (GridStepCount, OutOfRangeCountsShowEveryColumn)
{
    SequencerWindow grid;
    for (const auto count : { 0, -3, 33, 1000 })
    {
        SCOPED_TRACE (count);
        // Counts of zero or below, and above 32, all show every column.
        grid.setNumSteps (count);
        EXPECT_EQ (grid.getVisibleSteps(), 32);
        EXPECT_TRUE (grid.stepButtons[0][31]->isVisible());
    }
}

TEST (StepBar, ClickTwelveThenDragOnToSixteen)
{
    StepsWindow bar;
    bar.setBounds (0, 0, 645, 20);
    int messages = 0;
    struct Counter final : juce::ChangeListener
    {
        explicit Counter (int& c) : count (c) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int& count;
    } counter { messages };
    bar.addChangeListener (&counter);

    // A press sets the count at once and sends one message; buttons 1 to 12 read on.
    bar.mouseDown (mouseAt (bar, numberCentre (12)));
    settle();
    EXPECT_EQ (bar.stepCount, 12);
    EXPECT_EQ (messages, 1);
    for (int n = 1; n <= 32; ++n)
        EXPECT_EQ (bar.numberButtons[static_cast<size_t> (n - 1)]->getToggleState(), n <= 12) << n;

    std::vector<int> seen;
    for (int n = 13; n <= 16; ++n)
    {
        // stepCount is read with no settle between drags, so each drag event updates it
        // synchronously.
        bar.mouseDrag (mouseAt (bar, numberCentre (n)));
        seen.push_back (bar.stepCount);
    }
    bar.mouseUp (mouseAt (bar, numberCentre (16)));
    settle();
    EXPECT_EQ (seen, (std::vector<int> { 13, 14, 15, 16 }));
    EXPECT_EQ (bar.stepCount, 16);
    EXPECT_TRUE (bar.numberButtons[15]->getToggleState());
    EXPECT_FALSE (bar.numberButtons[16]->getToggleState());
    EXPECT_GE (messages, 2);   // change messages coalesce
    bar.removeChangeListener (&counter);
}

// showPlayhead returns true only when the shown step changes; -1 leaves the indicator and
// shownStep as they were.
TEST (StepBar, PlayheadFollowsTheStepAndIgnoresNone)
{
    StepsWindow bar;
    EXPECT_TRUE (bar.showPlayhead (31));
    // Step 31 is number 32, whose button starts at x 4 + 620 = 624. The 21-pixel indicator sits
    // one pixel further left, at 623, to centre over the 19-pixel button.
    EXPECT_EQ (bar.indicator.getX(), 623);
    EXPECT_FALSE (bar.showPlayhead (31));
    EXPECT_FALSE (bar.showPlayhead (-1));
    EXPECT_EQ (bar.indicator.getX(), 623);
    EXPECT_EQ (bar.shownStep, 31);
}

// Checks the expected size of every number button's picture, the indicator's picture, and two step
// buttons' pictures.
TEST (StepViews, EveryPictureDecodes)
{
    StepsWindow bar;
    for (const auto& button : bar.numberButtons)
        EXPECT_EQ (button->getNormalImage().getBounds(), juce::Rectangle<int> (19, 16)) << button->getName();
    EXPECT_EQ (bar.indicator.getNormalImage().getBounds(), juce::Rectangle<int> (21, 16));

    SequencerWindow grid;
    for (const auto column : { 0, 4 })
        EXPECT_EQ (grid.stepButtons[0][static_cast<size_t> (column)]->getNormalImage().getBounds(),
                   juce::Rectangle<int> (19, 19));
}
