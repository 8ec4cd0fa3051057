#include "datafile/keys/key_tree_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/coding.h"

namespace tvor {
namespace {

constexpr uint32_t LEAF_BUFFER_PAGES = 512;   // 256 KiB writes
constexpr uint32_t UPPER_BUFFER_PAGES = 32;
// Buffers written behind (each as large as the leaf level's).
constexpr uint32_t WRITE_BEHIND_BUFFERS = 4;

}  // namespace

KeyTreeWriter::~KeyTreeWriter() {
  behind_.finish();
  stop_direct();
}

void KeyTreeWriter::stop_direct() {
  if (direct_) direct_transfers(handle_, false);
  direct_ = false;
}

int KeyTreeWriter::start(FileHandle handle, uint8_t key_flags, uint8_t part_count,
                         uint32_t key_length, uint32_t entry_count, bool direct) {
  stop_direct();
  handle_ = handle;
  key_length_ = key_length;
  entry_size_ = key_entry_size(key_length);
  per_page_ = key_entries_per_page(entry_size_);
  added_ = 0;
  levels_.clear();
  const std::vector<uint32_t> plan = plan_key_levels(entry_count, per_page_);
  if (plan.empty()) return -1;

  header_ = KeyFileHeader{};
  header_.entry_count = entry_count;
  header_.key_flags = key_flags;
  header_.entries_per_page = static_cast<uint8_t>(per_page_);
  header_.part_count = part_count;
  header_.entry_size = static_cast<uint16_t>(entry_size_);
  header_.levels = static_cast<uint16_t>(plan.size());
  uint32_t total = 0;
  for (uint32_t pages : plan) total += pages;
  header_.tree_pages = total;
  header_.last_leaf_page = total;

  // plan is root first; levels_ leaf first.
  uint32_t page = total + 1;
  uint32_t entries = entry_count;
  for (size_t i = plan.size(); i-- > 0;) {
    Level level;
    level.pages = plan[i];
    page -= level.pages;
    level.first_page = page;
    level.entries = entries;
    level.buffer_pages =
        std::min(level.pages, levels_.empty() ? LEAF_BUFFER_PAGES : UPPER_BUFFER_PAGES);
    level.buffer = AlignedBuffer(static_cast<size_t>(level.buffer_pages) * KEY_PAGE_SIZE);
    if (level.buffer.size() == 0) return -1;
    level.fill = level.buffer.data();
    levels_.push_back(std::move(level));
    entries = plan[i];
  }
  if (!direct) return 0;
  // Pages are whole blocks where the file system's are no larger.
  const int alignment = direct_transfers(handle, true);
  direct_ = alignment > 0;
  if (direct_ && (KEY_PAGE_SIZE % static_cast<uint32_t>(alignment) != 0 ||
                  behind_.start(handle, WRITE_BEHIND_BUFFERS,
                                LEAF_BUFFER_PAGES * KEY_PAGE_SIZE) != 0))
    stop_direct();
  // The leaf pages, nearly the whole file, are filled in the buffers they
  // are written behind from.
  if (direct_) levels_[0].fill = behind_.acquire();
  if (direct_ && levels_[0].fill == nullptr) return -1;
  return 0;
}

int KeyTreeWriter::add(uint32_t record_number, const uint8_t* key_value) {
  if (added_ == header_.entry_count) return -1;
  if (added_ == 0) header_.first_record = record_number;
  header_.last_record = record_number;
  ++added_;
  return put(0, record_number, key_value);
}

int KeyTreeWriter::put(size_t index, uint32_t number, const uint8_t* key_value) {
  Level& level = levels_[index];
  uint8_t* page = current_page(level);
  uint8_t* entry = page + KEY_PAGE_HEADER_SIZE + static_cast<size_t>(level.held) * entry_size_;
  put_u32(entry, number);
  std::memcpy(entry + KEY_ENTRY_NUMBER_SIZE, key_value, key_length_);
  ++level.held;
  const bool last_page = level.done + 1 == level.pages;
  const uint32_t wanted = last_page ? level.entries - per_page_ * (level.pages - 1) : per_page_;
  return level.held == wanted ? finish_page(index) : 0;
}

int KeyTreeWriter::finish_page(size_t index) {
  Level& level = levels_[index];
  uint8_t* page = current_page(level);
  const uint32_t m = level.done;
  const uint32_t number = level.first_page + m;
  KeyPageHeader ph;
  ph.entry_count = static_cast<uint8_t>(level.held);
  ph.next_page = m + 1 < level.pages ? number + 1 : 0;
  ph.previous_page = m > 0 ? number - 1 : 0;
  ph.parent_page = index + 1 < levels_.size() ? levels_[index + 1].first_page + m / per_page_ : 0;
  encode_key_page_header(ph, page);
  // Buffers are reused without clearing: the room after the last entry is
  // cleared here.
  const size_t used = KEY_PAGE_HEADER_SIZE + static_cast<size_t>(level.held) * entry_size_;
  std::memset(page + used, 0, KEY_PAGE_SIZE - used);
  // The page's last key goes up before the buffer can be reused.
  uint8_t last_key[256];
  std::memcpy(last_key,
              page + KEY_PAGE_HEADER_SIZE + static_cast<size_t>(level.held - 1) * entry_size_ +
                  KEY_ENTRY_NUMBER_SIZE,
              key_length_);
  level.held = 0;
  ++level.done;
  ++level.buffered;
  if ((level.buffered == level.buffer_pages || level.done == level.pages) && flush(level) != 0) {
    return -1;
  }
  if (index + 1 < levels_.size()) return put(index + 1, number, last_key);
  return 0;
}

int KeyTreeWriter::flush(Level& level) {
  if (level.buffered == 0) return 0;
  const uint32_t first = level.first_page + level.done - level.buffered;
  if (direct_ && &level == &levels_[0]) {
    behind_.submit(level.fill, level.buffered * KEY_PAGE_SIZE,
                   static_cast<int64_t>(first) * KEY_PAGE_SIZE);
    level.buffered = 0;
    if (level.done == level.pages) return 0;
    level.fill = behind_.acquire();
    return level.fill == nullptr ? -1 : 0;  // a write has failed
  }
  if (write_pages(level.fill, level.buffered, first) != 0) return -1;
  level.buffered = 0;
  return 0;
}

int KeyTreeWriter::write_pages(const uint8_t* pages, uint32_t count, uint32_t first) {
  const uint32_t bytes = count * KEY_PAGE_SIZE;
  const int64_t at = static_cast<int64_t>(first) * KEY_PAGE_SIZE;
  if (direct_) {
    uint8_t* behind = behind_.acquire();
    if (behind == nullptr) return -1;  // a write has failed
    std::memcpy(behind, pages, bytes);
    behind_.submit(behind, bytes, at);
    return 0;
  }
  if (write_at(handle_, pages, bytes, at) != 0) return -1;
  // Through the cache, the disk gets the pages now rather than all of them
  // at the flush.
  if (!direct_) start_flush(handle_, at, bytes);
  return 0;
}

int KeyTreeWriter::finish() {
  if (added_ != header_.entry_count || levels_.empty()) return -1;
  AlignedBuffer page(KEY_PAGE_SIZE);  // zero-filled
  if (page.size() == 0) return -1;
  // The one page of an empty key stays all zero.
  if (header_.entry_count == 0 && write_pages(page.data(), 1, 1) != 0) return -1;
  for (const Level& level : levels_) {
    if (header_.entry_count != 0 && (level.done != level.pages || level.buffered != 0)) return -1;
  }
  // The header page last, once every other page is written.
  encode_key_file_header(header_, page.data());
  int result = behind_.finish();
  if (result == 0 && write_at(handle_, page.data(), KEY_PAGE_SIZE, 0) != 0) result = -1;
  stop_direct();
  return result;
}

}  // namespace tvor
