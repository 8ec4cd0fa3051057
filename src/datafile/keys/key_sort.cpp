#include "datafile/keys/key_sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/coding.h"
#include "runtime/threads/worker_thread.h"

namespace tvor {
namespace {

constexpr uint32_t POOL_BLOCK_OVERHEAD = 12;
constexpr uint32_t ALIGN = alignof(uint64_t);

uint64_t prefix_of(const uint8_t* entry, uint32_t size) {
  if (size >= 8) return get_u64_be(entry);
  if (size == 0) return 0;  // nothing left after a shared head
  uint64_t v = 0;
  for (uint32_t i = 0; i < size; ++i) v = (v << 8) | entry[i];
  return v << (8 * (8 - size));
}

void unpack(uint64_t v, uint32_t size, uint8_t* out) {
  if (size == 8) {
    put_u64_be(out, v);
    return;
  }
  for (uint32_t b = 0; b < size; ++b) out[b] = static_cast<uint8_t>(v >> (56 - 8 * b));
}

// Unsigned comparison of n bytes, eight at a time: entries are short, and a
// call to memcmp costs more than the comparison itself.
int compare_bytes(const uint8_t* a, const uint8_t* b, uint32_t n) {
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t x = get_u64_be(a + i), y = get_u64_be(b + i);
    if (x != y) return x < y ? -1 : 1;
  }
  for (; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// The first byte in which two entries differ (n when they are equal).
uint32_t first_difference(const uint8_t* a, const uint8_t* b, uint32_t n) {
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t x = get_u64_be(a + i) ^ get_u64_be(b + i);
    if (x != 0) return i + static_cast<uint32_t>(std::countl_zero(x)) / 8;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Up to this many elements a range is sorted by comparison: the counting
// pass of a radix sort costs more than it saves on fewer.
constexpr size_t COMPARISON_SORT_MAX = 1024;

// Counts, for each of PASSES digits of `bits` bits from bit `low` up, how
// many elements hold each digit value (`count`: PASSES tables of 2^bits).
template <unsigned PASSES, class T, class Key>
void count_digits(const T* data, size_t n, Key key, unsigned low, unsigned bits, uint32_t* count) {
  const uint64_t mask = (uint64_t{1} << bits) - 1;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t k = key(data[i]) >> low;
    for (unsigned d = 0; d < PASSES; ++d) ++count[(d << bits) + ((k >> (bits * d)) & mask)];
  }
}

// Sorts n elements by the 64-bit number `key(element)`, a digit of at most
// 12 bits at a time from the least significant end: one pass finds the bits
// in which the elements differ (bits every element shares decide nothing:
// LONG keys of small values share their top bytes, texts their letters'
// high bits), one counting pass covers all the digits those bits need, then
// one stable move per digit that is not the same in every element, between
// `data` and `spare` (room for n elements). When the elements already come
// in order of the number's lowest `ordered_low` bits (entries arrive in
// record number order, and the record number ends every entry), those bits
// need no move: the stable moves by the bits above keep that order among
// elements equal in them. The result is in `data`.
template <class T, class Key>
void radix_sort(T* data, T* spare, size_t n, Key key, unsigned ordered_low = 0) {
  constexpr unsigned MAX_BITS = 12;
  const uint64_t first = key(data[0]);
  const uint64_t low_mask = ordered_low >= 64 ? ~uint64_t{0} : (uint64_t{1} << ordered_low) - 1;
  uint64_t varying = 0;
  uint64_t before = first & low_mask;
  bool in_order = true;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t k = key(data[i]);
    varying |= k ^ first;
    in_order &= before <= (k & low_mask);
    before = k & low_mask;
  }
  if (in_order) varying &= ~low_mask;
  if (varying == 0) return;
  const unsigned low = static_cast<unsigned>(std::countr_zero(varying));
  const unsigned span = 64 - static_cast<unsigned>(std::countl_zero(varying)) - low;
  const unsigned passes = (span + MAX_BITS - 1) / MAX_BITS;
  const unsigned bits = (span + passes - 1) / passes;
  const uint32_t buckets = 1u << bits;
  std::vector<uint32_t> count(static_cast<size_t>(passes) << bits, 0);
  switch (passes) {
    case 1: count_digits<1>(data, n, key, low, bits, count.data()); break;
    case 2: count_digits<2>(data, n, key, low, bits, count.data()); break;
    case 3: count_digits<3>(data, n, key, low, bits, count.data()); break;
    case 4: count_digits<4>(data, n, key, low, bits, count.data()); break;
    case 5: count_digits<5>(data, n, key, low, bits, count.data()); break;
    default: count_digits<6>(data, n, key, low, bits, count.data()); break;
  }
  T* from = data;
  T* to = spare;
  for (unsigned d = 0; d < passes; ++d) {
    uint32_t* c = count.data() + (static_cast<size_t>(d) << bits);
    const unsigned shift = low + bits * d;
    if (c[(first >> shift) & (buckets - 1)] == n) continue;  // the same in every element
    uint32_t at = 0;
    for (uint32_t b = 0; b < buckets; ++b) {
      const uint32_t here = c[b];
      c[b] = at;
      at += here;
    }
    for (size_t i = 0; i < n; ++i) to[c[(key(from[i]) >> shift) & (buckets - 1)]++] = from[i];
    std::swap(from, to);
  }
  if (from != data) std::memcpy(static_cast<void*>(data), from, n * sizeof(T));
}

// Bits set in each byte value (the processor is not assumed to count them).
constexpr std::array<uint8_t, 256> BITS_SET = [] {
  std::array<uint8_t, 256> bits{};
  for (unsigned v = 0; v < 256; ++v) bits[v] = static_cast<uint8_t>(std::popcount(v));
  return bits;
}();

// Room the pool can give a buffer: its largest block less the block overhead,
// at most `limit`.
uint32_t pool_room(uint32_t limit) {
  const uint32_t largest = far_largest_free();
  if (largest <= POOL_BLOCK_OVERHEAD) return 0;
  return std::min(largest - POOL_BLOCK_OVERHEAD, limit);
}

void put_varint(uint64_t v, uint8_t*& out) {
  while (v >= 0x80) {
    *out++ = static_cast<uint8_t>(v | 0x80);
    v >>= 7;
  }
  *out++ = static_cast<uint8_t>(v);
}

}  // namespace

SortHalves sort_halves(uint32_t usable, uint32_t bytes_per_entry, uint32_t work_per_entry) {
  SortHalves cut;
  // Each half is rounded up to whole 8 bytes, so that the next one and the
  // working room start aligned.
  auto fits = [&](unsigned halves) {
    const uint32_t slack = ALIGN * halves;
    if (usable <= slack) return uint32_t{0};
    return (usable - slack) / (halves * bytes_per_entry + work_per_entry);
  };
  cut.halves = fits(2) >= 2 ? 2 : 1;
  cut.capacity = fits(cut.halves);
  cut.half_bytes = (cut.capacity * bytes_per_entry + ALIGN - 1) / ALIGN * ALIGN;
  return cut;
}

uint64_t sort_file_bytes(uint32_t entry_size, uint64_t entries, uint32_t area_bytes) {
  // The area cut into halves of entries with their slots (no working room):
  // what such a sort writes when each run is its entries one after another.
  const uint32_t per_entry = KeySorter::area_bytes_per_entry(entry_size);
  const unsigned halves = area_bytes / 2 / per_entry >= 2 ? 2 : 1;
  const uint32_t half_bytes = area_bytes / halves / ALIGN * ALIGN;
  const uint32_t capacity = half_bytes / per_entry;
  if (capacity < 2 || entries <= capacity) return 0;
  // A full half is written when the next entry arrives for it.
  const uint64_t runs = (entries - 1) / capacity;
  const bool last_in_memory = halves == 2 && half_bytes / entry_size / runs > 0;
  return (last_in_memory ? runs * capacity : entries) * entry_size;
}

KeySorter::KeySorter(uint32_t entry_size, std::string temp_name, const KeySorterOptions& options)
    : entry_size_(entry_size),
      temp_name_(std::move(temp_name)),
      area_limit_(options.area_limit),
      spill_(options.shared_spill ? options.shared_spill : &own_spill_),
      shared_(options.shared_spill != nullptr),
      background_(options.spill_in_background),
      merge_in_area_(options.merge_in_sort_area) {}

KeySorter::~KeySorter() {
  release();
}

uint32_t KeySorter::stored_entry_max() const {
  if (compact()) return 10;  // a 64-bit varint
  return 2 + (entry_size_ + 6) / 8 + entry_size_;
}

int KeySorter::start() {
  const uint32_t room = pool_room(area_limit_);
  if (room / bytes_per_entry() < 2) return -1;
  area_bytes_ = room;
  area_ = far_allocate(area_bytes_);
  if (area_ == NO_ADDRESS) return -1;
  uint8_t* base = far_pointer(area_);
  // Each half starts 8-byte aligned, so that its compact entries are,
  // whatever the entry size. An area too small for two entries a half is one
  // half.
  const uintptr_t misalign = reinterpret_cast<uintptr_t>(base) % ALIGN;
  const uint32_t skip = misalign == 0 ? 0 : static_cast<uint32_t>(ALIGN - misalign);
  uint32_t work = work_bytes_per_entry(entry_size_);
  SortHalves cut = sort_halves(area_bytes_ - skip, bytes_per_entry(), work);
  if (cut.capacity < 2) {
    // An area too small to hold two entries with their working room sorts
    // its (few) entries by comparison and needs none.
    work = 0;
    cut = sort_halves(area_bytes_ - skip, bytes_per_entry(), work);
  }
  halves_used_ = cut.halves;
  half_bytes_ = cut.half_bytes;
  capacity_ = cut.capacity;
  if (capacity_ < 2) {
    release();
    return -1;
  }
  for (unsigned h = 0; h < halves_used_; ++h) {
    Half& half = halves_[h];
    half = Half{};
    half.base = base + skip + static_cast<size_t>(h) * half_bytes_;
    if (compact()) {
      half.values = reinterpret_cast<uint64_t*>(half.base);
    } else {
      half.slots = reinterpret_cast<Slot*>(half.base);
      half.entries = half.base + static_cast<size_t>(capacity_) * SORT_SLOT_SIZE;
    }
  }
  work_ = work == 0 ? nullptr : base + skip + static_cast<size_t>(halves_used_) * half_bytes_;
  work_bytes_ = work;
  filling_ = 0;
  shared_head_ = entry_size_;
  reference_.clear();
  return 0;
}

uint8_t* KeySorter::room_after_hand_off() {
  if (hand_off() != 0) return nullptr;
  return room();
}

int KeySorter::add(const uint8_t* entry) {
  uint8_t* to = room();
  if (to == nullptr) return -1;
  std::memcpy(to, entry, entry_size_);
  add_built();
  return 0;
}

void KeySorter::prepare_packing(const Half& half) {
  Packing& k = packing_;
  const uint32_t size = entry_size_;
  // The bits in which any entry differs from the first.
  std::vector<uint8_t> varying(size + 8, 0);
  const uint8_t* first = half.entries;
  for (uint32_t i = 1; i < half.held; ++i) {
    const uint8_t* e = half.entries + static_cast<size_t>(i) * size;
    uint32_t b = 0;
    for (; b + 8 <= size; b += 8) {
      const uint64_t x = get_u64(e + b) ^ get_u64(first + b);
      put_u64(varying.data() + b, get_u64(varying.data() + b) | x);
    }
    for (; b < size; ++b) varying[b] |= static_cast<uint8_t>(e[b] ^ first[b]);
  }
  k.positions.clear();
  k.width.clear();
  k.stage.assign(1, 0);
  uint32_t bits = 0;
  for (uint32_t b = 0; b < size; ++b) {
    if (varying[b] == 0) continue;
    const uint8_t w = static_cast<uint8_t>(std::popcount(varying[b]));
    if (bits + w > 64) {
      k.stage.push_back(static_cast<uint32_t>(k.positions.size()));
      bits = 0;
    }
    bits += w;
    k.positions.push_back(static_cast<uint16_t>(b));
    k.width.push_back(w);
  }
  k.stage.push_back(static_cast<uint32_t>(k.positions.size()));
  k.table.resize(k.positions.size() * 256);
  for (size_t i = 0; i < k.positions.size(); ++i) {
    const uint8_t mask = varying[k.positions[i]];
    for (unsigned byte = 0; byte < 256; ++byte) {
      // The byte's bits under the mask, high to low, side by side.
      uint8_t v = 0;
      for (int bit = 7; bit >= 0; --bit)
        if (mask >> bit & 1) v = static_cast<uint8_t>(v << 1 | (byte >> bit & 1));
      k.table[i * 256 + byte] = v;
    }
  }
}

uint64_t KeySorter::packed(const uint8_t* entry, uint32_t stage) const {
  const Packing& k = packing_;
  uint64_t v = 0;
  for (uint32_t i = k.stage[stage]; i < k.stage[stage + 1]; ++i)
    v = v << k.width[i] | k.table[static_cast<size_t>(i) * 256 + entry[k.positions[i]]];
  return v;
}

unsigned KeySorter::ordered_low_bits() const {
  // The record number's 4 bytes end the entry, left-aligned in the number:
  // they and the zero bits below them.
  return entry_size_ >= 4 ? 64 - 8 * (entry_size_ - 4) : 0;
}

unsigned KeySorter::packed_record_bits(uint32_t stage) const {
  // Positions are in entry order, so the record number's bytes are the last
  // of a stage and their bits the lowest of its number.
  const Packing& k = packing_;
  if (entry_size_ < 4) return 0;
  unsigned bits = 0;
  for (uint32_t i = k.stage[stage]; i < k.stage[stage + 1]; ++i)
    if (k.positions[i] >= entry_size_ - 4) bits += k.width[i];
  return bits;
}

void KeySorter::sort_half(Half& half) {
  if (!compact() && half.held > 0) {
    // The bytes all entries share in front go into no merge comparison.
    if (reference_.empty()) reference_.assign(half.entries, half.entries + entry_size_);
    shared_head_ = std::min(shared_head_, first_difference(reference_.data(), half.entries,
                                                           entry_size_));
  }
  if (half.held < 2) {
    // One entry is in order, but its slot (if any) must name it, not an
    // entry of the run the half held before.
    if (!compact() && half.held == 1) half.slots[0] = {0, 0};
    return;
  }
  if (compact()) {
    // Compact entries are whole in the number, and unique.
    if (work_ == nullptr)
      std::sort(half.values, half.values + half.held);
    else
      radix_sort(half.values, reinterpret_cast<uint64_t*>(work_), half.held,
                 [](uint64_t v) { return v; }, ordered_low_bits());
    return;
  }
  prepare_packing(half);
  if (!packing_.positions.empty())
    shared_head_ = std::min<uint32_t>(shared_head_, packing_.positions[0]);
  for (uint32_t i = 0; i < half.held; ++i)
    half.slots[i] = {packed(half.entries + static_cast<size_t>(i) * entry_size_, 0), i};
  sort_slots(half, half.slots, half.slots + half.held, 0);
}

void KeySorter::sort_slots(const Half& half, Slot* first, Slot* last, uint32_t stage) {
  const uint8_t* entries = half.entries;
  const uint32_t size = entry_size_;
  const size_t n = static_cast<size_t>(last - first);
  if (n < 2) return;
  if (n <= COMPARISON_SORT_MAX || work_ == nullptr) {
    // Equal numbers are rare: the entries themselves settle them.
    std::sort(first, last, [entries, size](const Slot& a, const Slot& b) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      return compare_bytes(entries + static_cast<size_t>(a.index) * size,
                           entries + static_cast<size_t>(b.index) * size, size) < 0;
    });
    return;
  }
  radix_sort(first, reinterpret_cast<Slot*>(work_), n, [](const Slot& s) { return s.prefix; },
             packed_record_bits(stage));
  const uint32_t next_stage = stage + 1;
  if (next_stage + 1 >= packing_.stage.size()) return;  // every varying bit was in the number
  // Slots equal in their number take the next stage's bits and go on.
  for (Slot* group = first; group != last;) {
    Slot* end = group + 1;
    while (end != last && end->prefix == group->prefix) ++end;
    if (end - group > 1) {
      for (Slot* s = group; s != end; ++s)
        s->prefix = packed(entries + static_cast<size_t>(s->index) * size, next_stage);
      sort_slots(half, group, end, next_stage);
    }
    group = end;
  }
}

