// The memo file (".MEM") beside a data file with FILE_MEMO.
//
// Header (6 bytes at offset 0)
//   off size field
//   0   2    signature  0x334D
//   2   4    free_head  first block of the free chain, 0 when none
// An empty memo file is exactly this header with free_head 0.
//
// Block n (1-based, 256 bytes at 6 + (n - 1) * 256)
//   0   4    next       next block of the same chain, 0 in the last
//   4   252  data       memo text; unused bytes of the last block are zero
// With FILE_ENCRYPT the 252 data bytes are scrambled with the owner key; next
// stays plain. A record's link names the first block of its memo.
#pragma once

#include <cstdint>

namespace tvor {

constexpr uint16_t MEMO_SIGNATURE = 0x334D;
constexpr uint32_t MEMO_HEADER_SIZE = 6;
constexpr uint32_t MEMO_BLOCK_SIZE = 256;
constexpr uint32_t MEMO_NEXT_SIZE = 4;
constexpr uint32_t MEMO_DATA_SIZE = 252;

struct MemoHeader {
  uint16_t signature = MEMO_SIGNATURE;
  uint32_t free_head = 0;
};
void encode_memo_header(const MemoHeader& header, uint8_t* out);  // 6 bytes
MemoHeader decode_memo_header(const uint8_t* in);

inline uint64_t memo_block_offset(uint32_t block) {
  return MEMO_HEADER_SIZE + static_cast<uint64_t>(block - 1) * MEMO_BLOCK_SIZE;
}

}  // namespace tvor
