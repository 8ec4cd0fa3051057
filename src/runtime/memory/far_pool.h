// runtime/memory: Memory: the far-memory pool and the record lists that live in
// it.
//
// The far-memory pool: one block taken at start-up, handed out first fit from
// an address-ordered free list, with coalescing on free.
//
// A far address is a 32-bit offset into the pool. NO_ADDRESS (the -1 of the
// allocate operation) means "no block fits". Every block handed out or taken
// back is at least MIN_BLOCK bytes; the caller gives back the size it asked for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvor {

using FarAddress = uint32_t;
constexpr FarAddress NO_ADDRESS = 0xFFFFFFFFu;
constexpr uint32_t MIN_BLOCK = 12;

// Sets up the runtime's pool with `bytes` bytes (all earlier blocks are gone).
// The pool reserves address space lazily, so a large pool costs only what is used.
// Returns 0, or -1 when the host refused the space.
int init_far_pool(uint64_t bytes);

// The default pool size: TVOR_POOL_BYTES when set, else the host's available memory
// (capped to what 32-bit far addresses can reach).
uint64_t default_pool_bytes();

// Sets up the pool with default_pool_bytes() when it has not been set up yet.
void ensure_far_pool();

// Returns a block of at least `size` bytes (raised to MIN_BLOCK), or NO_ADDRESS.
FarAddress far_allocate(uint32_t size);

// Gives back a block; `size` is the size asked for at allocation.
void far_free(FarAddress address, uint32_t size);

// Sum of the sizes of all free blocks.
uint32_t far_total_free();

// Size of the largest free block.
uint32_t far_largest_free();

// How many elements of `element_size` (raised to MIN_BLOCK) fit into the free
// blocks once the first `reserve` bytes of free space, taken block by block in
// address order, are set aside.
uint32_t far_count_that_fit(uint32_t element_size, uint32_t reserve);

// The bytes at a far address. Valid until the block is freed.
uint8_t* far_pointer(FarAddress address);

// Out-of-memory handler: called with the requested size when nothing fits;
// returns -1 when it could free nothing. The program installs none.
using OutOfMemoryHandler = int (*)(uint32_t size);
void set_out_of_memory_handler(OutOfMemoryHandler handler);

}  // namespace tvor