int KeySorter::store_piece(Run& run, const uint8_t* bytes, uint32_t size, uint32_t count,
                           bool as_they_are) {
  Piece piece;
  piece.bytes = size;
  piece.entries = count;
  piece.as_they_are = as_they_are;
  const int64_t at = spill_->memory_used.fetch_add(size);
  if (at + size <= spill_->memory_bytes) {
    std::memcpy(spill_->memory + at, bytes, size);
    piece.held = spill_->memory + at;
  } else {
    // Full: this piece and the pieces after it go to the file (one that
    // would have fitted after this one is not worth looking for).
    piece.offset = spill_->end.fetch_add(size);
    if (write_at(spill_handle(), bytes, size, piece.offset) != 0) return -1;
    bytes_written_ += size;
    run.in_file = true;
  }
  run.pieces.push_back(std::move(piece));
  return 0;
}

int KeySorter::write_run(Half& half, Run& run) {
  sort_half(half);
  const uint32_t size = entry_size_;
  const uint32_t largest = stored_entry_max();
  std::vector<uint8_t> out(SPILL_PIECE_BYTES);
  // Entries of the piece being made, and the one before (zero bytes at first).
  uint32_t piece_first = 0;
  uint32_t used = 0;
  const std::vector<uint8_t> zero_entry(size, 0);
  const uint8_t* before = zero_entry.data();
  uint64_t value_before = 0;
  const unsigned shift = 8 * (8 - std::min<uint32_t>(size, 8));
  auto entry_at = [&](uint32_t i) {
    return half.entries + static_cast<size_t>(half.slots[i].index) * size;
  };
  auto finish_piece = [&](uint32_t end) {
    const uint32_t count = end - piece_first;
    const uint32_t plain = count * size;
    int r;
    if (used < plain) {
      r = store_piece(run, out.data(), used, count, false);
    } else {
      // Stored against each other the entries take more room than they do
      // as they are: the piece holds them as they are.
      std::vector<uint8_t> as_they_are(plain);
      for (uint32_t i = piece_first; i < end; ++i) {
        if (compact())
          unpack(half.values[i], size, as_they_are.data() + static_cast<size_t>(i - piece_first) * size);
        else
          std::memcpy(as_they_are.data() + static_cast<size_t>(i - piece_first) * size, entry_at(i), size);
      }
      r = store_piece(run, as_they_are.data(), plain, count, true);
    }
    piece_first = end;
    used = 0;
    before = zero_entry.data();
    value_before = 0;
    return r;
  };
  // The entries are gathered in slot order from all over the half: each is
  // asked for a little ahead of its turn.
  constexpr uint32_t AHEAD = 16;
  for (uint32_t i = 0; i < half.held; ++i) {
    if (used + largest > out.size() && finish_piece(i) != 0) return -1;
    uint8_t* to = out.data() + used;
    if (compact()) {
      const uint64_t v = half.values[i] >> shift;
      put_varint(v - value_before, to);
      value_before = v;
    } else {
      if (i + AHEAD < half.held) __builtin_prefetch(entry_at(i + AHEAD));
      const uint8_t* e = entry_at(i);
      const uint32_t p = first_difference(e, before, size);
      // Entries are unique: only a damaged half could repeat one, and then
      // the repeat is stored whole.
      const uint32_t from = p < size ? p : 0;
      const uint32_t tail = size - from - 1;
      *to++ = static_cast<uint8_t>(from);
      uint8_t* mask = to;
      const uint32_t mask_bytes = (tail + 7) / 8;
      to += mask_bytes;
      *to++ = e[from];
      const uint32_t whole = tail / 8;
      for (uint32_t k = 0; k < whole; ++k) {
        const uint32_t at = from + 1 + 8 * k;
        // A bit for every byte of the 8 that differs.
        uint64_t x = get_u64(e + at) ^ get_u64(before + at);
        x |= x >> 4;
        x |= x >> 2;
        x |= x >> 1;
        x &= 0x0101010101010101ull;
        const uint32_t bits = static_cast<uint32_t>((x * 0x0102040810204080ull) >> 56);
        mask[k] = static_cast<uint8_t>(bits);
        for (uint32_t b = bits; b != 0; b &= b - 1) *to++ = e[at + std::countr_zero(b)];
      }
      if (whole < mask_bytes) {
        uint8_t bits = 0;
        for (uint32_t j = 8 * whole; j < tail; ++j) {
          const uint32_t at = from + 1 + j;
          if (e[at] == before[at]) continue;
          bits = static_cast<uint8_t>(bits | 1u << (j % 8));
          *to++ = e[at];
        }
        mask[whole] = bits;
      }
      before = e;
    }
    used = static_cast<uint32_t>(to - out.data());
  }
  if (piece_first < half.held && finish_piece(half.held) != 0) return -1;
  run.left = half.held;
  return 0;
}

