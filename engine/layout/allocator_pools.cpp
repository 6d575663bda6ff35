#include "engine/layout/allocator_pools.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <malloc.h>

// Under the sanitizers blocks come from the sanitizer's own allocator, not
// from the C library's pools.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define TRANCEL_LIBRARY_POOLS 1
#endif

namespace largepages {

namespace {

#ifdef TRANCEL_LIBRARY_POOLS
// The C library keeps a thread pool's heap in a region of this size aligned
// to its size, so that any address in it tells its heap.
constexpr std::uintptr_t kHeapRegion = std::uintptr_t{64} << 20;
// The room a new pool starts with: eight large pages.
constexpr int kPoolStart = 16 << 20;

// Heaps of another size come with the library's own large-page settings,
// which then decide.
bool LibraryTunesPages()
{
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables && std::strstr(tunables, "hugetlb");
}
#endif

} // namespace

void PreparePools()
{
#ifdef TRANCEL_LIBRARY_POOLS
    static std::once_flag once;
    std::call_once(once, [] {
        if (!LibraryTunesPages())
            mallopt(M_TOP_PAD, kPoolStart);
    });
#endif
}

void BackThreadPool()
{
#ifdef TRANCEL_LIBRARY_POOLS
    if (LibraryTunesPages())
        return;
    // A small block shows where the thread's pool lies.
    void* probe = std::malloc(64);
    if (!probe)
        return;
    const auto at = reinterpret_cast<std::uintptr_t>(probe);
    std::free(probe);
    // The process's first pool grows by moving the program break and ends
    // at it, while thread pools are mapped above it: a block below the break
    // is taken as the first pool's (a thread given that one has no pool of
    // its own).
    if (at < reinterpret_cast<std::uintptr_t>(::sbrk(0)))
        return;
    const std::uintptr_t heap = at & ~(kHeapRegion - 1);
    // The heap's first page holds the library's record of it: where that is
    // not mapped, the address does not tell the heap.
    unsigned char resident = 0;
    if (::mincore(reinterpret_cast<void*>(heap), 1, &resident) != 0)
        return;
    // The advice covers the heap's whole region, so that the parts the pool
    // is given as it grows keep it. Only a hint: a refusal changes nothing.
    ::madvise(reinterpret_cast<void*>(heap), kHeapRegion, MADV_HUGEPAGE);
#endif
}

} // namespace largepages
