#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace krevo::test
{
/** FNV-1a over the bits of every sample added, in order: pins exact output, so work that only makes rendering
    faster can prove it changed nothing. */
class SampleHash
{
public:
    void add (const float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            std::uint32_t bits = 0;
            std::memcpy (&bits, samples + i, sizeof (bits));
            for (int byte = 0; byte < 4; ++byte)
            {
                value ^= (bits >> (8 * byte)) & 0xffu;
                value *= 0x100000001b3ull;
            }
        }
    }

    /** "0x" and sixteen hex digits, as the tables write the expected values. */
    [[nodiscard]] std::string text() const
    {
        char buffer[20];
        std::snprintf (buffer, sizeof (buffer), "0x%016" PRIx64, value);
        return buffer;
    }

    std::uint64_t value = 0xcbf29ce484222325ull;
};
} // namespace krevo::test