int KeySorter::hand_off() {
  if (collect_spill() != 0) return -1;
  if (!shared_ && !own_spill_.file.is_open()) {
    own_spill_.file.reset(create_file(temp_name_, 0));
    if (!own_spill_.file.is_open()) return -1;
    own_spill_.end = 0;
  }
  const unsigned full = filling_;
  spilling_ = static_cast<int>(full);
  if (halves_used_ == 2)
    filling_ ^= 1u;  // the other half was written and emptied
  else
    background_ = false;  // one half: it is written before it fills again
  spilled_ = Run{};
  if (background_) {
    if (start_worker(spiller_,
                     [this, full] { spill_result_ = write_run(halves_[full], spilled_); }) == 0)
      return 0;
    // No thread: the run is written here.
  }
  spill_result_ = write_run(halves_[full], spilled_);
  return collect_spill();
}

int KeySorter::collect_spill() {
  if (spilling_ < 0) return 0;
  if (spiller_.joinable()) spiller_.join();
  halves_[spilling_].held = 0;
  spilling_ = -1;
  if (spill_result_ != 0) return -1;
  runs_.push_back(std::move(spilled_));
  spilled_ = Run{};
  ++runs_written_;
  return 0;
}

int KeySorter::finish() {
  if (collect_spill() != 0) return -1;
  Half& last = halves_[filling_];
  if (runs_.empty()) {
    sort_half(last);
    handed_ = 0;
    return 0;
  }
  auto runs_in_file = [this] {
    uint32_t n = 0;
    for (const Run& run : runs_) n += run.in_file ? 1 : 0;
    return n;
  };
  // Each run read from the file needs room for two of its largest stored
  // entries.
  const uint32_t least = 2 * stored_entry_max();
  if (halves_used_ == 2) {
    // The last half, sorted, is a run held whole in memory: full entries
    // gathered in order into the other half (read one after another, as
    // the merge reads them); the rest of the other half and the working
    // room (free once it is sorted) hold the read buffers of the runs in
    // the file.
    Half& other = halves_[filling_ ^ 1u];
    const size_t ordered =
        compact() ? 0
                  : (static_cast<size_t>(capacity_) * entry_size_ + ALIGN - 1) / ALIGN * ALIGN;
    const Room rest{other.base + ordered, half_bytes_ - ordered};
    const Room work{work_, work_ == nullptr ? 0 : static_cast<size_t>(capacity_) * work_bytes_};
    const uint32_t in_file = runs_in_file();
    if ((rest.bytes + work.bytes) / (in_file + 2) >= least) {
      sort_half(last);
      Run held;
      held.left = last.held;
      if (compact()) {
        held.held_values = last.values;
      } else {
        // Gathered from all over the half: each entry asked for a little
        // ahead of its turn.
        constexpr uint32_t AHEAD = 16;
        for (uint32_t i = 0; i < last.held; ++i) {
          if (i + AHEAD < last.held)
            __builtin_prefetch(last.entries +
                               static_cast<size_t>(last.slots[i + AHEAD].index) * entry_size_);
          std::memcpy(other.base + static_cast<size_t>(i) * entry_size_,
                      last.entries + static_cast<size_t>(last.slots[i].index) * entry_size_,
                      entry_size_);
        }
        held.held = other.base;
      }
      runs_.push_back(std::move(held));
      return start_merge(rest, work, in_file);
    }
  }
  // Too many runs for half the area: the last one is stored too, and the
  // read buffers share the whole area (or a new pool block).
  if (last.held > 0) {
    background_ = false;
    if (hand_off() != 0) return -1;
  }
  const uint32_t in_file = runs_in_file();
  for (Half& half : halves_) half = Half{};
  if (merge_in_area_ || in_file == 0)
    return start_merge({far_pointer(area_), area_bytes_}, {}, in_file);
  far_free(area_, area_bytes_);
  area_ = NO_ADDRESS;
  // The read buffers may use the full default bound even when a small sort
  // area was asked for: many short runs still need some room each.
  const uint32_t room = pool_room(std::max(area_limit_, DEFAULT_SORT_AREA_LIMIT));
  if (room / in_file < least) return -1;
  area_bytes_ = room;
  area_ = far_allocate(area_bytes_);
  if (area_ == NO_ADDRESS) return -1;
  return start_merge({far_pointer(area_), area_bytes_}, {}, in_file);
}

