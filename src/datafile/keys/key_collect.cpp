#include "datafile/keys/key_collect.h"

#include <algorithm>
#include <atomic>

#include "datafile/family/family_replacement.h"
#include "datafile/format/key_file_format.h"
#include "datafile/keys/key_file_handoff.h"
#include "datafile/keys/key_walk.h"
#include "datafile/format/owner_key.h"
#include "runtime/memory/far_pool.h"

namespace tvor {
namespace {

// Sort area bytes a sorter of `entry_size` entries takes per entry a half
// holds: two halves and the working room.
uint32_t area_weight(uint32_t entry_size) {
  return 2 * KeySorter::area_bytes_per_entry(entry_size) +
         KeySorter::work_bytes_per_entry(entry_size);
}

}  // namespace

KeyCollection::~KeyCollection() {
  release();
}

int KeyCollection::start(const std::vector<KeyDescriptor>& keys, const std::vector<KeyPart>& parts,
                         uint32_t record_length, bool encrypted, uint16_t owner_key,
                         std::string temp_name, const KeyBuildSettings& settings, uint32_t budget,
                         uint32_t run_memory) {
  release();
  if (record_length < RECORD_PREFIX_SIZE) return -1;
  record_length_ = record_length;
  encrypted_ = encrypted;
  owner_key_ = owner_key;
  temp_name_ = std::move(temp_name);
  ensure_far_pool();
  if (far_total_free() < KEY_BUILD_MIN_FREE) return -1;

  const KeyCollation collation = key_collation(settings);
  uint64_t weights = 0;
  for (const FileKey& file_key : file_keys(keys, parts)) {
    if (file_key.parts_past_list) {
      keys_.clear();
      return -1;
    }
    const KeyDescriptor& key = *file_key.descriptor;
    Key entry;
    entry.number = file_key.number;
    entry.descriptor = key;
    entry.optional = (key.key_flags & KEY_NOT_OPT) == 0;
    entry.shape = std::make_unique<KeyShape>(key, file_key.parts, collation);
    weights += area_weight(key.key_length + KEY_ENTRY_NUMBER_SIZE);
    keys_.push_back(std::move(entry));
  }
  real_keys_ = static_cast<unsigned>(keys_.size());
  if (keys_.empty()) return 0;

  spill_.file.reset(create_file(temp_name_, 0));
  spill_.end = 0;
  if (!spill_.file.is_open()) {
    release();
    return -1;
  }
  for (Key& key : keys_) {
    const uint32_t size = key.descriptor.key_length + KEY_ENTRY_NUMBER_SIZE;
    // Each sorter's share of the budget goes by the bytes its entries take,
    // so that all keys spill at about the same record.
    const uint64_t share = budget * uint64_t{area_weight(size)} / weights;
    const uint32_t area =
        static_cast<uint32_t>(std::min<uint64_t>(share, settings.sort_area_limit));
    key.sorter = std::make_unique<KeySorter>(size, temp_name_,
                                             KeySorterOptions{.area_limit = area,
                                                              .shared_spill = &spill_,
                                                              .merge_in_sort_area = true,
                                                              .spill_in_background = true});
    if (key.sorter->start() != 0) {
      release();
      return -1;
    }
  }
  // The runs keep in memory what the pool can give of `run_memory` (leaving
  // what a key build needs to start): a small pool leaves them to the file.
  const uint32_t largest = far_largest_free();
  const uint32_t spare = KEY_BUILD_MIN_FREE + 12;
  const uint32_t room = largest > spare ? std::min(largest - spare, run_memory) : 0;
  spill_.memory_used = 0;
  spill_.memory_bytes = 0;
  if (room >= SPILL_PIECE_BYTES) {
    run_area_ = far_allocate(room);
    if (run_area_ != NO_ADDRESS) {
      run_area_bytes_ = room;
      spill_.memory = far_pointer(run_area_);
      spill_.memory_bytes = room;
    }
  }
  return 0;
}

int KeyCollection::add_records(uint8_t* records, uint32_t first, uint32_t count) {
  const uint32_t data_length = record_length_ - RECORD_PREFIX_SIZE;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* record = records + static_cast<size_t>(i) * record_length_;
    if (record_is_deleted(record)) continue;
    uint8_t* data = record + RECORD_PREFIX_SIZE;
    if (encrypted_) scramble(owner_key_, data, data_length);
    for (Key& key : keys_) {
      if (add_key_entry(*key.sorter, *key.shape, key.optional, key.descriptor.key_length, data,
                        data_length, first + i) != 0)
        return -1;
    }
  }
  if (count > 0) records_seen_ = first + count - 1;
  return 0;
}

