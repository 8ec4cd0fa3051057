#include "datafile/family/family_replacement.h"

#include <algorithm>
#include <map>
#include <set>

#include "datafile/family/family_extensions.h"
#include "datafile/family/family_set.h"
#include "datafile/format/data_file_format.h"
#include "platform/ascii_case.h"
#include "runtime/dos/file_services.h"
#include "runtime/dos/owned_file.h"
#include "runtime/text/text_ops.h"

namespace tvor {
namespace {

constexpr unsigned MAX_KEY_FILES = 255;  // the header's key_count is one byte

// W, or V when the data file's own extension begins with W.
char work_letter(std::string_view data_name) {
  const std::string name = name_part(trimmed(data_name));
  const size_t dot = name.rfind('.');
  const char first = dot == std::string::npos || dot + 1 >= name.size() ? '\0' : name[dot + 1];
  return first == 'W' || first == 'w' ? 'V' : 'W';
}

std::string in_folder_of(std::string_view data_name, const std::string& file_name) {
  return dir_part(trimmed(data_name)) + file_name;
}

// Every rename a replacement of `data_name` can make, as file names in the
// case of `data_name`: data file, memo file, each possible key file, report.
// A work name that is the data file's own name (a data file named NAME.T00
// or NAME.M00) is never a work file: that member has none.
std::vector<FamilyRename> family_renames(std::string_view data_name) {
  std::vector<FamilyRename> all;
  const std::string data = trimmed(data_name);
  const std::string own_name = upper_ascii(name_part(data));
  auto add = [&](const std::string& work, const std::string& final_name) {
    FamilyRename r{name_part(work), name_part(final_name)};
    if (upper_ascii(r.work_name) != own_name) all.push_back(std::move(r));
  };
  add(family_name(data, ".T00"), data);
  add(family_name(data, ".M00"), family_name(data, ".MEM"));
  for (unsigned n = 1; n <= MAX_KEY_FILES; ++n)
    add(key_work_name(data, n), family_name(data, "." + key_file_extension(n)));
  add(report_work_name(data), family_name(data, ".BLD"));
  return all;
}

// The members a family may lose, as file names in the case of `data_name`:
// its memo file, each possible key file and its report.
std::vector<std::string> family_removable(std::string_view data_name) {
  const std::string data = trimmed(data_name);
  std::vector<std::string> all{name_part(family_name(data, ".MEM"))};
  for (unsigned n = 1; n <= MAX_KEY_FILES; ++n)
    all.push_back(name_part(family_name(data, "." + key_file_extension(n))));
  all.push_back(name_part(family_name(data, ".BLD")));
  const std::string own_name = upper_ascii(name_part(data));
  std::erase_if(all, [&](const std::string& n) { return upper_ascii(n) == own_name; });
  return all;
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

// One pass over the removals: 0 when every one is gone.
int do_removals(std::string_view data_name, const std::vector<std::string>& removals) {
  int result = 0;
  for (const std::string& name : removals) {
    const std::string member = in_folder_of(data_name, name);
    if (file_exists(member) == 1 && delete_file(member) != 0) result = -1;
  }
  return result;
}

// The renames and removals, the folder flushed, the journal deleted and the
// folder flushed again.
int complete(std::string_view data_name, const std::string& journal,
             const FamilyPlacement& placement) {
  if (place_family_members(data_name, placement) != 0) return -1;
  return retire_journal(journal);
}

}  // namespace

std::string key_work_name(std::string_view data_name, unsigned key_number) {
  std::string extension = key_file_extension(key_number);
  extension[0] = work_letter(data_name);
  return family_name(data_name, extension);
}

std::string report_work_name(std::string_view data_name) {
  return family_name(data_name, std::string(1, work_letter(data_name)) + "BL");
}

std::string rename_journal_name(std::string_view data_name) {
  return family_name(data_name, std::string(1, work_letter(data_name)) + "RJ");
}

bool read_journal_file(const std::string& name, std::vector<uint8_t>& bytes) {
  OwnedFile file(open_file(name, OPEN_READ));
  if (!file.is_open()) return false;
  const int64_t size = file_size(file.get());
  if (size < 0) return false;
  // Longer than any journal: read no more than shows it is not a whole one.
  bytes.resize(static_cast<size_t>(std::min<int64_t>(size, 65536)));
  return bytes.empty() || read_at(file.get(), bytes.data(), static_cast<uint32_t>(bytes.size()),
                                  0) == static_cast<int32_t>(bytes.size());
}

int write_journal_file(const std::string& name, const std::vector<uint8_t>& bytes,
                       bool flush_its_folder) {
  OwnedFile file(create_file(name, 0));
  if (!file.is_open()) return -1;
  if (write_at(file.get(), bytes.data(), static_cast<uint32_t>(bytes.size()), 0) != 0) return -1;
  if (flush_file(file.get()) != 0) return -1;
  if (file.close() != 0) return -1;
  return flush_its_folder ? flush_folder(name) : 0;
}

int place_family_members(std::string_view data_name, const FamilyPlacement& placement) {
  if (do_renames(data_name, placement.renames) != 0 &&
      do_renames(data_name, placement.renames) != 0)
    return -1;
  if (do_removals(data_name, placement.removals) != 0 &&
      do_removals(data_name, placement.removals) != 0)
    return -1;
  return 0;
}

int retire_journal(const std::string& journal) {
  // The journal goes only once the renames are on disk. Until then it stays
  // and redoes them after a crash: the family is in place either way.
  if (flush_folder(journal) != 0 && flush_folder(journal) != 0) return FAMILY_IN_PLACE_UNFLUSHED;
  if (delete_file(journal) != 0) return FAMILY_IN_PLACE_UNFLUSHED;
  return flush_folder(journal) != 0 ? FAMILY_IN_PLACE_UNFLUSHED : 0;
}

int put_family_in_place(std::string_view data_name, const std::vector<FamilyRename>& renames) {
  if (renames.empty()) return flush_folder(trimmed(data_name));
  FamilyPlacement names;
  for (const FamilyRename& r : renames)
    names.renames.push_back({name_part(r.work_name), name_part(r.final_name)});
  const std::vector<uint8_t> bytes = encode_rename_journal(names.renames);
  const std::string journal = rename_journal_name(data_name);
  if (bytes.empty() || write_journal_file(journal, bytes) != 0) {
    // Nothing was renamed: the old family stands, and no journal may outlive
    // this run to rename its work files later.
    delete_file(journal);
    return -1;
  }
  return complete(data_name, journal, names);
}

bool journal_fits_family(std::string_view data_name, const std::vector<FamilyRename>& renames,
                         std::vector<FamilyRename>& in_place) {
  in_place.clear();
  const std::vector<FamilyRename> family = family_renames(data_name);
  std::map<std::string, size_t> by_work;
  for (size_t i = 0; i < family.size(); ++i) by_work[upper_ascii(family[i].work_name)] = i;
  std::set<std::string> finals;
  for (const FamilyRename& r : renames) {
    const auto found = by_work.find(upper_ascii(r.work_name));
    // Not one of the family's work names, or going elsewhere than its own
    // final name.
    if (found == by_work.end() ||
        upper_ascii(family[found->second].final_name) != upper_ascii(r.final_name)) {
      in_place.clear();
      return false;
    }
    // A final name twice: a rename named twice, or two members with one
    // final name (a data file named NAME.MEM), one of which would be lost.
    if (!finals.insert(upper_ascii(r.final_name)).second) {
      in_place.clear();
      return false;
    }
    in_place.push_back(family[found->second]);
  }
  return true;
}

bool journal_fits_family(std::string_view data_name, const RenameJournal& journal,
                         FamilyPlacement& in_place) {
  in_place = FamilyPlacement{};
  if (!journal_fits_family(data_name, journal.renames, in_place.renames)) return false;
  std::map<std::string, std::string> removable;
  for (std::string& name : family_removable(data_name)) removable[upper_ascii(name)] = name;
  std::set<std::string> taken;
  for (const FamilyRename& r : in_place.renames) taken.insert(upper_ascii(r.final_name));
  for (const std::string& name : journal.removals) {
    const auto found = removable.find(upper_ascii(name));
    // Not a member the family may lose, one that a rename puts in place, or
    // named twice.
    if (found == removable.end() || !taken.insert(found->first).second) {
      in_place = FamilyPlacement{};
      return false;
    }
    in_place.removals.push_back(found->second);
  }
  return true;
}

int finish_family_replacement(std::string_view data_name) {
  const std::string journal_name = rename_journal_name(data_name);
  if (file_exists(journal_name) != 1) {
    clear_stale_program_journal(data_name);
    return FAMILY_REPLACEMENT_DONE;
  }
  std::vector<uint8_t> bytes;
  if (!read_journal_file(journal_name, bytes)) return FAMILY_REPLACEMENT_FAILED;
  RenameJournal journal;
  if (!decode_family_journal(bytes, journal)) {
    // Cut short while it was written: no rename had been done.
    if (delete_file(journal_name) != 0 || flush_folder(journal_name) != 0)
      return FAMILY_REPLACEMENT_FAILED;
    return FAMILY_REPLACEMENT_DONE;
  }
  FamilyPlacement in_place;
  if (!journal_fits_family(data_name, journal, in_place)) return FAMILY_JOURNAL_DAMAGED;
  if (journal.in_set()) return finish_set_member(data_name, journal, in_place);
  return complete(data_name, journal_name, in_place) == 0 ? FAMILY_REPLACEMENT_DONE
                                                          : FAMILY_REPLACEMENT_FAILED;
}

bool family_replacement_pending(std::string_view data_name) {
  return file_exists(rename_journal_name(data_name)) == 1;
}

JournalState inspect_family_replacement(std::string_view data_name) {
  const std::string journal_name = rename_journal_name(data_name);
  if (file_exists(journal_name) != 1) return JournalState::none;
  std::vector<uint8_t> bytes;
  if (!read_journal_file(journal_name, bytes)) return JournalState::unreadable;
  RenameJournal journal;
  if (!decode_family_journal(bytes, journal)) return JournalState::cut_short;
  FamilyPlacement in_place;
  if (!journal_fits_family(data_name, journal, in_place)) return JournalState::damaged;
  if (!journal.in_set()) return JournalState::waiting;
  switch (set_commit_state(data_name, journal)) {
    case SetCommit::committed:
      return JournalState::waiting;
    case SetCommit::not_committed:
      return JournalState::uncommitted;
    case SetCommit::unreadable:
      break;
  }
  return JournalState::unreadable;
}

}  // namespace tvor
