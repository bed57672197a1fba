#include "skin/SharedData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace juce
{
// The framework's own step of its message loop (defined in juce_events); tests on the message thread
// use it to let a waiting MessageManagerLock through.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
template <typename Condition>
bool pumpMessagesUntil (Condition&& done, int timeoutMs = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

/** A thread's scheduling state as the kernel shows it ('S': asleep, waiting for something; 'R': running or ready). */
char threadState (pid_t thread)
{
    std::ifstream stat ("/proc/self/task/" + std::to_string (thread) + "/stat");
    std::string text;
    std::getline (stat, text);
    const auto nameEnd = text.rfind (')'); // the name may hold spaces and parentheses itself
    return nameEnd != std::string::npos && nameEnd + 2 < text.size() ? text[nameEnd + 2] : '?';
}

/** Counts the framework's log lines about a thread killed by force while it is installed as the logger. */
struct ForcedKills final : juce::Logger
{
    ForcedKills() { juce::Logger::setCurrentLogger (this); }
    ~ForcedKills() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        if (message.contains ("killing thread by force"))
            ++count;
    }

    std::atomic<int> count { 0 };
};

juce::Image rgbRow (std::initializer_list<int> values)
{
    juce::Image image (juce::Image::RGB, static_cast<int> (values.size()), 1, true);
    int x = 0;
    for (const auto v : values)
        image.setPixelAt (x++, 0, juce::Colour (static_cast<juce::uint8> (v), static_cast<juce::uint8> (v), static_cast<juce::uint8> (v)));
    return image;
}

std::vector<int> redRow (const juce::Image& image)
{
    std::vector<int> reds;
    for (int x = 0; x < image.getWidth(); ++x)
        reds.push_back (image.getPixelAt (x, 0).getRed());
    return reds;
}

// A digest of every slot's pixels, to compare two renders without keeping both in memory.
juce::uint64 digest (const SharedData& cache)
{
    juce::uint64 sum = 0; // unsigned: the sum wraps around, which a signed one must not
    for (int slot = 0; slot < SharedData::numImages; ++slot)
    {
        const auto image = cache.getImage (slot);
        if (! image.isValid())
            continue;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width * pixels.pixelStride; ++x)
                sum = sum * 31 + pixels.getLinePointer (y)[x];
    }
    return sum;
}

struct LevelCase
{
    const char* name;
    float brightness, contrast;
    std::vector<int> expected;   // for the inputs 0, 64, 128, 200, 255
};

class BrightnessContrast : public ::testing::TestWithParam<LevelCase> {};
} // namespace

TEST_P (BrightnessContrast, MapsChannelValues)
{
    const auto source = rgbRow ({ 0, 64, 128, 200, 255 });
    const auto result = SharedData::applyBrightnessContrast (source, GetParam().brightness, GetParam().contrast);
    EXPECT_EQ (redRow (result), GetParam().expected);
    EXPECT_EQ (redRow (source), (std::vector<int> { 0, 64, 128, 200, 255 }));   // the source is not changed
}

