// Writing a key file's tree from entries that arrive in key order.
//
// The level plan is fixed by the entry count (datafile/format/key_file_format.h):
// leaf level ceil(N / K) pages, each level above ceil(below / K), numbered from
// the root (page 1) down, the leaves last. Every level is written front to back
// through a buffer of its own: a page is finished when it holds K entries (or
// its level's last page holds the rest), and it then hands its page number and
// last key up as one entry of its parent, the (m / K)-th page of the level
// above. So one pass over the entries writes every level, and the header page
// comes last: a file cut short never carries a valid header. Where the file's
// system has direct transfers for whole pages, the pages go to the disk past
// the host's file cache, written behind on a thread of their own
// (datafile/pipeline/write_behind.h) while the entries go on.
#pragma once

#include <cstdint>
#include <vector>

#include "datafile/format/key_file_format.h"
#include "datafile/pipeline/write_behind.h"
#include "platform/aligned_buffer.h"
#include "runtime/dos/file_services.h"

namespace tvor {

class KeyTreeWriter {
 public:
  KeyTreeWriter() = default;
  ~KeyTreeWriter();  // direct transfers off, whatever was written
  KeyTreeWriter(const KeyTreeWriter&) = delete;
  KeyTreeWriter& operator=(const KeyTreeWriter&) = delete;

  // handle: the key file, open for writing. entry_count: the leaf entries that
  // will be added. `direct`: the pages may go past the host's file cache. 0,
  // or -1 when the entry size leaves fewer than two entries a page.
  int start(FileHandle handle, uint8_t key_flags, uint8_t part_count, uint32_t key_length,
            uint32_t entry_count, bool direct = true);
  // Adds the next leaf entry. 0, or -1 when a page cannot be written or more
  // entries arrive than were announced.
  int add(uint32_t record_number, const uint8_t* key_value);
  // Writes the pages still buffered and the header. 0, or -1 on a write
  // failure or when fewer entries arrived than were announced.
  int finish();

  const KeyFileHeader& header() const { return header_; }

 private:
  struct Level {
    uint32_t first_page = 0;   // its page number
    uint32_t pages = 0;
    uint32_t entries = 0;      // entries the whole level receives
    uint32_t done = 0;         // pages finished
    uint32_t held = 0;         // entries in the page being filled
    uint32_t buffered = 0;     // finished pages waiting in the buffer
    uint32_t buffer_pages = 0;
    AlignedBuffer buffer;
    // Where its pages are filled: its buffer, or for the leaf level written
    // behind, the buffer it will be written from (no copy on the way).
    uint8_t* fill = nullptr;
  };

  int put(size_t level, uint32_t number, const uint8_t* key_value);
  // Writes whole pages at page `first`. 0 or -1.
  int write_pages(const uint8_t* pages, uint32_t count, uint32_t first);
  void stop_direct();
  int finish_page(size_t level);
  int flush(Level& level);
  uint8_t* current_page(Level& level) {
    return level.fill + static_cast<size_t>(level.buffered) * KEY_PAGE_SIZE;
  }

  FileHandle handle_ = NO_FILE;
  bool direct_ = false;  // pages go past the host's file cache, through behind_
  WriteBehind behind_;
  uint32_t key_length_ = 0;
  uint32_t entry_size_ = 0;
  uint32_t per_page_ = 0;
  uint32_t added_ = 0;
  KeyFileHeader header_;
  std::vector<Level> levels_;  // leaf level first
};

}  // namespace tvor
