// Sorting the entries of one key file.
//
// A sort entry is the key value followed by the record number, most significant
// byte first, so that one unsigned byte comparison of whole entries gives the
// key file's order: by key bytes, then by record number. Record numbers are
// unique, so the order is total and any correct sort gives the same sequence.
//
// The sort area, taken from the far-memory pool, holds two halves and the
// sort's working room (an area too small for that room sorts by comparison). Entries fill one half; when it is full it is sorted
// and stored as a run while the entries go on into the other half (the
// sorting and storing on a thread of its own when the sorter was asked to
// spill in the background). A half is sorted by numbers that pack the bits in
// which its entries differ (bits every entry shares decide nothing: the
// letters' case bits of a NOCASE key, the top bytes of small numbers, the
// padding), up to 12 bits at a time from the least significant end (a
// counting pass, then one move per digit that varies, through the working
// room; the record number's bits need no move while entries arrive in record
// order); entries equal in their number are sorted again by the next bits in which
// they differ. At the end the last half is sorted and kept where it is as a
// run of its own, the other half and the working room hold the read buffers
// of the runs on disk, and all runs are merged through a loser tree, which
// settles each entry with one comparison per tree level (a heap needs two).
// (An area too small for that works as one half, every run stored, the read
// buffers sharing it or a new pool block.) With everything in one half
// nothing is stored and the entries come straight from memory.
//
// A run is stored in pieces of at most SPILL_PIECE_BYTES: kept in memory
// while the spill file's memory allows, else appended to the temporary
// ".KTP" file where it ends (sorters sharing the file interleave their
// pieces); the sorter keeps where each piece lies. A piece holds whole
// entries, stored one after another as they are (when storing them against
// each other would not be smaller) or each against the entry before it (the
// piece's first against an entry of zero bytes), so that entries sharing
// most of their bytes, as sorted entries do, take a few bytes each:
//
//   entries of at most 8 bytes (E bytes read as one big-endian number):
//     varint   the number less the one before (7 bits a byte, low first,
//              0x80 on every byte but the last)
//   longer entries:
//     offset  size             field
//     0       1                p: the bytes before p are those of the entry before
//     1       ceil((E-p-1)/8)  bit j (of byte j / 8, low bit first) set: byte
//                              p + 1 + j differs from the entry before
//     ...     1                byte p
//     ...     one per set bit  the differing bytes, in order
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/coding.h"
#include "runtime/memory/far_pool.h"
#include "runtime/dos/file_services.h"
#include "runtime/dos/owned_file.h"

