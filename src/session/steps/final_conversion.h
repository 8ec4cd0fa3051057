// The final stage's conversion as the session sets it up. The records are
// converted on this thread while a second one takes the converted blocks:
// it collects the output file's key entries when the file has keys (the key
// files are then written from them, without reading the new data file
// again), or it writes the blocks when the file has none and a second core
// is there. Without a second thread the conversion runs alone and the key
// files are built from the new data file.
#pragma once

#include <memory>

#include "datafile/convert/record_convert.h"
#include "datafile/format/file_control.h"
#include "datafile/keys/duplicate_report.h"
#include "datafile/keys/key_build.h"
#include "datafile/keys/key_collect.h"
#include "runtime/memory/record_list.h"

namespace tvor {

class FinalConversion {
 public:
  // Converts the records of `input` into `output` following `mapping`.
  // `run` brings the layout flags, the progress, the stop test and the memo
  // handle; the second thread's pipe is set here, and the memo counts come
  // back in it. `keys`: the settings the key collection sorts with.
  // STEP_DONE or STEP_FAILED; a collection that failed on its own leaves the
  // conversion done and fails build_key_files.
  int convert(FileControl& input, FileControl& output, const FixedList& mapping,
              RecordConversion& run, const KeyBuildSettings& keys);

  // The output file's key files: from the entries collected during convert,
  // or else from the new data file. STEP_DONE or STEP_FAILED; `report`
  // holds the duplicates.
  int build_key_files(FileControl& output, const KeyBuildSettings& settings,
                      DuplicateReport& report);

  // Lets the collected entries go (their sort file with them).
  void discard();

  // The bytes the collection's sort areas share (0: COLLECTION_SORT_BUDGET).
  void set_sort_budget(uint32_t bytes) { sort_budget_ = bytes; }

 private:
  uint32_t sort_budget_ = 0;
  std::unique_ptr<KeyCollection> collected_keys_;
  bool key_collection_failed_ = false;
};

// The key files of `file` built from its records. STEP_DONE or STEP_FAILED.
int build_keys_from_file(FileControl& file, const KeyBuildSettings& settings,
                         DuplicateReport& report);

}  // namespace tvor
