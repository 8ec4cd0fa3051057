// Key files (".K01" ...): a balanced tree of 512-byte pages; page p at p * 512.
//
// Page 0, the header
//   off size field
//   0   4    root_page        always 1
//   4   4    entry_count
//   8   4    tree_pages       T: pages 1..T
//   12  4    last_leaf_page   leaf holding the last entry (1 when empty)
//   16  4    last_record      record number of the last entry in key order
//   20  4    first_record     record number of the first entry in key order
//   24  4    zero
//   28  1    key_flags
//   29  1    entries_per_page K = floor(499 / entry size)
//   30  1    part_count
//   31  2    entry_size       key_length + 4
//   33  2    levels
//   35  477  zeros
//
// Tree pages 1..T
//   0   1    entry count (0..K)
//   1   4    next page of the same level, 0 for the last
//   5   4    previous page of the same level, 0 for the first
//   9   4    parent page, 0 in the root
//   13  K*entry_size entries: 4 number, then key_length key bytes
//   rest zeros
// Pages run from the root down, leaves last; within a level in key order. Leaf
// entries carry record numbers, upper entries a child page and its last key.
// An empty key file has T = 1, one level and an all-zero page 1.
#pragma once

#include <cstdint>
#include <vector>

namespace tvor {

constexpr uint32_t KEY_PAGE_SIZE = 512;
constexpr uint32_t KEY_PAGE_HEADER_SIZE = 13;
constexpr uint32_t KEY_PAGE_ROOM = 499;  // 512 - 13
constexpr uint32_t KEY_ENTRY_NUMBER_SIZE = 4;

struct KeyFileHeader {
  uint32_t root_page = 1;
  uint32_t entry_count = 0;
  uint32_t tree_pages = 1;
  uint32_t last_leaf_page = 1;
  uint32_t last_record = 0;
  uint32_t first_record = 0;
  uint8_t key_flags = 0;
  uint8_t entries_per_page = 0;
  uint8_t part_count = 0;
  uint16_t entry_size = 0;
  uint16_t levels = 1;
};
void encode_key_file_header(const KeyFileHeader& header, uint8_t* page);  // 512 bytes
KeyFileHeader decode_key_file_header(const uint8_t* page);

struct KeyPageHeader {
  uint8_t entry_count = 0;
  uint32_t next_page = 0;
  uint32_t previous_page = 0;
  uint32_t parent_page = 0;
};
void encode_key_page_header(const KeyPageHeader& header, uint8_t* page);  // first 13 bytes
KeyPageHeader decode_key_page_header(const uint8_t* page);

inline uint32_t key_entry_size(uint32_t key_length) { return key_length + KEY_ENTRY_NUMBER_SIZE; }
inline uint32_t key_entries_per_page(uint32_t entry_size) {
  return entry_size == 0 ? 0 : KEY_PAGE_ROOM / entry_size;
}

// Pages of each level for n entries, K per page, root level first. An empty
// key still has one level of one page. Empty for K below 2 (a damaged header).
std::vector<uint32_t> plan_key_levels(uint32_t entry_count, uint32_t entries_per_page);

}  // namespace tvor
