/*
 * Turns a press into a freshly written MIDI file, and a drag that follows into an external file
 * drag of it. mouseDown runs writeMidiFile and records whether it succeeded; mouseDrag asks
 * getDragFiles, which offers the file only after a successful press whose file still exists, and
 * starts at most one drag per press.
 */
#include "editor/DragDropMidi.h"

#include "editor/MidiExport.h"

DragDropMidi::DragDropMidi()
    : midiFile (krevo::midiExportFile (globalSettings))
{
}

DragDropMidi::~DragDropMidi() = default;

juce::StringArray DragDropMidi::getDragFiles() const
{
    if (! pressWroteFile || ! midiFile.existsAsFile())
        return {};

    return { dragItemFor (midiFile) };
}

juce::String DragDropMidi::fileUri (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto* utf8 = path.toRawUTF8();
    juce::String uri ("file://");

    for (size_t i = 0; i < path.getNumBytesAsUTF8(); ++i)
    {
        const auto byte = static_cast<unsigned char> (utf8[i]);

        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/')
            uri << static_cast<char> (byte);
        else
            uri << '%' << juce::String::toHexString (static_cast<int> (byte)).toUpperCase().paddedLeft ('0', 2);
    }

    return uri;
}

juce::String DragDropMidi::dragItemFor (const juce::File& file)
{
   #if JUCE_LINUX || JUCE_BSD
    return fileUri (file);
   #else
    return file.getFullPathName();
   #endif
}

void DragDropMidi::mouseDown (const juce::MouseEvent&)
{
    // Both flags are cleared on every press, so a write that fails cannot leave the previous
    // press's file draggable.
    pressWroteFile = false;
    dragStarted = false;

    if (! writeMidiFile)
        return;

    // Written now rather than on a later message: a quick drag must carry this press's pattern.
    lastWriteResult = writeMidiFile();
    pressWroteFile = lastWriteResult.wasOk();
}

void DragDropMidi::mouseDrag (const juce::MouseEvent&)
{
    if (dragStarted)
        return;

    const auto files = getDragFiles();

    // If the drag does not start, dragStarted stays false and the next drag event of the same
    // press tries again.
    if (! files.isEmpty())
        dragStarted = performExternalDragDropOfFiles (files, false, this);
}
