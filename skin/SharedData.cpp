#include "skin/SharedData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

#include "skin/ParallelFor.h"
#include "resources/Resources.h"

namespace
{
// Where each slot's image comes from: a skin image number, or one of the two named images.
constexpr int backgroundImage = -1;
constexpr int twoImage = -2;

constexpr std::array<int, SharedData::numImages> slotSources {
    backgroundImage,
    109, 18, 23, 5,       // Kick volume, pan, pitch, decay
    110, 19, 24, 6,       // Snare
    111, 20, 25, 7,       // Hi Hat 1
    112, 21, 26, 8,       // Hi Hat 2
    113, 22, 27, 9,       // Cymbal
    4, 35, 3, 10, 36, 14, // cutoff, resonance, compressor, drive, reverb, master gain
    15, twoImage,
    31, 30, 29, 28,       // power and run toggles, down then normal
    17, 16, 44, 43,       // mute, solo
    33, 32, 2, 1,         // randomize, randomize every cycle
    115, 114,             // clear
};

// Slots are processed in this order; 27 and 28 come last.
constexpr std::array<int, SharedData::numImages> slotOrder {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
    29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 27, 28,
};

juce::Image decodeSlot (int slot)
{
    const auto source = slotSources[static_cast<size_t> (slot)];
    const auto block = source == backgroundImage ? krevo::ResourceBlock { BinaryData::background_new_png, BinaryData::background_new_pngSize }
                     : source == twoImage        ? krevo::ResourceBlock { BinaryData::two_png, BinaryData::two_pngSize }
                                                 : krevo::skinImage (source);

    if (block.data == nullptr || block.size <= 0)
        return {};

    return juce::ImageFileFormat::loadFrom (block.data, static_cast<size_t> (block.size));
}

// Threads besides the caller that share the work on the slots; the knob strips dominate and there are 26.
constexpr int maxHelperThreads = 3;

// Runs work for every slot, each slot once, on the calling thread and a few helpers, taking the slots in
// the usual order; the slots are independent, and whoever waits (an editor opening, the brightness the
// user just chose) waits for the slowest thread only.
template <typename Work>
void forEachSlot (Work&& work)
{
    [[maybe_unused]] const auto helpers = krevo::parallelFor (SharedData::numImages, maxHelperThreads,
                                             [&work] (int index) { work (slotOrder[static_cast<size_t> (index)]); });

#if defined(__GLIBC__)
    // The helpers' heaps keep the decoders' freed scratch memory resident; a few pages per image add up.
    if (helpers > 0)
        malloc_trim (0);
#endif
}

std::array<juce::Image, SharedData::numImages> decodeAll()
{
    std::array<juce::Image, SharedData::numImages> decoded;
    forEachSlot ([&decoded] (int slot) { decoded[static_cast<size_t> (slot)] = decodeSlot (slot); });
    return decoded;
}

// The channel mapping depends on the value only, so one table per render gives the same numbers as
// computing every pixel in single precision.
std::array<juce::uint8, 256> levelTable (float brightness, float contrast)
{
    // Values that are not numbers would poison every pixel; they count as "unchanged".
    if (! std::isfinite (brightness))
        brightness = 0.0f;
    if (! std::isfinite (contrast))
        contrast = 0.0f;

    const auto c = contrast * 100.0f;
    const auto factor = (c + 255.0f) * 259.0f / ((259.0f - c) * 255.0f);
    const auto offset = brightness * 128.0f;

    std::array<juce::uint8, 256> table {};
    for (int v = 0; v < 256; ++v)
    {
        auto r = (static_cast<float> (v) - 128.0f) * factor + 128.0f + offset;
        if (! (r > 0.0f))   // also catches NaN from a contrast of exactly 2.59
            r = 0.0f;
        if (r > 255.0f)
            r = 255.0f;
        table[static_cast<size_t> (v)] = static_cast<juce::uint8> (r);
    }
    return table;
}

void adjustInPlace (juce::Image& image, float brightness, float contrast)
{
    if (! image.isValid() || image.getWidth() == 0 || image.getHeight() == 0)
        return;

    const auto table = levelTable (brightness, contrast);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const auto format = image.getFormat();

    for (int y = 0; y < pixels.height; ++y)
    {
        auto* line = pixels.getLinePointer (y);

        for (int x = 0; x < pixels.width; ++x)
        {
            auto* pixel = line + x * pixels.pixelStride;

            if (format == juce::Image::ARGB)
            {
                // Straight colour in, premultiplied back out; alpha is never touched.
                auto& argb = *reinterpret_cast<juce::PixelARGB*> (pixel);
                auto straight = argb;
                straight.unpremultiply();
                straight.setARGB (straight.getAlpha(), table[straight.getRed()], table[straight.getGreen()], table[straight.getBlue()]);
                straight.premultiply();
                argb = straight;
            }
            else if (format == juce::Image::RGB)
            {
                auto& rgb = *reinterpret_cast<juce::PixelRGB*> (pixel);
                rgb.setARGB (255, table[rgb.getRed()], table[rgb.getGreen()], table[rgb.getBlue()]);
            }
        }
    }
}

struct CacheHolder
{
    juce::SpinLock lock;
    std::weak_ptr<SharedData> current;
};
} // namespace

// Nothing is decoded here: hosts make instances (to scan, to load a project) that never show an editor.
SharedData::SharedData()
    : juce::Thread ("KrevoGraphicUpdate")
{
}

SharedData::~SharedData()
{
    {
        const juce::ScopedLock sl (requestLock);
        requestPending = false;
        pendingCompletions.clear();
    }

    // A running render stops at its next slot and skips its completions; a completion waiting for the
    // message thread gives up, so a destructor on the message thread cannot lock against it.
    stopThread (10000);
}

