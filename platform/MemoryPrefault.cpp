#include "MemoryPrefault.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {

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
    static std::once_flag keepInHeap;
    std::call_once(keepInHeap, [] {
        ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
        ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    });
    // Memory freed earlier in the heap was mapped when it was used: it counts as room.
    const std::size_t free = ::mallinfo2().fordblks;
    if (free >= bytes)
        return;
    // Freed at once: the block joins the heap's free room, now mapped, where the small
    // allocations that follow are cut from.
    const std::size_t missing = bytes - free;
    void *room = std::malloc(missing);
    if (!room)
        return;
    PrefaultPages(room, missing);
    std::free(room);
}