namespace tvor {

// Upper bound of the sort area, and of all merge buffers together. Keeps the
// builder's memory bounded whatever the number of records.
constexpr uint32_t DEFAULT_SORT_AREA_LIMIT = 32u * 1024 * 1024;

// Bytes of sort area an entry takes besides its own bytes (its slot in the
// sort index), and again in the working room while its half is sorted.
// Entries of at most 8 bytes (LONG, SHORT and BYTE keys) are held as one
// 64-bit number each and need no slot.
constexpr uint32_t SORT_SLOT_SIZE = 12;
constexpr uint32_t COMPACT_ENTRY_MAX = 8;

// A run is stored in pieces of at most this many bytes.
constexpr uint32_t SPILL_PIECE_BYTES = 256 * 1024;

// A temporary file that several sorters append their runs to (each reads
// back only its own runs): the sorters of one key collection share the one
// ".KTP" file. Created and deleted by its owner. Pieces of runs go into
// `memory` (the owner's, `memory_bytes` long) instead, one after another,
// while it has room.
struct SpillFile {
  OwnedFile file;
  std::atomic<int64_t> end{0};
  uint8_t* memory = nullptr;
  int64_t memory_bytes = 0;
  std::atomic<int64_t> memory_used{0};
};

// How a sort area of `usable` bytes is cut for entries taking
// `bytes_per_entry` bytes of a half and `work_per_entry` bytes of the working
// room: two halves when each holds at least two entries, otherwise one.
struct SortHalves {
  unsigned halves = 0;
  uint32_t half_bytes = 0;  // 8-byte multiple
  uint32_t capacity = 0;    // entries a half holds
};
SortHalves sort_halves(uint32_t usable, uint32_t bytes_per_entry, uint32_t work_per_entry);

// The room a key build sets aside for its ".KTP" file: what a sort area of
// `area_bytes` (cut into halves of entries and their slots) would write for
// `entries` entries of `entry_size` bytes stored one after another: every
// half that fills before the last entry; the last half stays in memory
// unless the runs are too many for their read buffers in half the area (then
// every entry). The sorter writes at most this: its runs are stored compactly.
uint64_t sort_file_bytes(uint32_t entry_size, uint64_t entries, uint32_t area_bytes);

// How a sorter works, fixed when it is made.
struct KeySorterOptions {
  // Upper bound of the sort area.
  uint32_t area_limit = DEFAULT_SORT_AREA_LIMIT;
  // Runs go to this file (open, owned by the caller) instead of a temporary
  // file of the sorter's own.
  SpillFile* shared_spill = nullptr;
  // The read buffers of the merge are cut from the sort area instead of a
  // new pool block: sorters holding their areas side by side stay within
  // their sum, and finish() no longer touches the pool (it may then run on a
  // worker thread while another thread uses the pool).
  bool merge_in_sort_area = false;
  // A full half is sorted and written on a thread of its own while entries
  // go on into the other half (without a thread to be had, here). The
  // thread touches only that half, the working room and the temporary file.
  bool spill_in_background = false;
};

// Sorters of different keys are merged side by side on different threads:
// each (and each of its runs) on cache lines of its own, so that neither
// thread's writes evict what the other reads.
class alignas(64) KeySorter {
 public:
  // temp_name: the DOS name of the temporary file, created on first spill
  // (unless the runs go to a shared file).
  KeySorter(uint32_t entry_size, std::string temp_name, const KeySorterOptions& options = {});
  ~KeySorter();  // release()
  KeySorter(const KeySorter&) = delete;
  KeySorter& operator=(const KeySorter&) = delete;

  // Takes the sort area: the largest free pool block less 12 bytes, at most
  // the area limit. 0, or -1 when it holds fewer than two entries.
  int start();
  // Sort area bytes one entry of entry_size takes in a half, and in the
  // working room.
  static uint32_t area_bytes_per_entry(uint32_t entry_size) {
    return entry_size <= COMPACT_ENTRY_MAX ? 8 : entry_size + SORT_SLOT_SIZE;
  }
  static uint32_t work_bytes_per_entry(uint32_t entry_size) {
    return entry_size <= COMPACT_ENTRY_MAX ? 8 : SORT_SLOT_SIZE;
  }
  // Adds one entry of entry_size bytes. 0, or -1 when a run cannot be written.
  int add(const uint8_t* entry);
  // The same in two steps, without copying the entry: room() gives where to
  // build the next entry's entry_size bytes (nullptr when a full run cannot
  // be written), add_built() takes what was built there.
  // (Inline: called for every entry of every key.)
  uint8_t* room() {
    Half& half = halves_[filling_];
    if (half.held == capacity_) return room_after_hand_off();
    if (compact()) return building_;
    return half.entries + static_cast<size_t>(half.held) * entry_size_;
  }
  void add_built() {
    Half& half = halves_[filling_];
    // A full entry's slot is filled when its half is sorted.
    if (compact()) half.values[half.held] = compact_value(building_);
    ++half.held;
    ++count_;
  }
  // Sorts the last entries and, when runs were written, prepares the merge.
  // 0, or -1 (a run could not be written or read, no room for a read buffer
  // per run).
  int finish();
  // The next entry in order: 1 with `entry` pointing at it (valid until the
  // next call), 0 after the last, -1 when the temporary file reads short or
  // holds what no run of this sorter wrote.
  int next(const uint8_t*& entry);
  // Waits for a run being written, frees the pool memory, closes and deletes
  // the temporary file.
  void release();

  uint32_t count() const { return count_; }
  uint32_t runs_written() const { return runs_written_; }
  // Bytes of the temporary file holding this sorter's runs.
  uint64_t bytes_written() const { return bytes_written_; }

