/*
 * Keeps three compiler tables in list storage reached through ListNode handles: a symbol index, a
 * paged data area and an equate table. SymbolIndex stores fixed-size records in a list kept in key
 * order, with a map from (name, prefix) key to node, so declare inserts each new record before its
 * successor and look_up finds one by lower_bound. SymbolDataArea grows in zero-filled pages
 * appended to a list and hands out 16-bit offsets to byte blocks. EquateTable keeps its records in
 * name order through order_ and also in an open-addressing hash table; define updates both, and
 * find reads only the hash side.
 */
#include "compiler/symbols.h"

#include <cstring>

#include "compiler/message_numbers.h"
#include "compiler/names.h"
#include "platform/coding.h"

namespace tvor {
namespace {

// Byte offsets in an encoded symbol record; the other fields sit at the offsets fixed in
// encode_entry and read.
constexpr size_t ENTRY_DOUBLY_DEFINED = 7;
constexpr size_t ENTRY_NAME = 12;
constexpr size_t ENTRY_PREFIX = 25;
// An equate record holds its name in EQUATE_NAME_WIDTH bytes with a closing zero, then the type,
// the redefined flag and the text from EQUATE_HEADER on.
constexpr size_t EQUATE_NAME_WIDTH = 18;
constexpr size_t EQUATE_TYPE = 18;
constexpr size_t EQUATE_REDEFINED = 20;
constexpr size_t EQUATE_HEADER = 21;

// Reads a zero-padded field, stopping at the first zero or after width bytes.
std::string fixed_text(const uint8_t* at, size_t width) {
  const char* text = reinterpret_cast<const char*>(at);
  return std::string(text, strnlen(text, width));
}

void encode_entry(const SymbolEntry& e, uint8_t* r) {
  // Zeroing first leaves name and prefix zero-terminated, since at most 12 and 4 characters are
  // copied into them.
  std::memset(r, 0, SYMBOL_ENTRY_SIZE);
  put_u16(r, e.data_offset);
  put_u32(r + 2, e.position);
  r[6] = e.kind;
  r[ENTRY_DOUBLY_DEFINED] = e.doubly_defined;
  put_u16(r + 8, e.length);
  put_u16(r + 10, e.field_number);
  e.name.copy(reinterpret_cast<char*>(r + ENTRY_NAME), 12);
  e.prefix.copy(reinterpret_cast<char*>(r + ENTRY_PREFIX), 4);
}

}  // namespace

// Name fills bytes 0-11 and prefix bytes 13-16, zero-padded, so byte by byte keys order by name,
// then prefix, with the unprefixed entry of a name first.
SymbolIndex::Key SymbolIndex::make_key(std::string_view name, std::string_view prefix) {
  Key key{};
  name.substr(0, 12).copy(reinterpret_cast<char*>(key.data()), 12);
  prefix.substr(0, 4).copy(reinterpret_cast<char*>(key.data() + 13), 4);
  return key;
}

ListNode SymbolIndex::declare(uint8_t kind, std::string_view full_name, bool& existed) {
  std::string_view prefix, name;
  split_prefix(full_name, prefix, name);
  Key key = make_key(name, prefix);
  // lower_bound gives the match or the first larger key, which is also where a new record goes, so
  // list order follows key order.
  auto it = index_.lower_bound(key);
  if (it != index_.end() && it->first == key) {
    existed = true;
    uint8_t* r = list_element(list_, it->second);
    // A repeat declaration marks the existing record doubly defined and returns it; the kind
    // passed is not stored.
    r[ENTRY_DOUBLY_DEFINED] = 1;
    return it->second;
  }
  existed = false;
  SymbolEntry entry;
  entry.kind = kind;
  entry.name = std::string(name.substr(0, 12));
  entry.prefix = std::string(prefix.substr(0, 4));
  uint8_t record[SYMBOL_ENTRY_SIZE];
  encode_entry(entry, record);
  ListNode before = it == index_.end() ? LIST_HEADER : it->second;
  ListNode node = list_insert_before(list_, before, record);
  if (node == NO_NODE) throw CompileFatal{MSG_OUT_OF_MEMORY};
  index_.emplace_hint(it, key, node);
  return node;
}

ListNode SymbolIndex::look_up(std::string_view full_name, bool& ambiguous) const {
  ambiguous = false;
  if (check_name(full_name, NameMode::general) != 0) return NO_NODE;
  std::string_view prefix, name;
  split_prefix(full_name, prefix, name);
  auto it = index_.lower_bound(make_key(name, prefix));
  if (it == index_.end()) return NO_NODE;
  Key name_only = make_key(name, {});
  // The first 13 bytes are the name and its zero byte, so this tests for the same name under any
  // prefix.
  bool same_name = std::memcmp(it->first.data(), name_only.data(), 13) == 0;
  if (!same_name) return NO_NODE;
  if (it->first == make_key(name, prefix)) return it->second;
  // An explicit prefix must match exactly; a bare name takes the first entry with that name, the
  // one with the lowest prefix.
  if (!prefix.empty()) return NO_NODE;
  auto next = std::next(it);
  // Example: with A.X and B.X but no plain X, looking up X returns A.X and sets ambiguous.
  ambiguous = next != index_.end() && std::memcmp(next->first.data(), name_only.data(), 13) == 0;
  return it->second;
}

SymbolEntry SymbolIndex::read(ListNode node) const {
  const uint8_t* r = list_element(list_, node);
  SymbolEntry e;
  e.data_offset = get_u16(r);
  e.position = get_u32(r + 2);
  e.kind = r[6];
  e.doubly_defined = r[ENTRY_DOUBLY_DEFINED];
  e.length = get_u16(r + 8);
  e.field_number = get_u16(r + 10);
  // Widths of 13 and 5 take in the zero byte after each field.
  e.name = fixed_text(r + ENTRY_NAME, 13);
  e.prefix = fixed_text(r + ENTRY_PREFIX, 5);
  return e;
}

void SymbolIndex::write(ListNode node, const SymbolEntry& entry) {
  encode_entry(entry, list_element(list_, node));
}

void SymbolIndex::release() {
  list_release(list_);
  index_.clear();
}

bool SymbolDataArea::start() {
  // Adds the first page only when none exists, so calling it again does nothing.
  if (!page_nodes_.empty()) return true;
  std::vector<uint8_t> page(PAGE_SIZE, 0);
  ListNode node = list_append(pages_, page.data());
  if (node == NO_NODE) return false;
  page_nodes_.push_back(node);
  return true;
}

uint8_t* SymbolDataArea::at(uint32_t offset) const {
  size_t page = offset / PAGE_SIZE;
  if (page >= page_nodes_.size()) throw CompileFatal{MSG_ABORT};
  return list_element(pages_, page_nodes_[page]) + offset % PAGE_SIZE;
}

uint16_t SymbolDataArea::append(const uint8_t* bytes, uint32_t n) {
  // MAX_BYTES bounds the area, as offsets are handed out as uint16_t.
  if (next_free_ + n > MAX_BYTES) throw CompileFatal{MSG_OUT_OF_MEMORY};
  // Pages are added until they cover next_free_ + n; if PAGE_SIZE were 1024, next_free_ 1000 and n
  // 100 would need two pages.
  while ((next_free_ + n + PAGE_SIZE - 1) / PAGE_SIZE > page_nodes_.size()) {
    std::vector<uint8_t> page(PAGE_SIZE, 0);
    ListNode node = list_append(pages_, page.data());
    if (node == NO_NODE) throw CompileFatal{MSG_OUT_OF_MEMORY};
    page_nodes_.push_back(node);
  }
  uint16_t offset = static_cast<uint16_t>(next_free_);
  next_free_ += n;
  write(offset, bytes, n);
  return offset;
}

void SymbolDataArea::read(uint16_t offset, uint8_t* bytes, uint32_t n) const {
  // Only bytes already handed out by append may be read or written; going through at byte by byte
  // lets a range cross a page boundary.
  if (offset + n > next_free_) throw CompileFatal{MSG_ABORT};
  for (uint32_t i = 0; i < n; ++i) bytes[i] = *at(offset + i);
}

void SymbolDataArea::write(uint16_t offset, const uint8_t* bytes, uint32_t n) {
  if (offset + n > next_free_) throw CompileFatal{MSG_ABORT};
  for (uint32_t i = 0; i < n; ++i) *at(offset + i) = bytes[i];
}

void SymbolDataArea::release() {
  list_release(pages_);
  page_nodes_.clear();
  next_free_ = 0;
}

namespace {

uint64_t name_hash(std::string_view name) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h | 1;  // 0 marks an empty slot
}

}  // namespace

