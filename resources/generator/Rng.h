#pragma once

#include <cstdint>

namespace krevo::gen
{
/** SplitMix64: a tiny seeded source, so every run of the generator draws the same numbers. */
struct Rng
{
    explicit Rng (std::uint64_t seed) noexcept : state (seed) {}

    std::uint64_t next() noexcept
    {
        auto z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    /** Uniform in [0, 1). */
    double uniform() noexcept { return static_cast<double> (next() >> 11) * (1.0 / 9007199254740992.0); }

    /** Uniform in [-1, 1). */
    double bipolar() noexcept { return uniform() * 2.0 - 1.0; }

    std::uint64_t state;
};
} // namespace krevo::gen
