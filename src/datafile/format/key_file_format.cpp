/*
 * Packs and unpacks the key file's page-0 header and each tree page's 13-byte header at the fixed
 * offsets of the layout, and works out how many pages each tree level needs for a given entry
 * count and entries per page.
 */
#include "datafile/format/key_file_format.h"

#include <algorithm>
#include <cstring>

#include "platform/coding.h"

namespace tvor {

void encode_key_file_header(const KeyFileHeader& h, uint8_t* page) {
  // Clearing the whole page first leaves bytes 24..27 and 35..511 zero, which the layout requires
  // and which no field below writes.
  std::memset(page, 0, KEY_PAGE_SIZE);
  put_u32(page + 0, h.root_page);
  put_u32(page + 4, h.entry_count);
  put_u32(page + 8, h.tree_pages);
  put_u32(page + 12, h.last_leaf_page);
  put_u32(page + 16, h.last_record);
  put_u32(page + 20, h.first_record);
  page[28] = h.key_flags;
  page[29] = h.entries_per_page;
  page[30] = h.part_count;
  // The two 16-bit fields start at the odd offsets 31 and 33, straight after the three single-byte
  // fields.
  put_u16(page + 31, h.entry_size);
  put_u16(page + 33, h.levels);
}

KeyFileHeader decode_key_file_header(const uint8_t* page) {
  KeyFileHeader h;
  h.root_page = get_u32(page + 0);
  h.entry_count = get_u32(page + 4);
  h.tree_pages = get_u32(page + 8);
  h.last_leaf_page = get_u32(page + 12);
  h.last_record = get_u32(page + 16);
  h.first_record = get_u32(page + 20);
  h.key_flags = page[28];
  h.entries_per_page = page[29];
  h.part_count = page[30];
  h.entry_size = get_u16(page + 31);
  h.levels = get_u16(page + 33);
  return h;
}

void encode_key_page_header(const KeyPageHeader& h, uint8_t* page) {
  page[0] = h.entry_count;
  // Only the first 13 bytes are written; the entries that follow on the page are left as they are.
  put_u32(page + 1, h.next_page);
  put_u32(page + 5, h.previous_page);
  put_u32(page + 9, h.parent_page);
}

KeyPageHeader decode_key_page_header(const uint8_t* page) {
  return {page[0], get_u32(page + 1), get_u32(page + 5), get_u32(page + 9)};
}

std::vector<uint32_t> plan_key_levels(uint32_t entry_count, uint32_t k) {
  std::vector<uint32_t> levels;
  if (k < 2) return levels;  // one entry a page never narrows to a root
  // Counts go from the leaf level upward: 1000 entries at K = 20 give 50 leaves, then 3 pages,
  // then 1 root. Zero entries still make one leaf page, which is also the root.
  uint32_t pages = entry_count == 0 ? 1 : (entry_count + k - 1) / k;
  levels.push_back(pages);
  while (pages > 1) {
    pages = (pages + k - 1) / k;
    levels.push_back(pages);
  }
  // Reversed so the result reads {1, 3, 50} for that example, root level first, the same order as
  // the pages on disk.
  std::reverse(levels.begin(), levels.end());
  return levels;
}

}  // namespace tvor
