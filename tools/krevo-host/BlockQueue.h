#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace krevo::host
{
/** Hands rendered stereo blocks from the audio thread to the main thread: a fixed ring of blocks, one producer
    and one consumer, no locks. The plug-in renders straight into a block, so a render costs no extra copy, and
    nothing is allocated once the queue is made. */
class BlockQueue final
{
public:
    struct Block
    {
        float* left = nullptr;
        float* right = nullptr;
        uint32_t frames = 0;
    };

    /** Makes `blockCount` blocks of `maxFrames` frames each (main thread, before audio starts). */
    BlockQueue (uint32_t maxFrames, uint32_t blockCount)
        : samples (static_cast<size_t> (maxFrames) * blockCount * 2), blocks (blockCount)
    {
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            blocks[i].left = samples.data() + i * maxFrames * 2;
            blocks[i].right = blocks[i].left + maxFrames;
        }
    }

    /** The block to fill next, or nullptr while the consumer has not caught up (audio thread). */
    [[nodiscard]] Block* beginWrite() noexcept
    {
        const auto position = written.load (std::memory_order_relaxed);
        return position - read.load (std::memory_order_acquire) < blocks.size() ? &blocks[position % blocks.size()] : nullptr;
    }

    /** Publishes the block from beginWrite with `frames` frames in it (audio thread). */
    void endWrite (uint32_t frames) noexcept
    {
        const auto position = written.load (std::memory_order_relaxed);
        blocks[position % blocks.size()].frames = frames;
        written.store (position + 1, std::memory_order_release);
    }

    /** The oldest published block, or nullptr when there is none (main thread). */
    [[nodiscard]] const Block* beginRead() const noexcept
    {
        const auto position = read.load (std::memory_order_relaxed);
        return position != written.load (std::memory_order_acquire) ? &blocks[position % blocks.size()] : nullptr;
    }

    /** Gives the block from beginRead back to the producer (main thread). */
    void endRead() noexcept
    {
        read.store (read.load (std::memory_order_relaxed) + 1, std::memory_order_release);
    }

private:
    std::vector<float> samples;
    std::vector<Block> blocks;
    std::atomic<uint64_t> written { 0 };   // audio thread writes, main thread reads
    std::atomic<uint64_t> read { 0 };      // main thread writes, audio thread reads
};
} // namespace krevo::host