int KeySorter::start_merge(Room first, Room second, uint32_t in_file) {
  const uint32_t least = 2 * stored_entry_max();
  const Room places[2] = {first, second};
  const size_t total = first.bytes + second.bytes;
  size_t buffer = in_file == 0 ? 0 : total / (second.bytes > 0 ? in_file + 1 : in_file);
  buffer = std::min<size_t>(buffer / ALIGN * ALIGN, UINT32_MAX / 2);
  if (in_file > 0 && buffer < least) return -1;
  unsigned at_place = 0;
  size_t used = 0;
  for (Run& run : runs_) {
    if (!run.in_file) continue;
    while (at_place < 2 && used + buffer > places[at_place].bytes) {
      ++at_place;
      used = 0;
    }
    if (at_place == 2) return -1;
    run.buffer = places[at_place].at + used;
    run.buffer_bytes = static_cast<uint32_t>(buffer);
    used += buffer;
  }
  // The bytes every entry shares decide no match: the two numbers take the
  // 16 after them (or the last 16 of a shorter entry).
  const uint32_t size = entry_size_;
  head_at_ = 0;
  tail_at_ = size;
  if (!compact()) {
    const uint32_t numbers = size >= 16 ? 16 : 8;
    head_at_ = std::min(shared_head_, size - numbers);
    tail_at_ = head_at_ + numbers;
  }
  head_numbers_.assign(runs_.size(), UINT64_MAX);
  head_seconds_.assign(runs_.size(), UINT64_MAX);
  for (uint32_t r = 0; r < runs_.size(); ++r) {
    Run& run = runs_[r];
    if (run.held == nullptr && run.held_values == nullptr) {
      run.decoded.assign(entry_size_, 0);
      run.piece = 0;
      if (!run.pieces.empty() && open_piece(run) != 0) return -1;
    }
    if (advance(r) != 0) return -1;
  }
  tree_.assign(runs_.size(), 0);
  tree_[0] = build_tree(1);
  merging_ = true;
  handed_out_ = false;
  return 0;
}

