#include "editor/KrevoProcessorEditor.h"

#include "core/KrevoAudioProcessor.h"
#include "editor/KrevoPluginWindow.h"

#include <cmath>

KrevoProcessorEditor::KrevoProcessorEditor (KrevoAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), processor (processorToEdit)
{
    setLookAndFeel (processor.lookAndFeel.get());
    sizeConstrainer.setSizeLimits (canvasWidth / 2, canvasHeight / 2, canvasWidth * 2, canvasHeight * 2);
    sizeConstrainer.setFixedAspectRatio (static_cast<double> (canvasWidth) / canvasHeight);
    setConstrainer (&sizeConstrainer);
    setResizable (true, true);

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

juce::Point<int> KrevoProcessorEditor::sizeForWidth (int width) noexcept
{
    const auto w = juce::jlimit (canvasWidth / 2, canvasWidth * 2, width);

    // Whole numbers, so no path rounds differently; the ratio is 19:14, so a height never lies halfway.
    return { w, (w * canvasHeight + canvasWidth / 2) / canvasWidth };
}

juce::Point<int> KrevoProcessorEditor::sizeForScale (double scale) noexcept
{
    const auto s = std::isfinite (scale) ? juce::jlimit (minScale, maxScale, scale) : 1.0;

    // Rounded, not cut: a stored width / 912 times 912 may come back a hair below the width.
    return sizeForWidth (juce::roundToInt (canvasWidth * s));
}

double KrevoProcessorEditor::scaleForWidth (int width) noexcept
{
    return juce::jlimit (minScale, maxScale, width / static_cast<double> (canvasWidth));
}

void KrevoProcessorEditor::SizeConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                         const juce::Rectangle<int>& previous,
                                                         const juce::Rectangle<int>& limits, bool stretchingTop,
                                                         bool stretchingLeft, bool stretchingBottom,
                                                         bool stretchingRight)
{
    // The framework chooses the width for the drag's direction, the ratio and the limits; the height then follows
    // from the width alone, as on every other path.
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft,
                                                   stretchingBottom, stretchingRight);
    const auto size = sizeForWidth (bounds.getWidth());

    if (stretchingLeft)
        bounds.setLeft (bounds.getRight() - size.x);
    else
        bounds.setWidth (size.x);

    if (stretchingTop)
        bounds.setTop (bounds.getBottom() - size.y);
    else
        bounds.setHeight (size.y);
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
