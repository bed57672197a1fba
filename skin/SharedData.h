#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The process-wide cache of the 43 skin images the main window draws, decoded once per process and
    shared by every instance. The images are decoded when they are first asked for, not when the cache is
    made, so an instance that never shows its editor pays neither the time nor the memory. It re-renders
    them with the user's brightness and contrast, either for the next reader on the reading thread or on a
    thread of its own that then tells the caller it is done. */
class SharedData final : public juce::Thread
{
public:
    static constexpr int numImages = 43;

    ~SharedData() override;

    /** The cache that lives now, or a new one when none does; any thread. */
    [[nodiscard]] static std::shared_ptr<SharedData> getInstance();

    /** Decodes every slot from its embedded PNG data now (no brightness or contrast); a render asked
        for without a completion and not yet made is dropped. */
    void loadImages();

    /** Re-renders every slot from the embedded images with these values (about -0.5 .. 0.5).
        Without a completion the render is made by the next reader of a slot, on its thread, before it
        gets the image (a later request replaces it). With one, it runs on the cache's thread, which then
        calls the completion there; a request made while a render runs is queued, rendered once more
        after it, and every queued completion is called. */
    void updateImages (float newBrightness, float newContrast, std::function<void()> completion);

    /** As above, with a completion that runs under the message-thread lock and only while owner still
        exists; it is skipped when the owner was deleted meanwhile or the cache is being destroyed. */
    void updateImages (float newBrightness, float newContrast, juce::Component& owner,
                       std::function<void()> whileMessageThreadLocked);

    /** A shared handle to the image in a slot (0..42); a null image for other numbers. Any thread. A call
        that finds nothing decoded yet, or a render asked for without a completion, makes it first and
        waits for it; otherwise, while a threaded render runs, the images from before it are returned. */
    [[nodiscard]] juce::Image getImage (int slot) const;

    /** The values of the latest request. */
    [[nodiscard]] float getBrightness() const noexcept { return brightness.load(); }
    [[nodiscard]] float getContrast() const noexcept { return contrast.load(); }

    /** A copy of image with every colour channel v mapped to (v - 128) * F + 128 + brightness * 128,
        clipped to 0..255, where F = (100c + 255) * 259 / ((259 - 100c) * 255) is the usual contrast
        factor for a contrast c; alpha is kept. */
    [[nodiscard]] static juce::Image applyBrightnessContrast (const juce::Image& image, float brightness, float contrast);

private:
    SharedData();

    void run() override;
    bool render (float renderBrightness, float renderContrast, bool onCacheThread, juce::uint64 request);
    void bringUpToDate() const;

    std::array<juce::Image, numImages> images;   // guarded by imageLock
    bool imagesDecoded = false;                  // guarded by imageLock
    juce::uint64 imagesRequest = 0;              // the request the slots show, guarded by imageLock
    std::atomic<float> brightness { 0.0f };
    std::atomic<float> contrast { 0.0f };

    // A pending threaded request, guarded by requestLock.
    std::vector<std::function<void()>> pendingCompletions;
    float requestedBrightness = 0.0f, requestedContrast = 0.0f;
    juce::uint64 requestedNumber = 0;
    bool requestPending = false;
    bool loopRunning = false;

    // Every request gets the next number, so an older render never replaces a newer one. A request
    // without a completion waits here for the next reader. Guarded by requestLock.
    juce::uint64 lastRequest = 0;
    juce::uint64 deferredNumber = 0;             // 0: nothing deferred
    float deferredBrightness = 0.0f, deferredContrast = 0.0f;

    juce::CriticalSection requestLock;
    juce::CriticalSection renderLock;            // one render at a time, threaded or not
    juce::CriticalSection imageLock;             // held only while slots are swapped or copied

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedData)
};