void KeySorter::set_head_numbers(uint32_t r, const uint8_t* head) {
  head_numbers_[r] = get_u64_be(head + head_at_);
  head_seconds_[r] = tail_at_ == head_at_ + 16 ? get_u64_be(head + head_at_ + 8) : 0;
}

int KeySorter::open_piece(Run& run) {
  const Piece& piece = run.pieces[run.piece];
  run.piece_read = 0;
  run.piece_entries = piece.entries;
  run.at = 0;
  run.end = 0;
  // Each piece starts against an entry of zero bytes.
  std::fill(run.decoded.begin(), run.decoded.end(), uint8_t{0});
  run.value = 0;
  if (piece.held != nullptr) {
    run.data = piece.held;
    run.end = piece.bytes;
    run.piece_read = piece.bytes;
    return 0;
  }
  run.data = run.buffer;
  return refill(run);
}

int KeySorter::refill(Run& run) {
  const Piece& piece = run.pieces[run.piece];
  const uint32_t kept = run.end - run.at;
  std::memmove(run.buffer, run.buffer + run.at, kept);
  run.at = 0;
  run.end = kept;
  const uint32_t take = std::min(run.buffer_bytes - run.end, piece.bytes - run.piece_read);
  if (take == 0) return 0;
  if (read_at(spill_handle(), run.buffer + run.end, take, piece.offset + run.piece_read) !=
      static_cast<int32_t>(take))
    return -1;
  run.end += take;
  run.piece_read += take;
  return 0;
}

