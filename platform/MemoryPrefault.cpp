#include "MemoryPrefault.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t kHugePage = 2 << 20;
// Below this the allocator's own growth costs less than looking at the heap.
constexpr std::size_t kSmallestRoom = 128 << 10;

// Maps the whole pages inside [data, data + size) for writing.
void PrefaultPages(void *data, std::size_t size)
{
#ifdef MADV_POPULATE_WRITE
    static const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto first = (std::uintptr_t(data) + page - 1) & ~(page - 1);
    const auto end = (std::uintptr_t(data) + size) & ~(page - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

} // namespace

void ReserveHeap(std::size_t bytes)
{
    if (bytes < kSmallestRoom)
        return;
    // Memory freed earlier in the heap was mapped when it was used: it counts as room.
    const std::size_t free = ::mallinfo2().fordblks;
    if (free >= bytes)
        return;
    static std::once_flag keepInHeap;
    std::call_once(keepInHeap, [] {
        ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
        ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
        // Small blocks freed are merged with their free neighbours at once: kept apart in fast
        // bins, they would all be sorted when the next large block is freed, which the teardown
        // of a tree does over and over.
        ::mallopt(M_MXFAST, 0);
    });
    // Made a huge page larger than what is missing, so that whole huge pages lie inside it: one
    // of them maps what would take 512 pages, and is touched at a fraction of their cost.
    const std::size_t size = ((bytes - free + kHugePage - 1) & ~(kHugePage - 1)) + kHugePage;
    void *room = std::malloc(size);
    if (!room)
        return;
    const auto first = (std::uintptr_t(room) + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    const auto end = (std::uintptr_t(room) + size) & ~std::uintptr_t(kHugePage - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
    PrefaultPages(room, size);
    // Freed at once: the block joins the heap's free room, now mapped, where the small
    // allocations that follow are cut from.
    std::free(room);
}
