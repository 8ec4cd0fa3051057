// Builds the key files of a written data file the way a conversion does:
// the records go in blocks through a BlockPipe to the key collection's worker
// thread, then the key files are written from the collection.
#pragma once

#include <algorithm>
#include <vector>

#include "datafile/format/file_control.h"
#include "datafile/keys/key_collect.h"
#include "runtime/text/text_ops.h"

namespace tvor::keytest {

// `per_block` records a block (odd sizes cross the pipe's block edges
// unevenly); `budget` the collection's sort budget (small: many runs);
// `run_memory` what the sorted runs may keep in memory (beyond it they go to
// the sort file). 0, or -1 when any part failed.
inline int collect_key_files(FileControl& file, const KeyBuildSettings& settings,
                             DuplicateReport& report, uint32_t budget, uint32_t per_block = 7,
                             uint32_t* runs = nullptr,
                             uint32_t run_memory = COLLECTION_RUN_MEMORY) {
  std::string temp = file.name;
  rtrim(temp);
  force_ext(temp, "KTP");
  rtrim(temp);
  const DataFileHeader& h = file.header;
  KeyCollection keys;
  if (keys.start(key_descriptors(file), key_parts(file), h.record_length,
                 (h.file_flags & FILE_ENCRYPT) != 0, file.owner_key, temp, settings, budget,
                 run_memory) != 0)
    return -1;
  BackgroundKeyCollection worker(keys);
  if (worker.start() != 0) return -1;
  bool fed = true;
  for (uint32_t first = 1; first <= h.record_count && fed; first += per_block) {
    const uint32_t count = std::min(per_block, h.record_count - first + 1);
    const uint32_t bytes = count * h.record_length;
    uint8_t* block = worker.pipe().acquire(bytes);
    if (!block) break;  // the worker failed: finish() says so
    fed = read_at(file.handle.get(), block, bytes,
                  h.data_offset + static_cast<int64_t>(first - 1) * h.record_length) ==
          static_cast<int32_t>(bytes);
    if (fed) worker.pipe().publish({block, first, count});
  }
  if (worker.finish() != 0 || !fed) return -1;
  if (runs) *runs = keys.runs_written();
  std::string name = file.name;
  rtrim(name);
  return keys.write_key_files(name, report, settings);
}

}  // namespace tvor::keytest
