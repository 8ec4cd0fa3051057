#include "datafile/family_replacement.h"

#include <algorithm>

#include "datafile/data_file_format.h"
#include "runtime/file_services.h"
#include "runtime/owned_file.h"

namespace tvor {
namespace {

std::string trimmed(std::string_view name) {
  std::string text(name);
  rtrim(text);
  return text;
}

// W, or V when the data file's own extension begins with W.
char work_letter(std::string_view data_name) {
  const std::string name = name_part(trimmed(data_name));
  const size_t dot = name.rfind('.');
  const char first = dot == std::string::npos || dot + 1 >= name.size() ? '\0' : name[dot + 1];
  return first == 'W' || first == 'w' ? 'V' : 'W';
}

std::string with_extension(std::string_view data_name, const std::string& extension) {
  std::string name = trimmed(data_name);
  force_ext(name, extension);
  rtrim(name);
  return name;
}

std::string in_folder_of(std::string_view data_name, const std::string& file_name) {
  return dir_part(trimmed(data_name)) + file_name;
}

// Reads the whole journal; false when there is none or it cannot be read.
bool read_journal(const std::string& name, std::vector<uint8_t>& bytes) {
  OwnedFile file(open_file(name, OPEN_READ));
  if (!file.is_open()) return false;
  const int64_t size = file_size(file.get());
  if (size < 0) return false;
  // Longer than any journal: read no more than shows it is not a whole one.
  bytes.resize(static_cast<size_t>(std::min<int64_t>(size, 65536)));
  return bytes.empty() || read_at(file.get(), bytes.data(), static_cast<uint32_t>(bytes.size()),
                                  0) == static_cast<int32_t>(bytes.size());
}

int write_journal(const std::string& name, const std::vector<uint8_t>& bytes) {
  OwnedFile file(create_file(name, 0));
  if (!file.is_open()) return -1;
  if (write_at(file.get(), bytes.data(), static_cast<uint32_t>(bytes.size()), 0) != 0) return -1;
  if (flush_file(file.get()) != 0) return -1;
  if (file.close() != 0) return -1;
  return flush_folder(name);
}

// One pass over the renames: each work file still there goes over its final
// name. 0 when none failed.
int do_renames(std::string_view data_name, const std::vector<FamilyRename>& renames) {
  int result = 0;
  for (const FamilyRename& r : renames) {
    const std::string work = in_folder_of(data_name, r.work_name);
    if (file_exists(work) != 1) continue;  // put in place before the stop
    if (rename_replace(work, in_folder_of(data_name, r.final_name)) != 0) result = -1;
  }
  return result;
}

// The renames (a failed one tried once more), the folder flushed, the journal
// deleted and the folder flushed again.
int complete(std::string_view data_name, const std::string& journal,
             const std::vector<FamilyRename>& renames) {
  if (do_renames(data_name, renames) != 0 && do_renames(data_name, renames) != 0) return -1;
  // The journal goes only once the renames are on disk. Until then it stays
  // and redoes them after a crash: the family is in place either way.
  if (flush_folder(journal) != 0 && flush_folder(journal) != 0) return FAMILY_IN_PLACE_UNFLUSHED;
  if (delete_file(journal) != 0) return FAMILY_IN_PLACE_UNFLUSHED;
  return flush_folder(journal) != 0 ? FAMILY_IN_PLACE_UNFLUSHED : 0;
}

}  // namespace

std::string key_work_name(std::string_view data_name, unsigned key_number) {
  std::string extension = key_file_extension(key_number);
  extension[0] = work_letter(data_name);
  return with_extension(data_name, extension);
}

std::string report_work_name(std::string_view data_name) {
  return with_extension(data_name, std::string(1, work_letter(data_name)) + "BL");
}

std::string rename_journal_name(std::string_view data_name) {
  return with_extension(data_name, std::string(1, work_letter(data_name)) + "RJ");
}

int put_family_in_place(std::string_view data_name, const std::vector<FamilyRename>& renames) {
  if (renames.empty()) return flush_folder(trimmed(data_name));
  std::vector<FamilyRename> names;
  for (const FamilyRename& r : renames)
    names.push_back({name_part(r.work_name), name_part(r.final_name)});
  const std::vector<uint8_t> bytes = encode_rename_journal(names);
  const std::string journal = rename_journal_name(data_name);
  if (bytes.empty() || write_journal(journal, bytes) != 0) {
    // Nothing was renamed: the old family stands, and no journal may outlive
    // this run to rename its work files later.
    delete_file(journal);
    return -1;
  }
  return complete(data_name, journal, names);
}

int finish_family_replacement(std::string_view data_name) {
  const std::string journal = rename_journal_name(data_name);
  if (file_exists(journal) != 1) return 0;
  std::vector<uint8_t> bytes;
  if (!read_journal(journal, bytes)) return -1;
  std::vector<FamilyRename> renames;
  if (!decode_rename_journal(bytes, renames)) {
    // Cut short while it was written: no rename had been done.
    if (delete_file(journal) != 0) return -1;
    return flush_folder(journal);
  }
  return complete(data_name, journal, renames);
}

bool family_replacement_pending(std::string_view data_name) {
  return file_exists(rename_journal_name(data_name)) == 1;
}

}  // namespace tvor
