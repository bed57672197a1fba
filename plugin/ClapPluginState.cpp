#include "plugin/ClapPlugin.h"

#include "plugin/StateLoadExtension.h"

#include <algorithm>
#include <vector>

namespace krevo::clap
{
namespace
{
// A stream that makes no progress this many times in a row is taken as broken rather than slow.
constexpr int maximumStalledCalls = 64;
constexpr uint64_t chunkBytes = 64 * 1024;

/** Marks the calling thread as the one loading a state while it lives. */
class LoadingState final
{
public:
    explicit LoadingState (std::atomic<std::thread::id>& threadToMark) noexcept : marked (threadToMark)
    {
        marked = std::this_thread::get_id();
    }

    ~LoadingState() { marked = std::thread::id(); }

    LoadingState (const LoadingState&) = delete;
    LoadingState& operator= (const LoadingState&) = delete;

private:
    std::atomic<std::thread::id>& marked;
};
} // namespace

bool ClapPlugin::saveState (const clap_ostream_t& stream)
{
    checkThread (true, "state.save");

    if (processor == nullptr)
        return false;

    juce::MemoryBlock block;
    processor->getStateInformation (block);

    const auto* data = static_cast<const char*> (block.getData());
    const auto total = static_cast<uint64_t> (block.getSize());
    uint64_t written = 0;
    int stalled = 0;

    // Hosts may accept fewer bytes than offered; keep writing until all is taken or the stream fails.
    while (written < total)
    {
        const auto result = stream.write (&stream, data + written, std::min (chunkBytes, total - written));

        if (result < 0 || static_cast<uint64_t> (result) > total - written)
            return false;

        if (result == 0 && ++stalled >= maximumStalledCalls)
            return false;

        if (result > 0)
            stalled = 0;

        written += static_cast<uint64_t> (result);
    }

    return true;
}

bool ClapPlugin::loadState (const clap_istream_t& stream)
{
    checkThread (true, "state.load");

    if (processor == nullptr)
        return false;

    // Everything the processor reports until the load returns is the load's: no events or gestures the host
    // would take for the user's hand, no rescan and no modified mark; the host reads the values afterwards.
    const LoadingState loading (stateLoadThread);

    std::vector<char> block;
    std::vector<char> chunk (chunkBytes);

    // Read to the end: a stream may hand out a few bytes per call. An error or an oversized state loads nothing.
    for (;;)
    {
        const auto result = stream.read (&stream, chunk.data(), chunk.size());

        if (result < 0 || result > static_cast<int64_t> (chunk.size()))
            return false;

        if (result == 0)
            break;

        if (static_cast<int64_t> (block.size()) + result > maximumStateBytes)
            return false;

        block.insert (block.end(), chunk.begin(), chunk.begin() + result);
    }

    if (block.empty())
        return false;

    if (auto* checked = dynamic_cast<StateLoadExtension*> (processor.get()))
        return checked->loadStateChecked (block.data(), block.size());

    processor->setStateInformation (block.data(), static_cast<int> (block.size()));
    return true;
}
} // namespace krevo::clap
