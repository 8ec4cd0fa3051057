#include "datafile/keys/key_sort.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/coding.h"
#include "runtime/threads/worker_thread.h"

namespace tvor {
namespace {

constexpr uint32_t POOL_BLOCK_OVERHEAD = 12;
constexpr uint32_t WRITE_CHUNK = 256 * 1024;

uint64_t prefix_of(const uint8_t* entry, uint32_t size) {
  if (size >= 8) return get_u64_be(entry);
  if (size == 0) return 0;  // nothing left after a shared head
  uint64_t v = 0;
  const uint32_t n = std::min<uint32_t>(size, 8);
  for (uint32_t i = 0; i < n; ++i) v = (v << 8) | entry[i];
  return v << (8 * (8 - n));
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

// Below this many elements a bucket is finished by comparison sorting.
constexpr size_t RADIX_CUTOFF = 64;

// The first byte (most significant first) in which the numbers of the
// elements differ; 8 when they are all equal. One pass instead of a counting
// pass for every byte all of them share (LONG keys of small values share
// their top bytes).
template <class T, class Key>
unsigned first_varying_byte(const T* first, const T* last, Key key) {
  if (first == last) return 8;
  const uint64_t base = key(*first);
  uint64_t differ = 0;
  for (const T* p = first; p != last; ++p) differ |= key(*p) ^ base;
  return differ == 0 ? 8 : static_cast<unsigned>(std::countl_zero(differ)) / 8;
}

// Sorts by the 64-bit number `key(element)` byte by byte, most significant
// first, exchanging elements in place (no second buffer, so the sort area holds
// as many entries as before). Small buckets are finished by comparing the
// numbers; elements with equal numbers go to `equal(first, last)`, which
// orders them by what follows (a trip to each entry once, rather than at
// every comparison).
template <class T, class Key, class Equal>
void radix_sort(T* first, T* last, unsigned byte, Key key, Equal equal) {
  for (;;) {
    const size_t n = static_cast<size_t>(last - first);
    if (n < 2) return;
    if (byte == 8) {
      equal(first, last);
      return;
    }
    if (n < RADIX_CUTOFF) {
      std::sort(first, last, [key](const T& a, const T& b) { return key(a) < key(b); });
      for (T* from = first; from != last;) {
        T* to = from + 1;
        while (to != last && key(*to) == key(*from)) ++to;
        if (to - from > 1) equal(from, to);
        from = to;
      }
      return;
    }
    uint32_t count[256] = {};  // a run holds fewer than 2^32 entries
    const unsigned shift = 56 - 8 * byte;
    for (T* p = first; p != last; ++p) ++count[(key(*p) >> shift) & 0xFF];
    if (count[(key(*first) >> shift) & 0xFF] == n) {
      ++byte;  // all share this byte: look at the next one
      continue;
    }
    uint32_t next[256], end[256];
    uint32_t at = 0;
    for (unsigned b = 0; b < 256; ++b) {
      next[b] = at;
      at += count[b];
      end[b] = at;
    }
    // Each element goes straight into its bucket, displacing one that goes on.
    for (unsigned b = 0; b < 256; ++b) {
      while (next[b] < end[b]) {
        T moving = first[next[b]];
        unsigned d = static_cast<unsigned>((key(moving) >> shift) & 0xFF);
        while (d != b) {
          std::swap(moving, first[next[d]++]);
          d = static_cast<unsigned>((key(moving) >> shift) & 0xFF);
        }
        first[next[b]++] = moving;
      }
    }
    size_t begin = 0;
    for (unsigned b = 0; b < 256; ++b) {
      if (count[b] > 1) radix_sort(first + begin, first + end[b], byte + 1, key, equal);
      begin = end[b];
    }
    return;
  }
}

// Room the pool can give a buffer: its largest block less the block overhead,
// at most `limit`.
uint32_t pool_room(uint32_t limit) {
  const uint32_t largest = far_largest_free();
  if (largest <= POOL_BLOCK_OVERHEAD) return 0;
  return std::min(largest - POOL_BLOCK_OVERHEAD, limit);
}

}  // namespace

SortHalves sort_halves(uint32_t usable, uint32_t bytes_per_entry) {
  constexpr uint32_t ALIGN = alignof(uint64_t);
  SortHalves cut;
  cut.halves = usable / 2 / bytes_per_entry >= 2 ? 2 : 1;
  cut.half_bytes = usable / cut.halves / ALIGN * ALIGN;
  cut.capacity = cut.half_bytes / bytes_per_entry;
  return cut;
}

uint64_t sort_file_bytes(uint32_t entry_size, uint64_t entries, uint32_t area_bytes) {
  const SortHalves cut = sort_halves(area_bytes, KeySorter::area_bytes_per_entry(entry_size));
  if (cut.capacity < 2 || entries <= cut.capacity) return 0;
  // A full half is written when the next entry arrives for it.
  const uint64_t runs = (entries - 1) / cut.capacity;
  const bool last_in_memory = cut.halves == 2 && cut.half_bytes / entry_size / runs > 0;
  return (last_in_memory ? runs * cut.capacity : entries) * entry_size;
}

KeySorter::KeySorter(uint32_t entry_size, std::string temp_name, const KeySorterOptions& options)
    : entry_size_(entry_size),
      temp_name_(std::move(temp_name)),
      area_limit_(options.area_limit),
      shared_(options.shared_spill),
      background_(options.spill_in_background),
      merge_in_area_(options.merge_in_sort_area) {}

KeySorter::~KeySorter() {
  release();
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
  constexpr uint32_t ALIGN = alignof(uint64_t);
  const uintptr_t misalign = reinterpret_cast<uintptr_t>(base) % ALIGN;
  const uint32_t skip = misalign == 0 ? 0 : static_cast<uint32_t>(ALIGN - misalign);
  const SortHalves cut = sort_halves(area_bytes_ - skip, bytes_per_entry());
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
  filling_ = 0;
  return 0;
}

uint8_t* KeySorter::room() {
  Half& half = halves_[filling_];
  if (half.held == capacity_) {
    if (hand_off() != 0) return nullptr;
    return room();
  }
  if (compact()) return building_;
  return half.entries + static_cast<size_t>(half.held) * entry_size_;
}

void KeySorter::add_built() {
  Half& half = halves_[filling_];
  // A full entry's slot is filled when its half is sorted.
  if (compact()) half.values[half.held] = prefix_of(building_, entry_size_);
  ++half.held;
  ++count_;
}

int KeySorter::add(const uint8_t* entry) {
  uint8_t* to = room();
  if (to == nullptr) return -1;
  std::memcpy(to, entry, entry_size_);
  add_built();
  return 0;
}

uint32_t KeySorter::common_head(const Half& half) const {
  uint32_t common = entry_size_;
  const uint8_t* first = half.entries;
  for (uint32_t i = 1; i < half.held && common > 0; ++i) {
    const uint8_t* e = half.entries + static_cast<size_t>(i) * entry_size_;
    uint32_t k = 0;
    while (k + 8 <= common && get_u64_be(e + k) == get_u64_be(first + k)) k += 8;
    while (k < common && e[k] == first[k]) ++k;
    common = k;
  }
  return common;
}

void KeySorter::sort_half(Half& half) const {
  if (compact()) {
    // Compact entries are whole in the number, and unique.
    uint64_t* values = half.values;
    radix_sort(
        values, values + half.held, first_varying_byte(values, values + half.held, std::identity{}),
        [](uint64_t v) { return v; }, [](uint64_t*, uint64_t*) {});
    return;
  }
  // Bytes every entry of the half shares decide nothing: the slots' numbers
  // start after them (texts padded alike, a common word in front).
  const uint32_t common = common_head(half);
  for (uint32_t i = 0; i < half.held; ++i) {
    half.slots[i] = {prefix_of(half.entries + static_cast<size_t>(i) * entry_size_ + common,
                               entry_size_ - std::min(common, entry_size_)),
                     i};
  }
  sort_slots(half, half.slots, half.slots + half.held, common);
}

void KeySorter::sort_slots(const Half& half, Slot* first, Slot* last, uint32_t from) const {
  const uint8_t* entries = half.entries;
  const uint32_t size = entry_size_;
  const uint32_t rest = from + 8;  // bytes after the slot's number
  radix_sort(
      first, last, 0, [](const Slot& s) { return s.prefix; },
      [this, &half, entries, size, rest](Slot* from_slot, Slot* to_slot) {
        // Equal so far: take the entries' next 8 bytes as the number and go on.
        if (rest >= size) return;
        for (Slot* s = from_slot; s != to_slot; ++s) {
          s->prefix = prefix_of(entries + static_cast<size_t>(s->index) * size + rest, size - rest);
        }
        sort_slots(half, from_slot, to_slot, rest);
      });
}

void KeySorter::copy_sorted(const Half& half, uint32_t i, uint8_t* out) const {
  if (!compact()) {
    std::memcpy(out, half.entries + static_cast<size_t>(half.slots[i].index) * entry_size_,
                entry_size_);
    return;
  }
  const uint64_t v = half.values[i];
  for (uint32_t b = 0; b < entry_size_; ++b) out[b] = static_cast<uint8_t>(v >> (56 - 8 * b));
}

int KeySorter::write_run(Half& half, Run& run) const {
  sort_half(half);
  const FileHandle file = spill_handle();
  int64_t at = run.offset;
  std::vector<uint8_t> out(std::max(WRITE_CHUNK, entry_size_));
  size_t used = 0;
  // The entries are gathered in slot order from all over the half: each is
  // asked for a little ahead of its turn.
  constexpr uint32_t AHEAD = 16;
  for (uint32_t i = 0; i < half.held; ++i) {
    if (!compact() && i + AHEAD < half.held)
      __builtin_prefetch(half.entries +
                         static_cast<size_t>(half.slots[i + AHEAD].index) * entry_size_);
    copy_sorted(half, i, out.data() + used);
    used += entry_size_;
    if (used + entry_size_ > out.size() || i + 1 == half.held) {
      if (write_at(file, out.data(), static_cast<uint32_t>(used), at) != 0) return -1;
      at += static_cast<int64_t>(used);
      used = 0;
    }
  }
  run.left = half.held;
  return 0;
}

int KeySorter::hand_off() {
  if (collect_spill() != 0) return -1;
  if (shared_ == nullptr && !temp_.is_open()) {
    temp_.reset(create_file(temp_name_, 0));
    if (!temp_.is_open()) return -1;
    temp_end_ = 0;
  }
  const unsigned full = filling_;
  spilling_ = static_cast<int>(full);
  if (halves_used_ == 2)
    filling_ ^= 1u;  // the other half was written and emptied
  else
    background_ = false;  // one half: it is written before it fills again
  // The run's place in the file is taken at once: sorters sharing the file
  // spill from several threads.
  const int64_t run_bytes = static_cast<int64_t>(halves_[full].held) * entry_size_;
  spilled_ = {shared_ ? shared_->end.fetch_add(run_bytes) : temp_end_, 0, nullptr, 0, 0};
  if (!shared_) temp_end_ += run_bytes;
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
  runs_.push_back(spilled_);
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
  const uint32_t written = static_cast<uint32_t>(runs_.size());
  const uint32_t per_half = half_bytes_ / entry_size_ / written;
  if (halves_used_ == 2 && per_half > 0) {
    // The last half, in order, goes to the other half's room as a run held
    // whole in memory; its own room then holds the written runs' read
    // buffers.
    sort_half(last);
    Half& other = halves_[filling_ ^ 1u];
    for (uint32_t i = 0; i < last.held; ++i)
      copy_sorted(last, i, other.base + static_cast<size_t>(i) * entry_size_);
    capacity_ = per_half;
    for (uint32_t r = 0; r < written; ++r) {
      runs_[r].buffer = last.base + static_cast<size_t>(r) * per_half * entry_size_;
      if (refill(runs_[r]) != 0) return -1;
    }
    if (last.held > 0) runs_.push_back({0, 0, other.base, last.held, 0});
    return start_merge();
  }
  // Too many runs for half the area: the last one is written too, and the
  // read buffers share the whole area (or a new pool block).
  if (last.held > 0) {
    background_ = false;
    if (hand_off() != 0) return -1;
  }
  const uint32_t runs = static_cast<uint32_t>(runs_.size());
  uint32_t per_run;
  if (merge_in_area_) {
    per_run = area_bytes_ / entry_size_ / runs;
    if (per_run == 0) return -1;
  } else {
    far_free(area_, area_bytes_);
    area_ = NO_ADDRESS;
    // The read buffers may use the full default bound even when a small sort
    // area was asked for: many short runs still need one entry of room each.
    const uint32_t room = pool_room(std::max(area_limit_, DEFAULT_SORT_AREA_LIMIT));
    per_run = room / entry_size_ / runs;
    if (per_run == 0) return -1;
    area_bytes_ = per_run * entry_size_ * runs;
    area_ = far_allocate(area_bytes_);
    if (area_ == NO_ADDRESS) return -1;
  }
  uint8_t* base = far_pointer(area_);
  for (Half& half : halves_) half = Half{};
  capacity_ = per_run;
  for (uint32_t r = 0; r < runs; ++r) {
    runs_[r].buffer = base + static_cast<size_t>(r) * per_run * entry_size_;
    if (refill(runs_[r]) != 0) return -1;
  }
  return start_merge();
}

int KeySorter::start_merge() {
  tree_.assign(runs_.size(), 0);
  tree_[0] = build_tree(1);
  merging_ = true;
  return 0;
}

int KeySorter::refill(Run& run) {
  const uint32_t n = std::min(run.left, capacity_);
  run.at = 0;
  run.held = n;
  if (n == 0) return 0;
  const uint32_t bytes = n * entry_size_;
  if (read_at(spill_handle(), run.buffer, bytes, run.offset) != static_cast<int32_t>(bytes))
    return -1;
  run.offset += bytes;
  run.left -= n;
  return 0;
}

bool KeySorter::run_less(uint32_t a, uint32_t b) const {
  const bool a_left = runs_[a].at < runs_[a].held, b_left = runs_[b].at < runs_[b].held;
  if (!a_left || !b_left) return a_left;
  // Entries are unique (record numbers are), so no tie needs breaking.
  return compare_bytes(head(a), head(b), entry_size_) < 0;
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
      copy_sorted(half, i, unpacked_);
      entry = unpacked_;
    } else {
      entry = half.entries + static_cast<size_t>(half.slots[i].index) * entry_size_;
    }
    return 1;
  }
  uint32_t winner = tree_[0];
  Run& run = runs_[winner];
  if (run.at >= run.held) return 0;  // the smallest head is past the last entry
  entry = head(winner);
  if (run.at + 1 < run.held) {
    ++run.at;
  } else {
    // Copy out before the buffer is overwritten by the refill.
    last_.assign(entry, entry + entry_size_);
    entry = last_.data();
    if (refill(run) != 0) return -1;
  }
  // Replay the winner's path to the root against the losers stored there.
  for (size_t node = (runs_.size() + winner) / 2; node > 0; node /= 2) {
    if (run_less(tree_[node], winner)) std::swap(tree_[node], winner);
  }
  tree_[0] = winner;
  return 1;
}

void KeySorter::release() {
  if (spiller_.joinable()) spiller_.join();
  spilling_ = -1;
  if (area_ != NO_ADDRESS) far_free(area_, area_bytes_);
  area_ = NO_ADDRESS;
  for (Half& half : halves_) half = Half{};
  filling_ = 0;
  if (temp_.is_open()) {
    temp_.reset();
    delete_file(temp_name_);
  }
  runs_.clear();
  tree_.clear();
  merging_ = false;
  count_ = 0;
  handed_ = 0;
  runs_written_ = 0;
}

}  // namespace tvor