const EquateTable::Slot* EquateTable::find_slot(std::string_view name, uint64_t hash) const {
  // Slots hold one character less than EQUATE_NAME_WIDTH, so longer names are never found here.
  if (slots_.empty() || name.size() >= EQUATE_NAME_WIDTH) return nullptr;
  size_t mask = slots_.size() - 1;
  // Linear probing: the table size is 64 doubled as needed, a power of two, so the mask wraps; it
  // is at most half full, so an empty slot ends every search.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.hash == 0) return nullptr;
    if (slot.hash == hash && std::string_view(slot.name.data()) == name) return &slot;
  }
}

void EquateTable::insert_slot(std::string_view name, uint64_t hash, ListNode node) {
  // Grows once adding would fill more than half, then rehashes old entries into the doubled table;
  // the inner calls never grow it again.
  if ((used_ + 1) * 2 > slots_.size()) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot());
    used_ = 0;
    for (const Slot& s : old)
      if (s.hash != 0) insert_slot(std::string_view(s.name.data()), s.hash, s.node);
  }
  size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].hash != 0) i = (i + 1) & mask;
  slots_[i].hash = hash;
  slots_[i].node = node;
  name.substr(0, EQUATE_NAME_WIDTH - 1).copy(slots_[i].name.data(), EQUATE_NAME_WIDTH - 1);
  ++used_;
}