std::shared_ptr<SharedData> SharedData::getInstance()
{
    static CacheHolder holder;
    const juce::SpinLock::ScopedLockType sl (holder.lock);

    if (auto live = holder.current.lock())
        return live;

    std::shared_ptr<SharedData> fresh (new SharedData());
    holder.current = fresh;
    return fresh;
}

void SharedData::loadImages()
{
    const juce::ScopedLock renderGuard (renderLock);

    juce::uint64 request = 0;
    {
        const juce::ScopedLock sl (requestLock);
        request = ++lastRequest;
    }

    auto decoded = decodeAll();
    const juce::ScopedLock sl (imageLock);
    images.swap (decoded);
    imagesDecoded = true;
    imagesRequest = request;
}

void SharedData::updateImages (float newBrightness, float newContrast, std::function<void()> completion)
{
    brightness = newBrightness;
    contrast = newContrast;

    if (! completion)
    {
        // Kept for the next reader: the settings ask for this while an instance is made, and most
        // instances never show the skin.
        const juce::ScopedLock sl (requestLock);
        deferredNumber = ++lastRequest;
        deferredBrightness = newBrightness;
        deferredContrast = newContrast;
        return;
    }

    {
        const juce::ScopedLock sl (requestLock);
        requestedBrightness = newBrightness;
        requestedContrast = newContrast;
        requestedNumber = ++lastRequest;
        pendingCompletions.push_back (std::move (completion));
        requestPending = true;

        if (loopRunning)
            return;   // the running loop renders once more for this request

        loopRunning = true;
    }

    // A loop that has just let go of loopRunning may still be unwinding its thread.
    waitForThreadToExit (-1);
    startThread();
}

void SharedData::updateImages (float newBrightness, float newContrast, juce::Component& owner,
                               std::function<void()> whileMessageThreadLocked)
{
    updateImages (newBrightness, newContrast,
                  [safeOwner = juce::Component::SafePointer<juce::Component> (&owner),
                   work = std::move (whileMessageThreadLocked)]
                  {
                      // Gives up when this thread is asked to exit (the cache is being destroyed).
                      const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

                      // Components are deleted on the message thread, which this lock holds still.
                      if (lock.lockWasGained() && safeOwner != nullptr && work)
                          work();
                  });
}

juce::Image SharedData::getImage (int slot) const
{
    if (slot < 0 || slot >= numImages)
        return {};

    bringUpToDate();
    const juce::ScopedLock sl (imageLock);
    return images[static_cast<size_t> (slot)];
}

void SharedData::bringUpToDate() const
{
    const auto needsWork = [this] (float& renderBrightness, float& renderContrast, juce::uint64& request)
    {
        {
            const juce::ScopedLock sl (requestLock);
            request = deferredNumber;
            renderBrightness = deferredBrightness;
            renderContrast = deferredContrast;
        }

        const juce::ScopedLock sl (imageLock);
        if (request <= imagesRequest)
            request = 0;   // nothing deferred, or a newer render already replaced it
        return request != 0 || ! imagesDecoded;
    };

    float renderBrightness = 0.0f, renderContrast = 0.0f;
    juce::uint64 request = 0;

    if (! needsWork (renderBrightness, renderContrast, request))
        return;

    // The cache is only ever made by getInstance, never as a const object: filling it in lazily is fine.
    auto& self = const_cast<SharedData&> (*this);
    const juce::ScopedLock renderGuard (renderLock);

    // Another reader or a threaded render may have done the work while this one waited.
    if (! needsWork (renderBrightness, renderContrast, request))
        return;

    if (request != 0)
    {
        self.render (renderBrightness, renderContrast, false, request);
        return;
    }

    auto decoded = decodeAll();
    const juce::ScopedLock sl (imageLock);
    if (! imagesDecoded)
    {
        self.images.swap (decoded);
        self.imagesDecoded = true;
    }
}

juce::Image SharedData::applyBrightnessContrast (const juce::Image& image, float newBrightness, float newContrast)
{
    auto copy = image.createCopy();
    adjustInPlace (copy, newBrightness, newContrast);
    return copy;
}

void SharedData::run()
{
    for (;;)
    {
        float renderBrightness = 0.0f, renderContrast = 0.0f;
        juce::uint64 request = 0;
        std::vector<std::function<void()>> completions;

        {
            const juce::ScopedLock sl (requestLock);

            if (! requestPending || threadShouldExit())
            {
                loopRunning = false;
                return;
            }

            renderBrightness = requestedBrightness;
            renderContrast = requestedContrast;
            request = requestedNumber;
            completions.swap (pendingCompletions);
            requestPending = false;
        }

        // No lock is held while completions run: they may wait for the message thread, which may
        // itself be waiting to render or to queue a request.
        if (render (renderBrightness, renderContrast, true, request))
            for (auto& completion : completions)
                if (! threadShouldExit())
                    completion();
    }
}

bool SharedData::render (float renderBrightness, float renderContrast, bool onCacheThread, juce::uint64 request)
{
    const juce::ScopedLock renderGuard (renderLock);

    // Every render starts from the embedded images, so applying a setting twice equals applying it once.
    auto fresh = decodeAll();

    forEachSlot ([&] (int slot)
    {
        // a cache being destroyed skips what is left; the helpers only read the flag
        if (! (onCacheThread && threadShouldExit()))
            adjustInPlace (fresh[static_cast<size_t> (slot)], renderBrightness, renderContrast);
    });

    if (onCacheThread && threadShouldExit())
        return false;

    const juce::ScopedLock sl (imageLock);

    // A reader may have made a newer request's render first; it stays, and this request counts as done.
    if (request > imagesRequest)
    {
        images.swap (fresh);
        imagesDecoded = true;
        imagesRequest = request;
    }

    return true;
}
