/*
 * Registers the function that builds the editor. It copies the processor's current factory set,
 * replaces only createEditor and stores the set back.
 */
#include "editor/EditorFactories.h"

#include "core/KrevoAudioProcessor.h"
#include "editor/KrevoProcessorEditor.h"

namespace krevo
{
namespace
{
juce::AudioProcessorEditor* createEditor (KrevoAudioProcessor& processor)
{
    return new KrevoProcessorEditor (processor);
}
} // namespace

void installEditorFactories() noexcept
{
    auto factories = KrevoAudioProcessor::getUiFactories();
    factories.createEditor = &createEditor;
    KrevoAudioProcessor::setUiFactories (factories);
}
} // namespace krevo
