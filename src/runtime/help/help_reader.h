// The help file reader: turns the bytes of a help file (help_file_format.h)
// into its topic index and its topics, and refuses a damaged file. It draws
// nothing; help_window.h draws what it reads.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/dos/owned_file.h"
#include "runtime/help/help_file_format.h"

namespace tvor {

// Where the reader gets its bytes: the open help file, or memory.
class HelpBytes {
 public:
  virtual ~HelpBytes() = default;
  // Up to `count` bytes at `offset`: the count read (fewer at the end), or -1.
  virtual int32_t read(uint64_t offset, uint8_t* buffer, uint32_t count) = 0;
  // The size in bytes, or -1.
  virtual int64_t size() = 0;
};

class MemoryHelpBytes final : public HelpBytes {
 public:
  MemoryHelpBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int32_t read(uint64_t offset, uint8_t* buffer, uint32_t count) override;
  int64_t size() override { return static_cast<int64_t>(size_); }

 private:
  const uint8_t* data_;
  size_t size_;
};

class FileHelpBytes final : public HelpBytes {
 public:
  explicit FileHelpBytes(FileHandle handle) : file_(handle) {}
  int32_t read(uint64_t offset, uint8_t* buffer, uint32_t count) override;
  int64_t size() override { return file_size(file_.get()); }

 private:
  OwnedFile file_;
};

struct HelpIndex {
  int cell_size = 0;  // 2 or 1, from the signature
  std::vector<HelpIndexEntry> entries;
};

// Reads the header and the topic index. Returns 0, or -1 when the bytes are
// no help file: unreadable, a wrong signature, an index offset below 7 or at
// or past the end, or no index entry at all.
int load_help_index(HelpBytes& bytes, HelpIndex& index);

// The position in the index of a topic name (8 characters as the index holds
// them), or -1.
int find_help_topic(const HelpIndex& index, const char name[HELP_TOPIC_NAME_SIZE]);

// One help screen as the file describes it. Hotspots lie inside the window.
struct HelpTopic {
  int cell_size = 2;  // of the file: it decides what the flag bytes mean
  int height = 0;
  int width = 0;
  bool fixed = false;  // fixed placement at (top, left)
  int top = 0;
  int left = 0;
  // A link screen has no hotspots; `link` is where Enter and PgDn lead.
  bool has_link = false;
  HelpHotspotRecord link;
  std::vector<HelpHotspotRecord> hotspots;
  // Per cell, row by row: character, attribute, flag byte.
  std::vector<uint8_t> characters;
  std::vector<uint8_t> attributes;
  std::vector<uint8_t> flags;
};

// Reads the screen record at `offset`. Returns 0, or -1 when the record is
// damaged: cut short, a window of no size or larger than the screen, or a
// stream that ends before the window is full. Runs longer than the window are
// cut, and hotspots reaching outside the window are cut to it or dropped, so
// that nothing drawn from a topic lies outside its window.
int read_help_topic(HelpBytes& bytes, int cell_size, uint32_t offset, HelpTopic& topic);

}  // namespace tvor