INSTANTIATE_TEST_SUITE_P (Levels, BrightnessContrast, ::testing::Values (
    LevelCase { "Unchanged", 0.0f, 0.0f, { 0, 64, 128, 200, 255 } },
    LevelCase { "BrighterAndHarder", 0.1f, 0.3f, { 0, 59, 140, 231, 255 } },
    LevelCase { "Softer", 0.0f, -0.3f, { 26, 77, 128, 184, 228 } },
    LevelCase { "BrightClipsAt255", 0.3f, 0.3f, { 4, 85, 166, 255, 255 } },
    LevelCase { "DarkClipsAt0", -0.5f, 0.5f, { 0, 0, 64, 170, 252 } },
    LevelCase { "NotANumberIsUnchanged", std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), { 0, 64, 128, 200, 255 } },
    LevelCase { "ContrastPole", 0.0f, 2.59f, { 0, 0, 0, 255, 255 } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (SharedData, AlphaIsNeverChanged)
{
    juce::Image image (juce::Image::ARGB, 4, 1, true);
    const juce::uint8 alphas[] = { 0, 1, 128, 255 };
    for (int x = 0; x < 4; ++x)
        image.setPixelAt (x, 0, juce::Colour (juce::uint8 { 200 }, juce::uint8 { 100 }, juce::uint8 { 50 }, alphas[x]));

    const auto result = SharedData::applyBrightnessContrast (image, 0.2f, 0.3f);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ (result.getPixelAt (x, 0).getAlpha(), alphas[x]) << x;

    // Straight colour is adjusted, not the premultiplied one: an opaque and a half-covered pixel agree.
    EXPECT_NEAR (result.getPixelAt (2, 0).getRed(), result.getPixelAt (3, 0).getRed(), 4);
}

TEST (SharedData, EveryProcessorShareOneCacheWhileAnyHoldsIt)
{
    auto first = SharedData::getInstance();
    auto second = SharedData::getInstance();
    EXPECT_EQ (first, second);

    const std::weak_ptr<SharedData> old = first;
    first.reset();
    second.reset();
    EXPECT_TRUE (old.expired());
    EXPECT_NE (SharedData::getInstance(), nullptr);
}

TEST (SharedData, SlotsHoldTheEmbeddedImages)
{
    const auto cache = SharedData::getInstance();
    for (int slot = 0; slot < SharedData::numImages; ++slot)
        EXPECT_TRUE (cache->getImage (slot).isValid()) << slot;

    EXPECT_EQ (cache->getImage (0).getWidth(), 912);
    EXPECT_EQ (cache->getImage (0).getHeight(), 672);
    EXPECT_EQ (cache->getImage (1).getHeight() % 65, 0);   // a 65-frame knob strip
    EXPECT_FALSE (cache->getImage (-1).isValid());
    EXPECT_FALSE (cache->getImage (SharedData::numImages).isValid());
}

TEST (SharedData, RenderingTwiceEqualsRenderingOnce)
{
    const auto cache = SharedData::getInstance();
    const auto pristine = digest (*cache);

    cache->updateImages (0.1f, 0.3f, {});
    const auto once = digest (*cache);
    cache->updateImages (0.1f, 0.3f, {});
    EXPECT_EQ (digest (*cache), once);
    EXPECT_NE (once, pristine);

    cache->updateImages (0.0f, 0.0f, {});
    EXPECT_FLOAT_EQ (cache->getBrightness(), 0.0f);
}

TEST (SharedData, ARequestDuringARenderIsRenderedAfterItAndEveryCompletionRuns)
{
    const auto cache = SharedData::getInstance();
    cache->updateImages (0.2f, 0.0f, {});
    const auto expected = digest (*cache);
    cache->updateImages (0.0f, 0.0f, {});

    std::atomic<int> calls { 0 };
    cache->updateImages (0.1f, 0.0f, [&calls] { ++calls; });
    cache->updateImages (0.15f, 0.0f, [&calls] { ++calls; });
    cache->updateImages (0.2f, 0.0f, [&calls] { ++calls; });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return calls == 3; }));
    EXPECT_EQ (digest (*cache), expected);   // the latest request is what stays

    // A render on the calling thread waits for the threaded one instead of racing it.
    cache->updateImages (0.1f, 0.0f, [&calls] { ++calls; });
    cache->updateImages (0.2f, 0.0f, {});
    ASSERT_TRUE (pumpMessagesUntil ([&] { return calls == 4; }));
}

TEST (SharedData, ACompletionForAnOwnerThatWentIsSkipped)
{
    const auto cache = SharedData::getInstance();
    std::atomic<bool> ranForLiving { false }, ranForGone { false }, marker { false };

    juce::Component living;
    auto gone = std::make_unique<juce::Component>();

    cache->updateImages (0.1f, 0.1f, living, [&] { ranForLiving = juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager(); });
    cache->updateImages (0.1f, 0.1f, *gone, [&] { ranForGone = true; });
    gone.reset();
    cache->updateImages (0.0f, 0.0f, [&] { marker = true; });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return marker.load(); }));
    EXPECT_TRUE (ranForLiving);
    EXPECT_FALSE (ranForGone);
}

