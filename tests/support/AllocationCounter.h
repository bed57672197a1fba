#pragma once

#include <cstddef>

namespace krevo::test
{
/** Counts heap allocations (malloc, calloc, realloc, the aligned allocators, and so operator new) made by the
    constructing thread while the counter lives.
    Used to prove that audio-thread code allocates nothing. Under a sanitizer, which owns the allocator, nothing
    is counted. */
class AllocationCounter final
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    [[nodiscard]] std::size_t count() const noexcept;
};
} // namespace krevo::test
