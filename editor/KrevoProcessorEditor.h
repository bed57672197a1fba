#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class KrevoAudioProcessor;
class KrevoPluginWindow;

/** What the host gets when it opens the instrument's window: the main window on its fixed 912 x 672 canvas, shown
    scaled by one factor between 0.5 and 2.0 that follows the editor's width. The scale is kept in the processor
    and written to the product settings shortly after a resize, so the next editor opens at the same size.
    Message thread. */
class KrevoProcessorEditor final : public juce::AudioProcessorEditor,
                                   private juce::Timer
{
public:
    static constexpr int canvasWidth = 912;
    static constexpr int canvasHeight = 672;
    static constexpr double minScale = 0.5;
    static constexpr double maxScale = 2.0;
    static constexpr int saveDelayMs = 1500;

    explicit KrevoProcessorEditor (KrevoAudioProcessor& processorToEdit);
    ~KrevoProcessorEditor() override;

    /** The editor size for a stored scale, each side cut toward zero; a scale that is not finite counts as 1.0
        and any other is kept to 0.5 .. 2.0. */
    [[nodiscard]] static juce::Point<int> sizeForScale (double scale) noexcept;

    /** The scale a width stands for, kept to 0.5 .. 2.0. */
    [[nodiscard]] static double scaleForWidth (int width) noexcept;

    /** Whether a resize's settings save is waiting. */
    [[nodiscard]] bool isSavePending() const noexcept { return isTimerRunning(); }

    [[nodiscard]] KrevoPluginWindow* getPluginWindow() const noexcept { return pluginWindow.get(); }

    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;
    void saveWindowSize();

    std::unique_ptr<KrevoPluginWindow> pluginWindow;
    KrevoAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KrevoProcessorEditor)
};
