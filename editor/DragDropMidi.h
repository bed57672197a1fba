#pragma once

#include "core/GlobalSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The MIDI drag-out source over the panel (55 x 35 at (354, 467) in the window); it draws nothing. A press has the
    pattern written at once (writeMidiFile, which the window points at exportMidiFile); a drag that follows hands
    the operating system that file, and only when this press wrote it. Message thread only. */
class DragDropMidi final : public juce::Component,
                           public juce::DragAndDropContainer
{
public:
    DragDropMidi();
    ~DragDropMidi() override;

    /** Writes the pattern to getMidiFile() and says whether it did; called on every press. */
    std::function<juce::Result()> writeMidiFile;

    /** "Krevo.mid" in the temp folder. */
    [[nodiscard]] const juce::File& getMidiFile() const noexcept { return midiFile; }

    /** What a drag would hand over now: the file of the last press, or nothing when that press did not write it
        or the file has gone since. */
    [[nodiscard]] juce::StringArray getDragFiles() const;

    /** The outcome of the last press's write (ok before the first press). */
    [[nodiscard]] const juce::Result& getLastWriteResult() const noexcept { return lastWriteResult; }

    /** An absolute file as a "file://" URI with every byte outside A-Z a-z 0-9 - . _ ~ / percent-encoded. */
    [[nodiscard]] static juce::String fileUri (const juce::File& file);
    /** How this platform's drag wants a file named: a percent-encoded file URI on Linux (a path with spaces or
        '%' would otherwise reach the drop target changed), the plain path elsewhere. */
    [[nodiscard]] static juce::String dragItemFor (const juce::File& file);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void paint (juce::Graphics&) override {}

private:
    orvane::GlobalSettings globalSettings;
    juce::File midiFile;
    juce::Result lastWriteResult = juce::Result::ok();
    bool pressWroteFile = false;
    bool dragStarted = false;   // one external drag per press

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragDropMidi)
};
