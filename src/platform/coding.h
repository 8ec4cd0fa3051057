// Number encoding in byte buffers: the one place that knows byte order.
// Every on-disk record (data file header and descriptors, memo blocks, key
// pages, help file, OPTIONS.CTL, COLORS.CTL) is encoded and decoded through
// these, never by laying a struct over file bytes. Files store numbers
// little-endian; key values in key files are big-endian so that they compare
// byte by byte in order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tvor {

inline uint16_t get_u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t get_u64(const uint8_t* p) {
  return static_cast<uint64_t>(get_u32(p)) | (static_cast<uint64_t>(get_u32(p + 4)) << 32);
}
inline void put_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void put_u64(uint8_t* p, uint64_t v) {
  put_u32(p, static_cast<uint32_t>(v));
  put_u32(p + 4, static_cast<uint32_t>(v >> 32));
}

// A REAL: an IEEE double, little-endian like every other number in a file.
inline double get_f64(const uint8_t* p) {
  return std::bit_cast<double>(get_u64(p));
}
inline void put_f64(uint8_t* p, double v) {
  put_u64(p, std::bit_cast<uint64_t>(v));
}

// A 24-bit data-space position of the declaration tables: its high byte, then
// its low 16 bits little-endian.
inline uint32_t get_u24(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 16) | get_u16(p + 1);
}
inline void put_u24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 16);
  put_u16(p + 1, static_cast<uint16_t>(v));
}

// Big-endian forms, for byte-comparable key values.
inline uint16_t get_u16_be(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t get_u32_be(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline void put_u16_be(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void put_u32_be(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
// One load and a byte swap: sorting compares entries eight bytes at a time.
inline uint64_t get_u64_be(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}
inline void put_u64_be(uint8_t* p, uint64_t v) {
  put_u32_be(p, static_cast<uint32_t>(v >> 32));
  put_u32_be(p + 4, static_cast<uint32_t>(v));
}

}  // namespace tvor
