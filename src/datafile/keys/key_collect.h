// Collecting the key entries of every KEY while the records are converted,
// instead of reading the new data file once per key afterwards.
//
// A KeyCollection holds one key shape and one sorter per KEY. The sorters'
// areas share one budget (each its share by the bytes its entries take), and
// their sorted runs share one budget of memory and then the one ".KTP" file,
// so that all of them together stay within a fixed amount of memory. Records arrive in blocks as the data file
// holds them (datafile/block_pipe.h); the key files are then written one
// after another in key order, so they and the duplicate report are the same
// bytes build_key_files writes from the finished data file.
//
// BackgroundKeyCollection runs add_records on a worker thread fed by a
// BlockPipe while the conversion goes on. The worker, and the threads on
// which the sorters write their full halves, touch only the sorters and the
// .KTP file (opened before it starts); the far-memory pool, the key files
// and the report stay with the calling thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/pipeline/block_worker.h"
#include "datafile/keys/key_build.h"

namespace tvor {

// What all sort areas of one collection take together, and what the sorted
// runs they hand off may keep in memory (beyond it they go to the ".KTP"
// file). Both together keep the process under 64 MiB.
constexpr uint32_t COLLECTION_SORT_BUDGET = 24u * 1024 * 1024;
constexpr uint32_t COLLECTION_RUN_MEMORY = 20u * 1024 * 1024;

class KeyCollection {
 public:
  KeyCollection() = default;
  ~KeyCollection();  // release()
  KeyCollection(const KeyCollection&) = delete;
  KeyCollection& operator=(const KeyCollection&) = delete;

  // Prepares the KEYs of `keys` (with `parts`, all keys' parts in file order)
  // for records of `record_length` bytes, scrambled with `owner_key` when
  // `encrypted`; creates the temporary file `temp_name` and takes the sort
  // areas, sharing `budget` bytes, and up to `run_memory` bytes of the pool
  // for sorted runs (beyond it they go to the file). 0, or -1 (nothing is
  // left taken).
  int start(const std::vector<KeyDescriptor>& keys, const std::vector<KeyPart>& parts,
            uint32_t record_length, bool encrypted, uint16_t owner_key, std::string temp_name,
            const KeyBuildSettings& settings, uint32_t budget = COLLECTION_SORT_BUDGET,
            uint32_t run_memory = COLLECTION_RUN_MEMORY);
  // Adds the entries of `count` records as the data file holds them (status,
  // link and data; scrambled data is unscrambled in place), the first one
  // numbered `first`. 0, or -1 when a sorted run cannot be written.
  int add_records(uint8_t* records, uint32_t first, uint32_t count);
  // Writes every key file under the names build_key_files uses for the data
  // file `data_file_name`, and closes the report; `flush_first`, when given,
  // is flushed to the disk meanwhile. This thread announces every key in key
  // order (on_key_start, then on_records when it is done) and writes those a
  // helper thread has not taken; the helper takes keys with DUP (which
  // write nothing to the report) from the last one back. Every file is
  // flushed and closed; 0, or -1 when any key (or the flush) failed: the
  // first failure stops both threads at their next key (a key being written
  // at its next page), the helper is waited for, and every key file and the
  // report of this call are deleted.
  int write_key_files(std::string_view data_file_name, DuplicateReport& report,
                      const KeyBuildSettings& settings, FileHandle flush_first = NO_FILE);
  // Frees the sort areas, closes and deletes the temporary file.
  void release();

  uint32_t runs_written() const;
  uint32_t record_length() const { return record_length_; }

 private:
  struct Key {
    unsigned number = 0;  // its place among all keys, INDEX ones included
    KeyDescriptor descriptor;
    std::unique_ptr<KeyShape> shape;
    std::unique_ptr<KeySorter> sorter;
    bool optional = false;
  };
  std::vector<Key> keys_;
  unsigned real_keys_ = 0;
  uint32_t record_length_ = 0;
  bool encrypted_ = false;
  uint16_t owner_key_ = 0;
  std::string temp_name_;
  SpillFile spill_;
  FarAddress run_area_ = NO_ADDRESS;  // the runs' memory, in the pool
  uint32_t run_area_bytes_ = 0;
  uint32_t records_seen_ = 0;  // the last record number added
};

// The collection's add_records on a worker thread, fed by `pipe()`.
class BackgroundKeyCollection {
 public:
  // Blocks are collected into `collection` (started).
  explicit BackgroundKeyCollection(KeyCollection& collection)
      : worker_([&collection](const BlockPipe::Block& block) {
          return collection.add_records(block.records, block.first, block.count);
        }) {}

  // Starts the worker. 0, or -1 when no thread could be had.
  int start() { return worker_.start(); }
  BlockPipe& pipe() { return worker_.pipe(); }
  // Closes the pipe and waits for the worker. 0 when every record was
  // added, -1 when the worker failed (or never started).
  int finish() { return worker_.finish(); }

 private:
  BlockWorker worker_;
};

}  // namespace tvor
