// Owner key and scrambling. This is obfuscation of the data file family, not
// encryption: anyone with the starting constant can recover an owner key.
//
// Owner key: starts at the owner seed (0x5A3C, or the setting TVOR_OWNER_SEED),
// then adds every complete little-endian word of the owner ID text (trailing
// blanks removed, case kept; an odd last character ignored), carries dropped.
// Scramble: every complete 16-bit word of a range is xor-ed with the key; an odd
// last byte stays plain. Scrambling twice restores the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// wipe_secret, for the buffers that hold an owner ID.
#include "platform/secret_wipe.h"

namespace tvor {

constexpr uint16_t DEFAULT_OWNER_SEED = 0x5A3C;

// The starting constant: TVOR_OWNER_SEED (decimal, or hex with 0x) when it is set
// and valid, else DEFAULT_OWNER_SEED.
uint16_t owner_seed();

// The owner key of an owner ID text (trailing blanks are not part of it).
uint16_t make_owner_key(std::string_view owner_id);

void scramble(uint16_t key, uint8_t* bytes, size_t size);

}  // namespace tvor
