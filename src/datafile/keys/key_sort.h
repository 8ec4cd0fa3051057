// Sorting the entries of one key file.
//
// A sort entry is the key value followed by the record number, most significant
// byte first, so that one unsigned byte comparison of whole entries gives the
// key file's order: by key bytes, then by record number. Record numbers are
// unique, so the order is total and any correct sort gives the same sequence.
//
// The sort area, taken from the far-memory pool, is used as two halves. Entries
// fill one half; when it is full it is sorted and appended to the temporary
// ".KTP" file as a run while the entries go on into the other half (the
// sorting and writing on a thread of its own when the sorter was asked to
// spill in the background). At the end the last half is sorted and kept in
// memory as a run of its own, the other half holds the read buffers of the
// written runs, and all runs are merged through a loser tree, which settles
// each entry with one comparison per tree level (a heap needs two). (An area
// too small for that works as one half, every run written, the read buffers
// sharing it or a new pool block.) With everything in one half nothing is
// written and the entries come straight from memory.
//
// .KTP file: the sorted runs one after another, each run `count` entries of
// entry_size bytes in sort-entry form; nothing else.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "runtime/memory/far_pool.h"
#include "runtime/dos/file_services.h"
#include "runtime/dos/owned_file.h"

namespace tvor {

// Upper bound of the sort area, and of all merge buffers together. Keeps the
// builder's memory bounded whatever the number of records.
constexpr uint32_t DEFAULT_SORT_AREA_LIMIT = 32u * 1024 * 1024;

// Bytes of sort area an entry takes besides its own bytes (its slot in the
// sort index). Entries of at most 8 bytes (LONG, SHORT and BYTE keys) are
// held as one 64-bit number each and need no slot.
constexpr uint32_t SORT_SLOT_SIZE = 12;
constexpr uint32_t COMPACT_ENTRY_MAX = 8;

// A temporary file that several sorters append their runs to (each reads
// back only its own runs): the sorters of one key collection share the one
// ".KTP" file. Created and deleted by its owner.
struct SpillFile {
  OwnedFile file;
  std::atomic<int64_t> end{0};
};

// How a sort area of `usable` bytes is cut for entries taking
// `bytes_per_entry` bytes of it: two halves when each holds at least two
// entries, otherwise one.
struct SortHalves {
  unsigned halves = 0;
  uint32_t half_bytes = 0;  // 8-byte multiple
  uint32_t capacity = 0;    // entries a half holds
};
SortHalves sort_halves(uint32_t usable, uint32_t bytes_per_entry);

// Bytes a sorter of `entry_size` entries with a sort area of `area_bytes`
// writes to its ".KTP" file for `entries` entries: every half that fills
// before the last entry is a run on disk; the last half stays in memory
// unless the runs are too many for their read buffers in half the area
// (then every entry is written).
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
  // thread touches only that half and the temporary file.
  bool spill_in_background = false;
};

class KeySorter {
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
  // Sort area bytes one entry of entry_size takes.
  static uint32_t area_bytes_per_entry(uint32_t entry_size) {
    return entry_size <= COMPACT_ENTRY_MAX ? 8 : entry_size + SORT_SLOT_SIZE;
  }
  // Adds one entry of entry_size bytes. 0, or -1 when a run cannot be written.
  int add(const uint8_t* entry);
  // The same in two steps, without copying the entry: room() gives where to
  // build the next entry's entry_size bytes (nullptr when a full run cannot
  // be written), add_built() takes what was built there.
  uint8_t* room();
  void add_built();
  // Sorts the last entries and, when runs were written, prepares the merge.
  // 0, or -1 (a run could not be written or read, no room for a read buffer
  // per run).
  int finish();
  // The next entry in order: 1 with `entry` pointing at it (valid until the
  // next call), 0 after the last, -1 when the temporary file reads short.
  int next(const uint8_t*& entry);
  // Waits for a run being written, frees the pool memory, closes and deletes
  // the temporary file.
  void release();

  uint32_t count() const { return count_; }
  uint32_t runs_written() const { return runs_written_; }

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
  struct Run {
    int64_t offset;  // of its next unread entry in the temporary file
    uint32_t left;   // entries not yet read from the file
    uint8_t* buffer;
    uint32_t held;  // entries in the buffer
    uint32_t at;    // next one to hand out
  };

  bool compact() const {
    return entry_size_ <= COMPACT_ENTRY_MAX;
  }
  uint32_t bytes_per_entry() const {
    return area_bytes_per_entry(entry_size_);
  }
  FileHandle spill_handle() const {
    return shared_ ? shared_->file.get() : temp_.get();
  }
  // Entry i of a sorted half, copied to `out`.
  void copy_sorted(const Half& half, uint32_t i, uint8_t* out) const;
  // How many leading bytes every entry of the half shares.
  uint32_t common_head(const Half& half) const;
  void sort_half(Half& half) const;
  // Sorts slots whose entries are equal before byte `from`; their numbers
  // hold the entries' 8 bytes from `from` on.
  void sort_slots(const Half& half, Slot* first, Slot* last, uint32_t from) const;
  // Sorts the half and writes it to the temporary file at run.offset,
  // setting run.left. 0 or -1. Touches nothing but the half and the file.
  int write_run(Half& half, Run& run) const;
  // The full half goes to be written; entries go on into the other one.
  int hand_off();
  // Waits for the run being written and takes it into the runs. 0 or -1.
  int collect_spill();
  // Builds the loser tree over runs_ (their buffers filled). 0.
  int start_merge();
  int refill(Run& run);
  // Whether run a's head comes before run b's; a run with nothing left comes
  // after every other.
  bool run_less(uint32_t a, uint32_t b) const;
  // The winner of the subtree under tree node `node`, storing each match's
  // loser in the node where it was played.
  uint32_t build_tree(size_t node);
  const uint8_t* head(uint32_t run) const {
    return runs_[run].buffer + static_cast<size_t>(runs_[run].at) * entry_size_;
  }

  uint32_t entry_size_;
  std::string temp_name_;
  uint32_t area_limit_;

  FarAddress area_ = NO_ADDRESS;
  uint32_t area_bytes_ = 0;
  uint32_t half_bytes_ = 0;
  Half halves_[2];
  unsigned halves_used_ = 2;
  unsigned filling_ = 0;  // the half entries go into
  uint8_t unpacked_[COMPACT_ENTRY_MAX];
  uint8_t building_[COMPACT_ENTRY_MAX];  // a compact entry being built
  uint32_t capacity_ = 0;                // entries a half holds; read buffer entries when merging
  uint32_t count_ = 0;                   // entries added in all
  uint32_t handed_ = 0;                  // in-memory read position
  uint32_t runs_written_ = 0;

  OwnedFile temp_;  // the .KTP file of spilled runs
  int64_t temp_end_ = 0;
  SpillFile* shared_ = nullptr;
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
  std::vector<uint8_t> last_;  // an entry handed out whose buffer was refilled
  bool merging_ = false;
};

}  // namespace tvor
