#pragma once

#include <cstddef>

// Page faults are taken one page at a time, and in a virtual machine each costs many times what
// it costs on bare metal. Where a burst of memory is about to be written, its pages are mapped in
// one call beforehand. A hint: where the system cannot, nothing happens.

// Makes room for about `bytes` of small allocations in the allocator's heap and maps it, in huge
// pages where the system gives them; memory already free in the heap counts as room. Once room
// has been made, blocks of up to 32 MiB come from the heap and freed memory stays with the
// process, so the room is not handed back before the allocations it was made for use it; small
// blocks freed are merged with free memory at once. Requests under 128 KiB are left to the
// allocator.
void ReserveHeap(std::size_t bytes);