 private:
  // Packed to 12 bytes: more entries to a run, fewer bytes moved by the sort.
#pragma pack(push, 4)
  struct Slot {
    uint64_t prefix;  // 8 bytes of the entry, most significant first, from where it is sorted
    uint32_t index;
  };
#pragma pack(pop)
  static_assert(sizeof(Slot) == SORT_SLOT_SIZE);
  // One half of the sort area and the entries it holds.
  struct Half {
    uint8_t* base = nullptr;
    uint8_t* entries = nullptr;  // full entries, after their slots
    Slot* slots = nullptr;
    uint64_t* values = nullptr;  // compact entries, most significant byte first
    uint32_t held = 0;
  };
  // A piece of a stored run: in memory, or where it lies in the temporary file.
  struct Piece {
    const uint8_t* held = nullptr;  // in the spill file's memory; null: in the file
    int64_t offset = 0;
    uint32_t bytes = 0;
    uint32_t entries = 0;
    bool as_they_are = false;  // entries one after another, not against each other
  };
  struct alignas(64) Run {
    // A stored run: its pieces, and how far they were read.
    std::vector<Piece> pieces;
    size_t piece = 0;              // the piece being read
    uint32_t piece_read = 0;       // bytes of it brought into `data`
    uint32_t piece_entries = 0;    // its entries not yet handed out
    uint32_t left = 0;             // entries of the run not yet handed out
    bool in_file = false;          // some piece lies in the file
    // Its read buffer, for pieces in the file.
    uint8_t* buffer = nullptr;
    uint32_t buffer_bytes = 0;
    // The stored entries being read: from `at` to `end` of `data` (the read
    // buffer, or a piece in memory).
    const uint8_t* data = nullptr;
    uint32_t at = 0;
    uint32_t end = 0;
    // The last half, held in memory in order (both null for a stored run):
    // full entries one after another, or compact ones as their numbers.
    const uint8_t* held = nullptr;
    const uint64_t* held_values = nullptr;
    uint32_t next_held = 0;
    // The entry at the head of the run (in `decoded` for a written run, where
    // each entry is worked out from the one before), and its first 8 bytes
    // as a number.
    std::vector<uint8_t> decoded;
    const uint8_t* head = nullptr;
    uint64_t head_number = 0;
    uint64_t value = 0;  // compact entries: the head as its number
    bool has_head = false;
  };

  bool compact() const { return entry_size_ <= COMPACT_ENTRY_MAX; }
  // room() once the filling half is full: it goes to be stored first.
  uint8_t* room_after_hand_off();
  // A compact entry as its number, most significant byte first.
  uint64_t compact_value(const uint8_t* entry) const {
    if (entry_size_ == 8) return get_u64_be(entry);
    uint64_t v = 0;
    for (uint32_t i = 0; i < entry_size_; ++i) v = (v << 8) | entry[i];
    return v << (8 * (8 - entry_size_));
  }
  uint32_t bytes_per_entry() const { return area_bytes_per_entry(entry_size_); }
  // Most bytes one stored entry takes.
  uint32_t stored_entry_max() const;
  // Numbers packing the bits in which the entries of the half being sorted
  // differ: stage s packs those of byte positions [stage[s], stage[s + 1])
  // of `positions` into at most 64 bits.
  struct Packing {
    std::vector<uint16_t> positions;
    std::vector<uint8_t> width;   // the bits that vary at each position
    std::vector<uint8_t> table;   // 256 per position: a byte's varying bits, packed
    std::vector<uint32_t> stage;  // where each stage begins, then positions.size()
  };
  void prepare_packing(const Half& half);
  // Low bits of a compact entry's number, and of stage `stage`'s packed
  // number, that hold the record number: entries added in record order need
  // no sorting by them.
  unsigned ordered_low_bits() const;
  unsigned packed_record_bits(uint32_t stage) const;
  uint64_t packed(const uint8_t* entry, uint32_t stage) const;
  FileHandle spill_handle() const { return spill_->file.get(); }
  // Sorts the half in place through the working room.
  void sort_half(Half& half);
  // Sorts slots whose entries are equal in the stages before `stage`; their
  // numbers hold the stage's packed bits.
  void sort_slots(const Half& half, Slot* first, Slot* last, uint32_t stage);
  // Sorts the half and stores it as `run`. 0 or -1. Touches nothing but the
  // half, the working room, the packing, the run and the spill file.
  int write_run(Half& half, Run& run);
  // Stores `bytes` of `piece` (entries `count`) for the run: in memory or in
  // the file. 0 or -1.
  int store_piece(Run& run, const uint8_t* bytes, uint32_t size, uint32_t count,
                  bool as_they_are);
  // The run's next piece made the one read. 0 or -1.
  int open_piece(Run& run);
  // The full half goes to be written; entries go on into the other one.
  int hand_off();
  // Waits for the run being written and takes it into the runs. 0 or -1.
  int collect_spill();
  // Gives every run in the file its read buffer out of the two places
  // (a buffer's worth set aside for the seam) and builds the loser tree.
  struct Room {
    uint8_t* at = nullptr;
    size_t bytes = 0;
  };
  int start_merge(Room first, Room second, uint32_t in_file);
  // Run r's head numbers from its head entry.
  void set_head_numbers(uint32_t r, const uint8_t* head);
  // Moves run r to its next entry (none left: has_head false). 0 or -1.
  int advance(uint32_t r);
  // Reads more of the piece in the file into the run's buffer. 0 or -1.
  int refill(Run& run);
  // Whether run a's head comes before run b's; a run with nothing left comes
  // after every other.
  bool run_less(uint32_t a, uint32_t b) const;
  // The winner of the subtree under tree node `node`, storing each match's
  // loser in the node where it was played.
  uint32_t build_tree(size_t node);