int KeySorter::advance(uint32_t r) {
  Run& run = runs_[r];
  run.has_head = false;
  head_numbers_[r] = UINT64_MAX;
  head_seconds_[r] = UINT64_MAX;
  if (run.left == 0) return 0;
  --run.left;
  const uint32_t size = entry_size_;
  if (run.held_values != nullptr) {
    run.value = run.held_values[run.next_held++];
    run.head_number = run.value;
    run.has_head = true;
    head_numbers_[r] = run.value;
    head_seconds_[r] = 0;
    return 0;
  }
  if (run.held != nullptr) {
    run.head = run.held + static_cast<size_t>(run.next_held++) * size;
    run.has_head = true;
    set_head_numbers(r, run.head);
    return 0;
  }
  // The file is read back as it was written; anything else in it ends the
  // merge as a failed read would, never a read past the buffer.
  if (run.piece_entries == 0) {
    if (++run.piece >= run.pieces.size() || open_piece(run) != 0) return -1;
    if (run.piece_entries == 0) return -1;
  }
  --run.piece_entries;
  const Piece& piece = run.pieces[run.piece];
  const uint32_t wanted = piece.as_they_are ? size : stored_entry_max();
  if (run.end - run.at < wanted && run.piece_read < piece.bytes && refill(run) != 0) return -1;
  const uint8_t* in = run.data + run.at;
  const uint8_t* const end = run.data + run.end;
  if (piece.as_they_are) {
    if (static_cast<uint32_t>(end - in) < size) return -1;
    if (compact()) {
      run.value = prefix_of(in, size);
    } else {
      std::memcpy(run.decoded.data(), in, size);
    }
    in += size;
  } else if (compact()) {
    uint64_t delta = 0;
    for (unsigned shift = 0;; shift += 7) {
      if (in == end || shift > 63) return -1;
      const uint8_t b = *in++;
      delta |= static_cast<uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) break;
    }
    // Stored as the entry's own bytes, not the left-aligned number.
    const unsigned shift = 8 * (8 - size);
    run.value = ((run.value >> shift) + delta) << shift;
  } else {
    if (in == end) return -1;
    const uint32_t p = *in++;
    if (p >= size) return -1;
    const uint32_t tail = size - p - 1;
    const uint32_t mask_bytes = (tail + 7) / 8;
    if (static_cast<size_t>(end - in) < mask_bytes + 1u) return -1;
    const uint8_t* mask = in;
    in += mask_bytes;
    // Each set bit names one byte that follows: they are counted first, so
    // that the end is checked once rather than before every byte. No bit
    // may name a byte past the entry.
    uint32_t differing = 0;
    for (uint32_t k = 0; k < mask_bytes; ++k) differing += BITS_SET[mask[k]];
    if (tail % 8 != 0 && (mask[mask_bytes - 1] >> (tail % 8)) != 0) return -1;
    if (static_cast<size_t>(end - in) < 1u + differing) return -1;
    uint8_t* head = run.decoded.data() + p;
    *head++ = *in++;
    for (uint32_t k = 0; k < mask_bytes; ++k, head += 8) {
      for (uint32_t bits = mask[k]; bits != 0; bits &= bits - 1)
        head[std::countr_zero(bits)] = *in++;
    }
  }
  run.at = static_cast<uint32_t>(in - run.data);
  run.has_head = true;
  if (compact()) {
    run.head_number = run.value;
    head_numbers_[r] = run.value;
    head_seconds_[r] = 0;
  } else {
    run.head = run.decoded.data();
    set_head_numbers(r, run.head);
  }
  return 0;
}

