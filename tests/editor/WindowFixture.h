#pragma once

#include "core/KrevoAudioProcessor.h"
#include "editor/KrevoPluginWindow.h"
#include "editor/KrevoProcessorEditor.h"
#include "tests/core/KrevoFilesTestSupport.h"
#include "tests/support/MessagePump.h"
#include "widgets/WidgetFactories.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace krevo::test
{
// Counts the change gestures each parameter sees and records the values the host is told, the edits of state that
// is no parameter and the program changes (a load's request to read every value again).
struct GestureLog final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { values[index] = value; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        edits += details.nonParameterStateChanged ? 1 : 0;
        programChanges += details.programChanged ? 1 : 0;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    std::map<int, int> begins, ends;
    std::map<int, float> values;
    int edits = 0, programChanges = 0;
};

// The processors get the product's look-and-feel, as in the module.
struct WidgetFactories
{
    WidgetFactories() { orvane::installWidgetFactories(); }
};

/** An instance with its editor open, and the gestures and values its host would be told. */
class Window : public SharedFolderFixture
{
protected:
    Window() { processor.addListener (&log); }
    ~Window() override { processor.removeListener (&log); }

    KrevoPluginWindow& window() { return *editor->getPluginWindow(); }
    orvane::OrvaneKnob& knob (int position) { return *window().knobList[static_cast<size_t> (position)]; }
    void settle (int ms = 80) { krevo::test::pumpMessagesFor (ms); }

    WidgetFactories widgetFactories;
    KrevoAudioProcessor processor;
    std::unique_ptr<KrevoProcessorEditor> editor { std::make_unique<KrevoProcessorEditor> (processor) };
    GestureLog log;
};

// Points HOME, and with it the Trash, into the test's temporary folder.
struct TemporaryHome
{
    explicit TemporaryHome (const juce::File& folder) : previous (std::getenv ("HOME"))
    {
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        trash = folder.getChildFile (".local/share/Trash/files");
        trash.createDirectory();
    }
    ~TemporaryHome() { setenv ("HOME", previous.toRawUTF8(), 1); }
    juce::String previous;
    juce::File trash;
};

} // namespace krevo::test