  uint32_t entry_size_;
  std::string temp_name_;
  uint32_t area_limit_;

  FarAddress area_ = NO_ADDRESS;
  uint32_t area_bytes_ = 0;
  uint32_t half_bytes_ = 0;
  Half halves_[2];
  unsigned halves_used_ = 2;
  unsigned filling_ = 0;  // the half entries go into
  uint8_t* work_ = nullptr;  // the working room: capacity_ slots or values (null: none)
  uint32_t work_bytes_ = 0;  // a slot's or value's bytes in it (0: none)
  uint8_t building_[COMPACT_ENTRY_MAX];  // a compact entry being built
  uint32_t capacity_ = 0;                // entries a half holds
  uint32_t count_ = 0;                   // entries added in all
  uint32_t handed_ = 0;                  // in-memory read position
  uint32_t runs_written_ = 0;
  uint64_t bytes_written_ = 0;

  SpillFile own_spill_;          // the .KTP file of spilled runs, when not shared
  SpillFile* spill_ = nullptr;   // where the runs go: own_spill_ or the shared file
  bool shared_ = false;
  bool background_ = false;
  bool merge_in_area_ = false;
  // The half being written, on `spiller_` or already done here.
  std::thread spiller_;
  int spilling_ = -1;  // its index, -1 none
  int spill_result_ = 0;
  Run spilled_{};
  std::vector<Run> runs_;
  // Loser tree over the runs: node 0 holds the run with the smallest head,
  // nodes 1..runs-1 the loser of the match played there; run r is leaf runs+r.
  std::vector<uint32_t> tree_;
  // Each run's head as two numbers side by side (UINT64_MAX when it has
  // nothing left), so that the matches read two small arrays: 16 bytes of
  // the entry from head_at_ (the bytes before it are the same in every
  // entry), the rest compared from tail_at_ only when they tie.
  std::vector<uint64_t> head_numbers_;
  std::vector<uint64_t> head_seconds_;
  uint32_t head_at_ = 0;
  uint32_t tail_at_ = 0;
  // The bytes every entry sorted so far shares in front, measured against
  // the first entry the sorter sorted (`reference_`).
  uint32_t shared_head_ = 0;
  std::vector<uint8_t> reference_;
  Packing packing_;
  uint8_t unpacked_[COMPACT_ENTRY_MAX];
  bool merging_ = false;
  bool handed_out_ = false;  // the head of tree_[0]'s run was handed out
};

}  // namespace tvor
