// Field type codes: the one numbering of field types that the declaration
// tables, the data file descriptors, the field conversion and the key files
// share, and the longest key they allow.
#pragma once

#include <cstdint>

namespace tvor {

constexpr uint8_t FT_LONG = 1;
constexpr uint8_t FT_REAL = 2;
constexpr uint8_t FT_STRING = 3;
constexpr uint8_t FT_PICTURE = 4;
constexpr uint8_t FT_BYTE = 5;
constexpr uint8_t FT_SHORT = 6;
constexpr uint8_t FT_GROUP = 7;
constexpr uint8_t FT_DECIMAL = 8;

// The longest key: the sum of its components' lengths.
constexpr uint32_t MAX_KEY_LENGTH = 245;

}  // namespace tvor
