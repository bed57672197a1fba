#include "editor/KrevoProcessorEditor.h"

#include "core/KrevoAudioProcessor.h"
#include "editor/KrevoPluginWindow.h"

#include <cmath>

KrevoProcessorEditor::KrevoProcessorEditor (KrevoAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), processor (processorToEdit)
{
    setLookAndFeel (processor.lookAndFeel.get());
    setResizable (true, true);
    setResizeLimits (canvasWidth / 2, canvasHeight / 2, canvasWidth * 2, canvasHeight * 2);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio (static_cast<double> (canvasWidth) / canvasHeight);

    const auto size = sizeForScale (processor.windowScale);
    setSize (size.x, size.y);
    setOpaque (true);

    pluginWindow = std::make_unique<KrevoPluginWindow> (processor, this);
    addAndMakeVisible (*pluginWindow);
    resized();
}

KrevoProcessorEditor::~KrevoProcessorEditor()
{
    setLookAndFeel (nullptr);

    // A resize made just before closing is still written: the next editor should open at the size this one had.
    if (isTimerRunning())
    {
        stopTimer();
        saveWindowSize();
    }

    pluginWindow.reset();
}

juce::Point<int> KrevoProcessorEditor::sizeForScale (double scale) noexcept
{
    const auto s = std::isfinite (scale) ? juce::jlimit (minScale, maxScale, scale) : 1.0;
    return { static_cast<int> (canvasWidth * s), static_cast<int> (canvasHeight * s) };
}

double KrevoProcessorEditor::scaleForWidth (int width) noexcept
{
    return juce::jlimit (minScale, maxScale, width / static_cast<double> (canvasWidth));
}

void KrevoProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2c2c2d));
}

void KrevoProcessorEditor::resized()
{
    if (pluginWindow == nullptr)
        return;

    const auto scale = scaleForWidth (getWidth());
    processor.windowScale = scale;
    pluginWindow->setTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
    pluginWindow->setTopLeftPosition (0, 0);

    // Not restarted while running: a drag that resizes many times saves once.
    if (! isTimerRunning())
        startTimer (saveDelayMs);
}

void KrevoProcessorEditor::timerCallback()
{
    stopTimer();
    saveWindowSize();
}

void KrevoProcessorEditor::saveWindowSize()
{
    // Only the size: the rest of the product settings may have been changed by another instance meanwhile, and
    // this editor has nothing newer to say about them.
    auto& settings = processor.globalSettings;
    settings.loadProductSettings (true);
    settings.setProductDouble ("WindowSize", juce::jlimit (minScale, maxScale, processor.windowScale), true);
}
