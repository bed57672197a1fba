#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class KrevoAudioProcessor;
class KrevoPluginWindow;

/** What the host gets when it opens the instrument's window: the main window on its fixed 912 x 672 canvas, shown
    scaled by one factor between 0.5 and 2.0 that follows the editor's width. Every size the editor takes is one of
    sizeForWidth's, whoever resizes it (the host, the corner, the size menu, a stored scale). The scale is kept in
    the processor and written to the product settings shortly after a resize, so the next editor opens at the same
    size. Message thread. */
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

    /** The one size the editor takes for a width: the width kept to 456 .. 1824, the height the canvas's ratio
        gives it, to the nearest pixel. */
    [[nodiscard]] static juce::Point<int> sizeForWidth (int width) noexcept;

    /** The editor size for a stored scale: that of the nearest width (sizeForWidth), so a scale stored from a
        width opens that width again. A scale that is not finite counts as 1.0 and any other is kept to 0.5 .. 2.0. */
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
    /** Lands every constrained resize (the host's, the corner's) on sizeForWidth's sizes. */
    struct SizeConstrainer final : juce::ComponentBoundsConstrainer
    {
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                          const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                          bool stretchingBottom, bool stretchingRight) override;
    };

    void timerCallback() override;
    void saveWindowSize();

    SizeConstrainer sizeConstrainer;   // before the window and the corner use it, gone only after them
    std::unique_ptr<KrevoPluginWindow> pluginWindow;
    KrevoAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KrevoProcessorEditor)
};
