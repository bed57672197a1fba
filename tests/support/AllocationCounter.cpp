#include "tests/support/AllocationCounter.h"
#include "tests/support/Sanitizers.h"

#include <cstddef>

// glibc's own entry points, so the counting wrappers below can forward without recursing.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
}

namespace
{
// Per thread, so allocations made by other threads (timers, the test runner) do not count.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

/** A place for a debugger breakpoint: `break allocationSeen` shows who allocated. */
[[gnu::noinline]] void allocationSeen() noexcept { asm volatile (""); }

inline void countOne() noexcept
{
    if (counting)
    {
        ++allocations;
        allocationSeen();
    }
}
} // namespace

#if ! KREVO_TEST_SANITIZED
// The test binary's malloc family replaces the C library's for the whole process, plug-in modules
// loaded with dlopen included, so operator new, juce::HeapBlock and plain malloc are all seen.
extern "C"
{
void* malloc (std::size_t size)
{
    countOne();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    countOne();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    countOne();
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    countOne();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    countOne();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    countOne();
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : 12;   // ENOMEM
}
}
#endif

namespace krevo::test
{
AllocationCounter::AllocationCounter() noexcept
{
    allocations = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter() { counting = false; }

std::size_t AllocationCounter::count() const noexcept { return allocations; }
} // namespace krevo::test
