#pragma once

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace krevo
{
/** Calls work (i) once for every i in 0..count-1, on the calling thread and up to maxHelpers more threads, each
    taking the next index nobody has taken yet; returns when all are done, with the number of helpers that ran.
    For independent start-up work that someone waits for (never the audio thread). */
template <typename Work>
int parallelFor (int count, int maxHelpers, Work&& work)
{
    std::atomic<int> next { 0 };
    const auto takeItems = [&work, &next, count]
    {
        for (auto index = next++; index < count; index = next++)
            work (index);
    };

    const auto cores = static_cast<int> (std::thread::hardware_concurrency());
    std::vector<std::thread> helpers;

    for (int i = 0; i < std::clamp (cores - 1, 0, maxHelpers); ++i)
    {
        try
        {
            helpers.emplace_back (takeItems);
        }
        catch (const std::system_error&)
        {
            break;   // no thread to be had: this one does the rest
        }
    }

    takeItems();

    for (auto& helper : helpers)
        helper.join();

    return static_cast<int> (helpers.size());
}
} // namespace krevo
