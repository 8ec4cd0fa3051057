// datafile/keys: Key files: key values, the walk over the keys, sorting,
// collecting and writing entries, the duplicate scan and report.
//
// Building the key files of a data file from its records.
//
// For each KEY (INDEX declarations get no file but count for the name's
// number) the builder reads every live record, makes its key value, leaves out
// all-null values of OPT keys, sorts the entries by key bytes then record
// number (spilling sorted runs to the ".KTP" file when the sort area is full),
// reports equal keys of keys without DUP (datafile/keys/duplicate_report.h) and
// writes the tree (datafile/keys/key_tree_writer.h).
//
// A build either leaves complete key files or none: on every failure the
// partly written key file and the temporary file are deleted, and a build of
// several keys deletes the key files and the report it finished before.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/format/data_file_format.h"
#include "datafile/format/record_access.h"
#include "datafile/keys/duplicate_report.h"
#include "datafile/keys/duplicate_scan.h"
#include "datafile/keys/key_sort.h"
#include "datafile/keys/key_value.h"
#include "platform/coding.h"
#include "runtime/dos/file_services.h"
#include "runtime/dos/owned_file.h"

namespace tvor {

struct FileControl;

// Key building refuses to start a key with less pool memory free than this.
constexpr uint32_t KEY_BUILD_MIN_FREE = 40000;

// The data file the keys are read from: an open handle and the header values
// that place its records.
struct KeyRecordSource {
  FileHandle handle = NO_FILE;
  uint32_t data_offset = 0;
  uint32_t record_length = 0;
  uint32_t record_count = 0;
  bool encrypted = false;  // FILE_ENCRYPT: record data scrambled with owner_key
  uint16_t owner_key = 0;
};

// The source that reads the records of an open data file through `handle`
// (the file's own handle, or another open on it).
KeyRecordSource key_record_source(const FileControl& file, FileHandle handle);

// Adds the entry of record `number` for one key to its sorter: the key value
// (from the record's unscrambled data) built where the sorter keeps it, then
// the record number. An optional key whose value is null has no entry. 0, or
// -1 when the sorter has no room. Called for every record and key.
inline int add_key_entry(KeySorter& sorter, const KeyShape& shape, bool optional,
                         uint32_t key_length, const uint8_t* data, uint32_t data_length,
                         uint32_t number) {
  if (optional && shape.is_null(data, data_length)) return 0;
  uint8_t* entry = sorter.room();
  if (entry == nullptr) return -1;
  shape.build(data, data_length, entry);
  put_u32_be(entry + key_length, number);
  sorter.add_built();
  return 0;
}

// Where the source's records lie, for reading them in blocks.
RecordSpan key_record_span(const KeyRecordSource& source);

struct KeyBuildSettings {
  // 256-byte collation table; the runtime's OptionsBlock table when null.
  const uint8_t* collation = nullptr;
  uint32_t sort_area_limit = DEFAULT_SORT_AREA_LIMIT;
  // Called as each key starts: its number and whether it is the file's only
  // key (the session shows "Building key file" or "Building key file #n").
  std::function<void(unsigned key_number, bool only_key)> on_key_start;
  // When set, the final name of the data file whose new family the keys
  // belong to: build_key_files writes each key file under its work name
  // (key_work_name) and the report under report_work_name, to be put in
  // place with the rest of the family (datafile/family/family_replacement.h). The
  // report still names the key files by their final names.
  std::string family_work_names;
  // Called while a key's records are read: records read so far and the
  // file's record count (once per read of a block of records); may be empty.
  std::function<void(uint32_t done, uint32_t total)> on_records;
  // Asked before every block of records read and every key written; true
  // fails the build as a failure would (a break). May be empty.
  std::function<bool()> stop;
  // When set, one count per KEY with a file, in key order (sized by the
  // caller, as DuplicateScan::prepare gives them): each key's build sets its
  // entries and, without DUP, its duplicates as the report lists them.
  std::vector<KeyDuplicateCount>* key_counts = nullptr;
  // Key pages may go to the disk past the host's file cache, written behind
  // on threads of their own (datafile/keys/key_tree_writer.h): worth it with
  // a processor to spare for those threads, slower on one.
  bool direct_writes = true;
};

// What a build found, for tests and the session.
struct KeyBuildStats {
  uint32_t entries = 0;
  uint32_t runs_written = 0;  // 0: sorted in memory
};

// The DOS name of the n-th key's file: the data file name with ".Knn", n in
// two base-36 digits.
std::string key_file_name(std::string_view data_file_name, unsigned key_number);

// Builds one key file. 0, or -1 (less than KEY_BUILD_MIN_FREE pool bytes free,
// no memory for the sort or merge, a key or temporary file that cannot be
// created, a record past the end of the file or unreadable, a page or report
// line that cannot be written); on -1 the key file and the temporary file are
// deleted.
int build_key_file(const KeyRecordSource& source, const KeyDescriptor& key, const KeyPart* parts,
                   std::string_view key_file_name, std::string_view temp_name,
                   DuplicateReport& report, const KeyBuildSettings& settings = {},
                   KeyBuildStats* stats = nullptr);

// Builds the key files of every KEY of the data file `data_file_name` whose
// keys are `keys` (with `parts`, all keys' parts in file order), in order, and
// closes the duplicate report. 0, or -1 as soon as one key fails; then no key
// file and no report of this build is left.
int build_key_files(const KeyRecordSource& source, std::string_view data_file_name,
                    const std::vector<KeyDescriptor>& keys, const std::vector<KeyPart>& parts,
                    DuplicateReport& report, const KeyBuildSettings& settings = {});

// The pieces of a build, shared with the key collection
// (datafile/keys/key_collect.h).
//
// The collation of the settings (the runtime's table when none is given).
KeyCollation key_collation(const KeyBuildSettings& settings);
// Takes the entries of a finished sorter into the tree of the key file open
// at `handle`, reporting equal keys of a key without DUP under the name
// `key_file_name` (and counting them into `count` when given). 0, or -1 (also
// when `stop` is given and found set between two pages: another key of the
// build has failed).
int write_key_tree(FileHandle handle, const KeyDescriptor& key, std::string_view key_file_name,
                   KeySorter& sorter, DuplicateReport& report,
                   const std::atomic<bool>* stop = nullptr, KeyDuplicateCount* count = nullptr,
                   bool direct_writes = true);
// The count of the `index`-th KEY with a file in the settings' key counts,
// null when none are kept.
KeyDuplicateCount* key_count_of(const KeyBuildSettings& settings, size_t index);
// Flushes and closes a key file written with `result` (0 so far, or -1) and
// deletes it when anything failed. The final result.
int close_key_file(OwnedFile& handle, std::string_view create_name, int result);
// Points the report at its work name when the settings ask for work names,
// deleting one left by a stopped run. 0 or -1.
int open_key_report(DuplicateReport& report, const KeyBuildSettings& settings);
// After a build that failed: deletes the key files it finished (by the names
// they were created under) and the report it wrote, so that nothing of it is
// left looking complete.
void discard_key_build(const std::vector<std::string>& finished, const DuplicateReport& report);

// Builds the key files of an open data file (its handle open for reading, or
// closed: the file is then opened by name for the build), unscrambling records
// with its owner key when FILE_ENCRYPT is on, and closes the duplicate report.
// 0, or -1, after which the data file is closed (close_data_file) as well.
int build_key_files(FileControl& file, DuplicateReport& report,
                    const KeyBuildSettings& settings = {});

}  // namespace tvor