bool KeySorter::run_less(uint32_t a, uint32_t b) const {
  // A run with nothing left holds the largest numbers: the numbers alone
  // settle almost every match.
  const uint64_t na = head_numbers_[a], nb = head_numbers_[b];
  if (na != nb) return na < nb;
  const uint64_t sa = head_seconds_[a], sb = head_seconds_[b];
  if (sa != sb) return sa < sb;
  const Run& x = runs_[a];
  const Run& y = runs_[b];
  if (!x.has_head || !y.has_head) return x.has_head;
  // Entries are unique (record numbers are), so no tie needs breaking;
  // compact entries are whole in their numbers.
  if (compact() || tail_at_ >= entry_size_) return false;
  return compare_bytes(x.head + tail_at_, y.head + tail_at_, entry_size_ - tail_at_) < 0;
}

uint32_t KeySorter::build_tree(size_t node) {
  const size_t runs = runs_.size();
  if (node >= runs) return static_cast<uint32_t>(node - runs);
  const uint32_t a = build_tree(2 * node), b = build_tree(2 * node + 1);
  const bool a_wins = run_less(a, b);
  tree_[node] = a_wins ? b : a;
  return a_wins ? a : b;
}

int KeySorter::next(const uint8_t*& entry) {
  if (!merging_) {
    const Half& half = halves_[filling_];
    if (handed_ >= half.held) return 0;
    const uint32_t i = handed_++;
    if (compact()) {
      unpack(half.values[i], entry_size_, unpacked_);
      entry = unpacked_;
    } else {
      entry = half.entries + static_cast<size_t>(half.slots[i].index) * entry_size_;
    }
    return 1;
  }
  // The run whose head was handed out last moves on only now, so that the
  // entry stays where it is until this call.
  if (handed_out_) {
    handed_out_ = false;
    uint32_t winner = tree_[0];
    if (advance(winner) != 0) return -1;
    // Replay the winner's path to the root against the losers stored there.
    for (size_t node = (runs_.size() + winner) / 2; node > 0; node /= 2) {
      if (run_less(tree_[node], winner)) std::swap(tree_[node], winner);
    }
    tree_[0] = winner;
  }
  const Run& run = runs_[tree_[0]];
  if (!run.has_head) return 0;  // the smallest head is past the last entry
  if (compact()) {
    unpack(run.value, entry_size_, unpacked_);
    entry = unpacked_;
  } else {
    entry = run.head;
  }
  handed_out_ = true;
  return 1;
}

void KeySorter::release() {
  if (spiller_.joinable()) spiller_.join();
  spilling_ = -1;
  if (area_ != NO_ADDRESS) far_free(area_, area_bytes_);
  area_ = NO_ADDRESS;
  for (Half& half : halves_) half = Half{};
  work_ = nullptr;
  work_bytes_ = 0;
  filling_ = 0;
  if (own_spill_.file.is_open()) {
    own_spill_.file.reset();
    delete_file(temp_name_);
  }
  runs_.clear();
  tree_.clear();
  merging_ = false;
  handed_out_ = false;
  shared_head_ = entry_size_;
  reference_.clear();
  count_ = 0;
  handed_ = 0;
  runs_written_ = 0;
  bytes_written_ = 0;
}

}  // namespace tvor
