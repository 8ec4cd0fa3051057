// Clearing memory that held a secret (an owner ID).
#pragma once

#include <cstddef>
#include <string>

namespace tvor {

// Writes zeros over `size` bytes that held an owner ID, in a way the compiler
// keeps even when the bytes are never read again.
void wipe_secret(void* bytes, size_t size);

// Wipes the bytes of a text that held an owner ID and empties it.
void wipe_secret(std::string& text);

}  // namespace tvor
