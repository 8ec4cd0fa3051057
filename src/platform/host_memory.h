// Host memory for the far-memory pool: one address range reserved up front and
// committed by the host page by page as it is touched.
#pragma once

#include <cstdint>

namespace tvor::platform {

// Reserves `bytes` of address space; returns nullptr when the host refuses.
uint8_t* reserve_memory(uint64_t bytes);

// Gives a range from reserve_memory back to the host.
void release_memory(uint8_t* base, uint64_t bytes);

// The memory the host could still give this process, in bytes (0 if unknown).
uint64_t available_memory();

}  // namespace tvor::platform