bool EquateTable::find(std::string_view name, Equate& out) const {
  const Slot* slot = find_slot(name, name_hash(name));
  if (!slot) return false;
  const uint8_t* r = list_element(list_, slot->node);
  uint32_t size = list_element_size(list_, slot->node);
  out.type = get_u16(r + EQUATE_TYPE);
  out.redefined = r[EQUATE_REDEFINED] != 0;
  // The text runs from the header to the record's end and stops at the zero byte define places
  // after it.
  out.text = fixed_text(r + EQUATE_HEADER, size - EQUATE_HEADER);
  return true;
}

void EquateTable::define(std::string_view name, uint16_t type, std::string_view text) {
  auto it = order_.lower_bound(name);
  // An existing name keeps its first type and text; the record is only flagged redefined when the
  // new text differs.
  if (it != order_.end() && it->first == name) {
    Equate old;
    find(name, old);
    if (old.text != text) list_element(list_, it->second)[EQUATE_REDEFINED] = 1;
    return;
  }
  std::vector<uint8_t> r(EQUATE_HEADER + text.size() + 1, 0);
  name.substr(0, EQUATE_NAME_WIDTH - 1)
      .copy(reinterpret_cast<char*>(r.data()), EQUATE_NAME_WIDTH - 1);
  put_u16(&r[EQUATE_TYPE], type);
  std::memcpy(&r[EQUATE_HEADER], text.data(), text.size());
  // Inserting before the next larger name keeps the list in the same order as order_.
  ListNode before = it == order_.end() ? LIST_HEADER : it->second;
  ListNode node = list_insert_before(list_, before, r.data(), static_cast<uint32_t>(r.size()));
  if (node == NO_NODE) throw CompileFatal{MSG_OUT_OF_MEMORY};
  order_.emplace_hint(it, std::string(name), node);
  insert_slot(name, name_hash(name), node);
}

void EquateTable::release() {
  list_release(list_);
  order_.clear();
  slots_.clear();
  used_ = 0;
}

}  // namespace tvor
