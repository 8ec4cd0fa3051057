// The compiler's working tables: the symbol index, the symbol data area and
// the equate table. Appends that find no memory throw CompileFatal{MSG_OUT_OF_MEMORY}.
//
// SymbolEntry (30 bytes, fixed-size list sorted by name then prefix):
//   +0  data offset    u16  SymbolData offset; 0xFFFF until known
//   +2  position       u32  data-space offset; 0xFFFFFFFF when none
//   +6  kind           u8
//   +7  doubly defined u8
//   +8  length         u16  whole array for arrays
//   +10 field number   u16
//   +12 name           13   without prefix, NUL-padded
//   +25 prefix          5   without colon, NUL-padded
//
// EquateEntry (22 + text length, variable-size list sorted by name):
//   +0  name 18 (NUL-padded), +18 token type u16, +20 redefined u8, +21 text NUL-terminated
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/memory/record_list.h"

namespace tvor {

// Ends a compile through its single exit with a fatal message (MSG_ABORT,
// MSG_OUT_OF_MEMORY, MSG_TOO_DEEP, MSG_NOT_SOURCE).
struct CompileFatal {
  int number;
};

constexpr uint32_t SYMBOL_ENTRY_SIZE = 30;
constexpr uint16_t NO_DATA_OFFSET = 0xFFFF;
constexpr uint32_t NO_POSITION = 0xFFFFFFFF;

// Symbol kinds (the kind byte of a SymbolEntry). A field or group that is an
// array, or lies in a dimensioned group, has its plain kind plus
// DIMENSIONED_KIND (BYTE 4 becomes 19, GROUP 11 becomes 26).
enum SymbolKind : uint8_t {
  KIND_BYTE = 4,
  KIND_SHORT = 5,
  KIND_LONG = 6,
  KIND_REAL = 7,
  KIND_DECIMAL = 8,
  KIND_STRING = 9,
  KIND_PICTURE = 10,
  KIND_GROUP = 11,
  KIND_FIRST_DIMENSIONED = 19,
  KIND_LAST_DIMENSIONED = 26,
  KIND_FILE = 35,
  KIND_RECORD = 36,
  KIND_KEY = 37,
  KIND_INDEX = 38,
  KIND_MEMO = 39,
};
constexpr uint8_t DIMENSIONED_KIND = KIND_FIRST_DIMENSIONED - KIND_BYTE;

// SymbolData tags (the first byte of each record in the symbol data area). A
// dimensioned field's tag is its plain tag plus DIMENSIONED_TAG.
enum SymbolDataTag : uint8_t {
  TAG_STRUCTURE = 21,  // RECORD and plain GROUP
  TAG_BYTE = 22,
  TAG_SHORT = 23,
  TAG_LONG = 24,
  TAG_REAL = 25,
  TAG_DECIMAL = 26,
  TAG_STRING = 27,
  TAG_PICTURE = 28,
  TAG_DIM_GROUP = 29,
  TAG_FILE = 37,
  TAG_KEY = 39,
  TAG_MEMO = 41,
};
constexpr uint8_t DIMENSIONED_TAG = 8;

// Offsets inside a FILE's SymbolData: its RECORD's and its MEMO's data offsets.
constexpr uint16_t FILE_DATA_RECORD = 1;
constexpr uint16_t FILE_DATA_MEMO = 7;
constexpr uint32_t FILE_DATA_SIZE = 12;

struct SymbolEntry {
  uint16_t data_offset = NO_DATA_OFFSET;
  uint32_t position = NO_POSITION;
  uint8_t kind = 0;
  uint8_t doubly_defined = 0;
  uint16_t length = 0;
  uint16_t field_number = 0;
  std::string name;
  std::string prefix;
};

class SymbolIndex {
 public:
  SymbolIndex() { list_init(list_, SYMBOL_ENTRY_SIZE); }
  ~SymbolIndex() { release(); }
  SymbolIndex(const SymbolIndex&) = delete;
  SymbolIndex& operator=(const SymbolIndex&) = delete;

  // Declares "[PRE:]NAME" with `kind`: a new entry, or the existing one with its
  // doubly-defined flag set (`existed` tells which).
  ListNode declare(uint8_t kind, std::string_view full_name, bool& existed);
  // The entry of "[PRE:]NAME" or NO_NODE. Without a prefix and without an entry
  // of empty prefix, the first entry of that name is taken; `ambiguous` is set
  // when a second one follows it.
  ListNode look_up(std::string_view full_name, bool& ambiguous) const;
  SymbolEntry read(ListNode node) const;
  void write(ListNode node, const SymbolEntry& entry);
  uint32_t count() const { return list_.count; }
  void release();

 private:
  using Key = std::array<uint8_t, 17>;
  static Key make_key(std::string_view name, std::string_view prefix);
  FixedList list_;
  std::map<Key, ListNode> index_;  // the list's order, for logarithmic search
};

class SymbolDataArea {
 public:
  static constexpr uint32_t PAGE_SIZE = 1024;
  static constexpr uint32_t MAX_BYTES = 65535;

  SymbolDataArea() { list_init(pages_, PAGE_SIZE); }
  ~SymbolDataArea() { release(); }
  SymbolDataArea(const SymbolDataArea&) = delete;
  SymbolDataArea& operator=(const SymbolDataArea&) = delete;

  // Takes the first page; false when there is no memory for it.
  bool start();
  // The offset where the bytes were put; past 65535 bytes is out of memory.
  uint16_t append(const uint8_t* bytes, uint32_t n);
  // Reading or writing past the bytes in use ends the compile (MSG_ABORT).
  void read(uint16_t offset, uint8_t* bytes, uint32_t n) const;
  void write(uint16_t offset, const uint8_t* bytes, uint32_t n);
  void release();

 private:
  uint8_t* at(uint32_t offset) const;
  FixedList pages_;
  std::vector<ListNode> page_nodes_;
  uint32_t next_free_ = 0;
};

struct Equate {
  uint16_t type = 0;
  bool redefined = false;
  std::string text;
};

class EquateTable {
 public:
  EquateTable() { list_init(list_); }
  ~EquateTable() { release(); }
  EquateTable(const EquateTable&) = delete;
  EquateTable& operator=(const EquateTable&) = delete;

  bool empty() const { return list_.count == 0; }
  bool find(std::string_view name, Equate& out) const;
  // A new name is stored; an existing one keeps its first value and is marked
  // redefined when the new text differs.
  void define(std::string_view name, uint16_t type, std::string_view text);
  void release();

 private:
  VariableList list_;
  std::map<std::string, ListNode, std::less<>> order_;  // where a new name goes in the list
  // Every name token is looked up, so the names also sit in a flat
  // open-addressing table: one probe sequence in one array per lookup.
  struct Slot {
    uint64_t hash = 0;
    ListNode node = NO_NODE;
    std::array<char, 18> name{};
  };
  std::vector<Slot> slots_;
  size_t used_ = 0;
  const Slot* find_slot(std::string_view name, uint64_t hash) const;
  void insert_slot(std::string_view name, uint64_t hash, ListNode node);
};

}  // namespace tvor