int KeyCollection::write_key_files(std::string_view data_file_name, DuplicateReport& report,
                                   const KeyBuildSettings& settings, FileHandle flush_first) {
  if (open_key_report(report, settings) != 0) {
    close_duplicate_report(report);
    release();
    return -1;
  }
  // Every key file is created here, in key order, before any is written.
  const bool work_names = !settings.family_work_names.empty();
  std::vector<std::string> names, create_names;
  std::vector<OwnedFile> handles(keys_.size());
  int result = 0;
  for (size_t i = 0; i < keys_.size() && result == 0; ++i) {
    names.push_back(key_file_name(data_file_name, keys_[i].number));
    create_names.push_back(work_names ? key_work_name(settings.family_work_names, keys_[i].number)
                                      : names.back());
    handles[i].reset(create_file(create_names.back(), 0));
    if (!handles[i].is_open()) result = -1;
  }
  std::vector<bool> dup_keys(keys_.size());
  for (size_t i = 0; i < keys_.size(); ++i)
    dup_keys[i] = (keys_[i].descriptor.key_flags & KEY_DUP) != 0;
  // Keys with DUP write nothing to the report: a helper may write them
  // while this thread writes the others in key order.
  KeyFileHandoff handoff(std::move(dup_keys));
  if (result == 0) {
    KeyFileHandoff::Steps steps;
    steps.write = [&](size_t i, const std::atomic<bool>& stop) {
      Key& key = keys_[i];
      int r = -1;
      if (key.sorter->finish() == 0)
        r = write_key_tree(handles[i].get(), key.descriptor, names[i], *key.sorter, report, &stop,
                           key_count_of(settings, i), settings.direct_writes);
      // Its pages are on their way to the disk already (the tree writer
      // started them): the flush waits for the last of them.
      if (r == 0 && flush_file(handles[i].get()) != 0) r = -1;
      return r;
    };
    steps.stop_asked = settings.stop;
    steps.on_start = [&](size_t i) {
      if (settings.on_key_start) settings.on_key_start(keys_[i].number, real_keys_ == 1);
    };
    steps.on_written = [&](size_t) {
      if (settings.on_records) settings.on_records(records_seen_, records_seen_);
    };
    // The new data file goes to the disk while the key files are made.
    if (flush_first != NO_FILE) steps.helper_first = [&] { return flush_file(flush_first); };
    result = handoff.run(steps);
  }
  std::vector<std::string> finished;
  for (size_t i = 0; i < keys_.size(); ++i) {
    keys_[i].sorter->release();
    if (!handles[i].is_open()) continue;
    if (close_key_file(handles[i], create_names[i], result == 0 ? handoff.written(i) : -1) != 0)
      result = -1;
    else
      finished.push_back(create_names[i]);
  }
  if (close_duplicate_report(report) != 0) result = -1;
  if (result != 0) discard_key_build(finished, report);
  release();
  return result;
}

uint32_t KeyCollection::runs_written() const {
  uint32_t runs = 0;
  for (const Key& key : keys_)
    if (key.sorter) runs += key.sorter->runs_written();
  return runs;
}

void KeyCollection::release() {
  for (Key& key : keys_)
    if (key.sorter) key.sorter->release();
  keys_.clear();
  real_keys_ = 0;
  if (run_area_ != NO_ADDRESS) far_free(run_area_, run_area_bytes_);
  run_area_ = NO_ADDRESS;
  spill_.memory = nullptr;
  spill_.memory_bytes = 0;
  if (spill_.file.is_open()) {
    spill_.file.close();
    delete_file(temp_name_);
  }
}

}  // namespace tvor
