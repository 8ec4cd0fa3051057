/*
 * Builds key files from a data file's records. For each KEY, collect_entries reads live records in
 * blocks, unscrambles them when the file is encrypted, and feeds each key value with its record
 * number to a KeySorter. write_key_tree then takes the sorted entries into the tree, reporting and
 * counting equal values of keys without DUP. build_key_files runs this key by key under final or
 * work names, and one report is shared by all keys and closed once at the end. On any failure it
 * deletes the key files it finished and the report.
 */
#include "datafile/keys/key_build.h"

#include <algorithm>
#include <cstring>

#include "datafile/family/family_extensions.h"
#include "datafile/family/family_replacement.h"
#include "datafile/format/file_control.h"
#include "datafile/format/key_file_format.h"
#include "datafile/format/owner_key.h"
#include "datafile/format/record_access.h"
#include "datafile/keys/key_tree_writer.h"
#include "datafile/keys/key_value.h"
#include "datafile/keys/key_walk.h"
#include "platform/coding.h"
#include "runtime/dos/owned_file.h"
#include "runtime/text/text_ops.h"
#include "values/text_utils.h"

namespace tvor {
namespace {

constexpr uint32_t READ_CHUNK = 256 * 1024;

// One more duplicate of a key without DUP, counted as a plan counts them:
// the values held by more than one record, the records holding them, the
// first groups with their first records. A new group (`in_group` false)
// brings its first record `first` with it.
void count_duplicate(KeyDuplicateCount& count, bool in_group, uint32_t first, uint32_t record) {
  // New group: for a group of records 4, 7, 9, the 7 arrives here, giving values 1, records 2 and
  // example {4, 7}.
  if (!in_group) {
    ++count.values;
    count.records += 2;
    if (count.examples.size() < DUPLICATE_EXAMPLE_GROUPS) count.examples.push_back({first, record});
    return;
  }
  // A later member: the 9 raises records to 3 and joins {4, 7, 9}. Once a fourth group starts,
  // values is 4 while examples stays at 3, so that group's members are not added to the third
  // example.
  ++count.records;
  // The group goes on: it is the last example while the examples keep up
  // with the groups.
  if (count.examples.size() == count.values &&
      count.examples.back().size() < DUPLICATE_EXAMPLE_RECORDS)
    count.examples.back().push_back(record);
}

// Reads every live record, adds the entries of its key value to the sort.
int collect_entries(const KeyRecordSource& source, const KeyDescriptor& key, const KeyShape& shape,
                    KeySorter& sorter, const KeyBuildSettings& settings) {
  // Keeps data_length below from wrapping around as an unsigned value.
  if (source.record_length < RECORD_PREFIX_SIZE) return -1;
  const uint32_t length = source.record_length;
  const uint32_t data_length = length - RECORD_PREFIX_SIZE;
  const bool optional = (key.key_flags & KEY_NOT_OPT) == 0;
  // Each read covers as many whole records as fit in 256 KiB.
  RecordBlocks blocks(key_record_span(source), records_per_block(READ_CHUNK, length));
  std::vector<uint8_t> records(static_cast<size_t>(blocks.per_block()) * length);
  // Numbers count deleted records too, so each number is the record's 1-based position in the
  // file.
  uint32_t number = 1;
  while (blocks.more()) {
    // Every record the header counts must be there.
    const int64_t n = blocks.read(records.data());
    // A short read means the file holds fewer records than its header counts, and that fails the
    // key.
    if (n < 0 || blocks.came_short()) return -1;
    for (uint32_t i = 0; i < n; ++i, ++number) {
      uint8_t* record = records.data() + static_cast<size_t>(i) * length;
      if (record_is_deleted(record)) continue;
      uint8_t* data = record + RECORD_PREFIX_SIZE;
      // add_key_entry needs unscrambled data, so the data goes through scramble with the owner key
      // before the key is made.
      if (source.encrypted) scramble(source.owner_key, data, data_length);
      if (add_key_entry(sorter, shape, optional, key.key_length, data, data_length, number) != 0)
        return -1;
    }
    // number - 1 is the count of records read so far, deleted ones included.
    if (settings.on_records) settings.on_records(number - 1, source.record_count);
    if (settings.stop && settings.stop()) return -1;
  }
  return 0;
}

}  // namespace

// Takes the sorted entries into the tree, reporting equal keys of a key
// without DUP.
int write_key_tree(FileHandle handle, const KeyDescriptor& key, std::string_view key_file_name,
                   KeySorter& sorter, DuplicateReport& report, const std::atomic<bool>* stop,
                   KeyDuplicateCount* count, bool direct_writes) {
  KeyTreeWriter writer;
  if (writer.start(handle, key.key_flags, key.part_count, key.key_length, sorter.count(),
                   direct_writes) != 0) {
    return -1;
  }
  const bool unique = (key.key_flags & KEY_DUP) == 0;
  const uint32_t key_length = key.key_length;
  std::vector<uint8_t> previous(key_length);
  // 0 means there is no previous entry yet, since record numbers start at 1.
  uint32_t previous_record = 0;
  bool in_group = false;
  const uint8_t* entry = nullptr;
  // A stop is looked for once a leaf page's worth of entries.
  const uint32_t per_page = key_entries_per_page(key_entry_size(key_length));
  // The countdown reaches zero every per_page entries; with 50 per page, stop is checked at the
  // 50th entry, the 100th and so on.
  uint32_t to_page_end = per_page;
  int got;
  while ((got = sorter.next(entry)) == 1) {
    if (stop != nullptr && --to_page_end == 0) {
      if (stop->load(std::memory_order_relaxed)) return -1;
      to_page_end = per_page;
    }
    // Each sorted entry is the key bytes followed by the big-endian record number.
    const uint32_t record = get_u32_be(entry + key_length);
    if (unique) {
      if (previous_record != 0 && std::memcmp(previous.data(), entry, key_length) == 0) {
        // The group's first record is passed only with its second member. Later members pass 0, so
        // the report adds just their own line.
        if (report_duplicate(report, key_file_name, record, in_group ? 0 : previous_record) != 0) {
          return -1;
        }
        if (count != nullptr) count_duplicate(*count, in_group, previous_record, record);
        in_group = true;
      } else {
        // A different value ends the group, and a later equal pair starts a new one.
        in_group = false;
      }
      std::memcpy(previous.data(), entry, key_length);
      previous_record = record;
    }
    // Every entry goes into the tree, duplicates included; the report only lists them.
    if (writer.add(record, entry) != 0) return -1;
  }
  if (got < 0) return -1;
  if (count != nullptr) count->entries = sorter.count();
  return writer.finish();
}

KeyDuplicateCount* key_count_of(const KeyBuildSettings& settings, size_t index) {
  // Null when counts are not kept or the index lies past the caller's vector.
  if (settings.key_counts == nullptr || index >= settings.key_counts->size()) return nullptr;
  return &(*settings.key_counts)[index];
}

std::string key_file_name(std::string_view data_file_name, unsigned key_number) {
  return family_name(data_file_name, key_file_extension(key_number));
}

namespace {

// Builds one key file under `create_name`; the report names it `key_file_name`.
int build_key_file_as(const KeyRecordSource& source, const KeyDescriptor& key, const KeyPart* parts,
                      std::string_view create_name, std::string_view key_file_name,
                      std::string_view temp_name, DuplicateReport& report,
                      const KeyBuildSettings& settings, KeyBuildStats* stats,
                      KeyDuplicateCount* count = nullptr) {
  ensure_far_pool();
  // Checked before the key file is created, so a refusal leaves no file behind.
  if (far_total_free() < KEY_BUILD_MIN_FREE) return -1;
  OwnedFile handle(create_file(create_name, 0));
  if (!handle.is_open()) return -1;

  const KeyShape shape(key, parts, key_collation(settings));
  KeySorter sorter(key.key_length + KEY_ENTRY_NUMBER_SIZE, std::string(temp_name),
                   {.area_limit = settings.sort_area_limit});
  int result = -1;
  if (sorter.start() == 0 && collect_entries(source, key, shape, sorter, settings) == 0 &&
      sorter.finish() == 0) {
    // Stats are taken once the sort has finished, before the tree is written.
    if (stats) *stats = {sorter.count(), sorter.runs_written()};
    result = write_key_tree(handle.get(), key, key_file_name, sorter, report, nullptr, count,
                            settings.direct_writes);
  }
  // The sorter is released whatever the result, before the key file is closed.
  sorter.release();
  return close_key_file(handle, create_name, result);
}

}  // namespace

KeyCollation key_collation(const KeyBuildSettings& settings) {
  return builder_collation(settings.collation);
}

int close_key_file(OwnedFile& handle, std::string_view create_name, int result) {
  // On disk before anything may rely on it.
  if (result == 0 && flush_file(handle.get()) != 0) result = -1;
  if (handle.close() != 0) result = -1;
  // Deleting on any failure keeps a partial key file from looking complete.
  if (result != 0) delete_file(create_name);
  return result;
}

int open_key_report(DuplicateReport& report, const KeyBuildSettings& settings) {
  // Without work names, the report is created under the key file's name with ".BLD".
  if (settings.family_work_names.empty()) return 0;
  // A report left by a stopped run must not be put in place with this one.
  report.create_as = report_work_name(settings.family_work_names);
  if (file_exists(report.create_as) == 1 && delete_file(report.create_as) != 0) return -1;
  return 0;
}

void discard_key_build(const std::vector<std::string>& finished, const DuplicateReport& report) {
  for (const std::string& name : finished) delete_file(name);
  if (!report.name.empty()) delete_file(report.name);
}

int build_key_file(const KeyRecordSource& source, const KeyDescriptor& key, const KeyPart* parts,
                   std::string_view key_file_name, std::string_view temp_name,
                   DuplicateReport& report, const KeyBuildSettings& settings,
                   KeyBuildStats* stats) {
  return build_key_file_as(source, key, parts, key_file_name, key_file_name, temp_name, report,
                           settings, stats);
}

int build_key_files(const KeyRecordSource& source, std::string_view data_file_name,
                    const std::vector<KeyDescriptor>& keys, const std::vector<KeyPart>& parts,
                    DuplicateReport& report, const KeyBuildSettings& settings) {
  // INDEX declarations get no entry here, but they keep their place in the numbering.
  const std::vector<FileKey> with_files = file_keys(keys, parts);
  const bool only_key = with_files.size() == 1;
  std::string temp_name = sort_file_name(data_file_name);
  const bool work_names = !settings.family_work_names.empty();
  if (open_key_report(report, settings) != 0) {
    close_duplicate_report(report);
    return -1;
  }
  int result = 0;
  std::vector<std::string> finished;  // created names
  for (size_t index = 0; index < with_files.size(); ++index) {
    const FileKey& file_key = with_files[index];
    // A key whose parts run past the part list fails the whole build.
    if (file_key.parts_past_list) {
      result = -1;
      break;
    }
    const unsigned number = file_key.number;
    if (settings.on_key_start) settings.on_key_start(number, only_key);
    const std::string name = key_file_name(data_file_name, number);
    // The file is created under its work name, while the report and the count still use the final
    // name.
    const std::string create_name =
        work_names ? key_work_name(settings.family_work_names, number) : name;
    result = build_key_file_as(source, *file_key.descriptor, file_key.parts, create_name, name,
                               temp_name, report, settings, nullptr,
                               key_count_of(settings, index));
    if (result != 0) break;
    // Only created names are recorded, so discard_key_build deletes just what this build made.
    finished.push_back(create_name);
  }
  // Closed even after a failure, so its file is flushed and closed before discard_key_build
  // deletes it.
  if (close_duplicate_report(report) != 0) result = -1;
  if (result != 0) discard_key_build(finished, report);
  return result;
}

RecordSpan key_record_span(const KeyRecordSource& source) {
  return {source.handle, source.data_offset, source.record_length, source.record_count};
}

KeyRecordSource key_record_source(const FileControl& file, FileHandle handle) {
  KeyRecordSource source;
  source.handle = handle;
  source.data_offset = file.header.data_offset;
  source.record_length = file.header.record_length;
  source.record_count = file.header.record_count;
  source.encrypted = (file.header.file_flags & FILE_ENCRYPT) != 0;
  source.owner_key = file.owner_key;
  return source;
}

int build_key_files(FileControl& file, DuplicateReport& report, const KeyBuildSettings& settings) {
  OwnedFile opened_here;  // the data file when it is not open already
  // Opened here only when the file's own handle is closed, and released before returning.
  if (!file.handle.is_open()) opened_here.reset(open_file(file.name, OPEN_READ));
  const KeyRecordSource source =
      key_record_source(file, file.handle.is_open() ? file.handle.get() : opened_here.get());
  int result = -1;
  // When no handle could be had, the report is still closed here, so every path ends with it
  // closed.
  if (source.handle != NO_FILE) {
    result = build_key_files(source, file.name, key_descriptors(file), key_parts(file), report,
                             settings);
  } else {
    close_duplicate_report(report);
  }
  opened_here.reset();
  // Any failure also closes the data file.
  if (result != 0) close_data_file(file);
  return result;
}

}  // namespace tvor
