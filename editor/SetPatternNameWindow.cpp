/*
 * Builds the save-name dialog and routes its inputs. Save and Return go through saveName; Cancel,
 * Escape and presses outside the box hide the component; every edit hides the refusal line and
 * enables Save only for non-empty text. saveName stores the field's text as patternName and asks
 * globalSettings for its pattern file: only a name that yields one sends the action message, and
 * any other name shows the refusal line. The box height and the boxArea bounds follow the refusal
 * line's visibility through getBoxBounds.
 */
#include "editor/SetPatternNameWindow.h"

#include "editor/ActionMessages.h"

namespace
{
const juce::Colour boxColour (0xff20201f);
const juce::Colour refusalColour (0xffff8a65);
} // namespace

const juce::String SetPatternNameWindow::refusalText (
    "A name may not be blank or very long, start with a dot, or contain control characters or / \\ : * ? \" < > |");

SetPatternNameWindow::SetPatternNameWindow()
{
    addAndMakeVisible (boxArea);

    titleLabel.setText ("Set a name for this pattern:", juce::dontSendNotification);
    titleLabel.setFont (juce::Font ("Arial", 16.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xffd2d3d4));
    addAndMakeVisible (titleLabel);

    nameEditor.setFont (juce::Font ("Arial", 15.0f, juce::Font::plain));
    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff46494c));
    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xffd9dde4));
    nameEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xffa0a7ac));
    nameEditor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xff55585a));
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    nameEditor.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffa0a7ac));
    nameEditor.addListener (this);
    addAndMakeVisible (nameEditor);

    cancelButton.setButtonText ("Cancel");
    saveButton.setButtonText ("Save");

    for (auto* button : { &cancelButton, &saveButton })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000000).withAlpha (0.0f));
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff).withAlpha (0.7f));
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    refusalLabel.setText (refusalText, juce::dontSendNotification);
    refusalLabel.setFont (juce::Font (13.0f));
    refusalLabel.setColour (juce::Label::textColourId, refusalColour);
    refusalLabel.setJustificationType (juce::Justification::topLeft);
    refusalLabel.setMinimumHorizontalScale (1.0f);
    // Added hidden; only showRefusal makes it visible.
    addChildComponent (refusalLabel);

    // The field starts empty, so Save starts disabled.
    updateSaveButton();
    setAlwaysOnTop (true);
}

SetPatternNameWindow::~SetPatternNameWindow() = default;

void SetPatternNameWindow::showWindow()
{
    setVisible (true);

    // Focus needs a showing window; a dialog shown before its window opens takes it when the user clicks.
    if (isShowing())
        nameEditor.grabKeyboardFocus();
}

void SetPatternNameWindow::setPatternName (const juce::String& name)
{
    // The refusal line and Save are also updated directly here, so both match the new text when
    // this returns.
    nameEditor.setText (name, true);
    showRefusal (false);
    updateSaveButton();
}

std::optional<juce::File> SetPatternNameWindow::getPatternFile() const
{
    // Built from patternName, the last confirmed text, not from the field's current text.
    return globalSettings.getPatternFile (patternName);
}

void SetPatternNameWindow::saveName()
{
    // Stored before any check, so getPatternName returns even a refused name.
    patternName = nameEditor.getText();

    // Return can reach this point with an empty field even though Save is then disabled; the empty
    // name is ignored without showing the refusal line.
    if (patternName.isEmpty())
        return;

    // A name that climbs out of the pattern folder or cannot be a file name is never asked about or written.
    if (! getPatternFile().has_value())
    {
        showRefusal (true);
        return;
    }

    sendActionMessage (krevo::actionMessages::savePatternButtonClicked);
}

juce::Rectangle<int> SetPatternNameWindow::getBoxBounds() const noexcept
{
    // For example, while the refusal line shows, this is 230 x 158 pixels with the same top-left
    // corner.
    return { boxX, boxY, boxWidth, boxHeight + (refusalLabel.isVisible() ? refusalHeight : 0) };
}

void SetPatternNameWindow::mouseDown (const juce::MouseEvent&)
{
    // Only presses on this component itself land here, because boxArea and the controls take every
    // press inside the box.
    setVisible (false);
}

void SetPatternNameWindow::paint (juce::Graphics& g)
{
    g.fillAll (boxColour.brighter (0.4f).withAlpha (0.5f));
    g.setColour (boxColour);
    g.fillRoundedRectangle (getBoxBounds().toFloat(), 6.0f);
}

void SetPatternNameWindow::resized()
{
    // For example, a 600 x 400 window gives boxX 185 and boxY 146.
    boxX = (getWidth() - boxWidth) / 2;
    boxY = (getHeight() - boxHeight) / 2;

    // The box keeps its top when the refusal line adds to its height, so the field does not move under the caret.
    boxArea.setBounds (getBoxBounds());
    titleLabel.setBounds (boxX + 12, boxY + 12, 172, 22);
    nameEditor.setBounds (boxX + 15, boxY + 38, 200, 24);
    cancelButton.setBounds (boxX + 14, boxY + 72, 82, 22);
    saveButton.setBounds (boxX + 135, boxY + 72, 82, 22);
    // The line starts 6 pixels above the bottom of the base box and runs into the 50 pixels added
    // below it.
    refusalLabel.setBounds (boxX + 12, boxY + boxHeight - 6, boxWidth - 24, refusalHeight);
}

void SetPatternNameWindow::buttonClicked (juce::Button* button)
{
    if (button == &cancelButton)
        setVisible (false);
    else if (button == &saveButton)
        saveName();
}

void SetPatternNameWindow::textEditorTextChanged (juce::TextEditor&)
{
    showRefusal (false);
    updateSaveButton();
}

void SetPatternNameWindow::textEditorReturnKeyPressed (juce::TextEditor&)
{
    saveName();
}

void SetPatternNameWindow::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    setVisible (false);
}

void SetPatternNameWindow::showRefusal (bool shouldShow)
{
    // Skipping an unchanged state avoids needless bounds changes and repaints.
    if (refusalLabel.isVisible() == shouldShow)
        return;

    refusalLabel.setVisible (shouldShow);
    // boxArea grows or shrinks with the box, and the repaint redraws the box at its new height.
    boxArea.setBounds (getBoxBounds());
    repaint();
}

void SetPatternNameWindow::updateSaveButton()
{
    // Only emptiness is checked here; the naming rule runs when the name is saved.
    saveButton.setEnabled (nameEditor.getText().isNotEmpty());
}