TEST (SharedData, DestroyingTheCacheDoesNotWaitForABlockedCompletion)
{
    // The completion waits for the message thread, which is busy destroying the cache: the completion
    // must give up instead of locking the two threads against each other.
    auto cache = SharedData::getInstance();
    juce::Component owner;
    std::atomic<bool> ran { false };
    std::atomic<pid_t> cacheThread { 0 };
    juce::WaitableEvent ownerRequestQueued;

    // Nothing posted yet is waiting, so a message found after the destruction is the completion's own.
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }

    // The first completion names the cache's thread and holds it until the second request is queued, so the
    // same thread renders that one next and then calls its completion, which asks for the message thread.
    cache->updateImages (0.1f, 0.1f,
                         [&]
                         {
                             cacheThread = static_cast<pid_t> (::syscall (SYS_gettid));
                             ownerRequestQueued.wait (20000);
                         });
    while (cacheThread == 0)
        juce::Thread::sleep (1);
    const auto firstRender = cache->getImage (0);
    cache->updateImages (0.2f, 0.2f, owner, [&ran] { ran = true; });
    ownerRequestQueued.signal();

    // Without serving the message queue: wait until the second render is in and the cache's thread has gone to
    // sleep after it, which from there on it only does waiting for the message thread.
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    auto asleepInARow = 0;
    while (asleepInARow < 5 && juce::Time::getMillisecondCounter() < end)
    {
        const auto waiting = cache->getImage (0) != firstRender && threadState (cacheThread) == 'S';
        asleepInARow = waiting ? asleepInARow + 1 : 0;
        juce::Thread::sleep (10);
    }
    ASSERT_EQ (asleepInARow, 5) << "the completion never came to wait for the message thread";

    // A destructor locked against the completion would wait out its stop timeout and then kill the thread by force,
    // which the framework logs.
    ForcedKills kills;
    cache.reset();
    EXPECT_EQ (kills.count, 0) << "the cache's thread was killed by force: the destructor waited for it in vain";
    EXPECT_FALSE (ran);

    // The completion had asked for the message thread: its request was posted, and is now answered by no one.
    EXPECT_TRUE (juce::dispatchNextMessageOnSystemQueue (true)) << "the completion never asked for the message thread";
    EXPECT_FALSE (ran);
}

TEST (SharedData, ARequestMadeBeforeAnyReadIsAppliedOnTheFirstRead)
{
    juce::Image pristine;
    {
        const auto cache = SharedData::getInstance();
        pristine = cache->getImage (0);
    }

    // A fresh cache: the settings ask for a render before anything was decoded.
    const auto cache = SharedData::getInstance();
    cache->updateImages (0.1f, 0.3f, {});
    EXPECT_FLOAT_EQ (cache->getContrast(), 0.3f);

    const auto rendered = cache->getImage (0);
    const auto expected = SharedData::applyBrightnessContrast (pristine, 0.1f, 0.3f);
    ASSERT_EQ (rendered.getBounds(), expected.getBounds());
    for (const auto& point : { juce::Point<int> (0, 0), juce::Point<int> (456, 336), juce::Point<int> (900, 600) })
        EXPECT_EQ (rendered.getPixelAt (point.x, point.y).getARGB(), expected.getPixelAt (point.x, point.y).getARGB());

    EXPECT_TRUE (cache->getImage (0) == rendered);   // rendered once, not on every read
}

TEST (SharedData, TheLatestRequestWinsWhetherDeferredOrThreaded)
{
    std::vector<juce::uint64> expected;
    {
        const auto cache = SharedData::getInstance();
        for (const auto level : { 0.1f, 0.2f })
        {
            cache->updateImages (level, 0.0f, {});
            expected.push_back (digest (*cache));
        }
    }

    struct Order
    {
        bool threadedFirst;
        size_t winner;   // index into expected
    };

    for (const auto order : { Order { false, 0 }, Order { true, 1 } })
    {
        const auto cache = SharedData::getInstance();
        std::atomic<bool> done { false };

        if (order.threadedFirst)
        {
            cache->updateImages (0.1f, 0.0f, [&done] { done = true; });
            cache->updateImages (0.2f, 0.0f, {});
        }
        else
        {
            cache->updateImages (0.2f, 0.0f, {});
            cache->updateImages (0.1f, 0.0f, [&done] { done = true; });
        }

        ASSERT_TRUE (pumpMessagesUntil ([&] { return done.load(); })) << order.threadedFirst;
        EXPECT_EQ (digest (*cache), expected[order.winner]) << order.threadedFirst;
    }
}

TEST (SharedData, ReadersOnManyThreadsShareOneDecoding)
{
    const auto cache = SharedData::getInstance();
    cache->updateImages (0.1f, 0.1f, {});

    constexpr int numReaders = 6;
    std::array<juce::Image, numReaders> seen;
    std::vector<std::thread> readers;
    for (int i = 0; i < numReaders; ++i)
        readers.emplace_back ([&cache, &seen, i] { seen[static_cast<size_t> (i)] = cache->getImage (1); });
    for (auto& reader : readers)
        reader.join();

    for (const auto& image : seen)
        EXPECT_TRUE (image == seen[0]);   // the same pixel data, decoded and rendered once
    EXPECT_TRUE (seen[0].isValid());
}
