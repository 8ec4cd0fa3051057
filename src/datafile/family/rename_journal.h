// The rename journal: the renames that put a new data file family in place
// (data file, memo file, key files, duplicate report), written and flushed
// beside the data file before the first of them. A stop between the renames
// leaves the journal, and the next opening or conversion of the file does
// the rest of them (datafile/family/family_replacement.h).
//
// Layout (little-endian):
//   offset        size  field
//   0             4     signature "TVRJ"
//   4             2     version, 1
//   6             2     n, the number of renames (1 to RENAME_JOURNAL_MAX)
//   8             26*n  renames in the order they are done:
//                         +0  13  work name: file name without folder, zero-padded
//                         +13 13  final name: likewise
//   8 + 26*n      4     check: FNV-1a (32-bit) of every byte before it
// Nothing follows.
//
// Version 2 adds the members to delete after the renames and, for a family
// put in place as one of a set, the program journal whose presence commits
// the whole set (datafile/family/family_set.h):
//   offset        size  field
//   0             4     signature "TVRJ"
//   4             2     version, 2
//   6             2     n, the number of renames (0 to RENAME_JOURNAL_MAX)
//   8             2     m, the number of removals (0 to RENAME_JOURNAL_MAX)
//   10            2     p, the length of the program journal's host path
//                       (0: the family is put in place alone)
//   12            16    set id, the program journal's own (zeros when p = 0)
//   28            26*n  renames, as in version 1
//   28 + 26*n     13*m  final names to delete after the renames
//   ...           p     the program journal's host path (no zero byte)
//   ...           4     check: FNV-1a (32-bit) of every byte before it
// n + m is at least 1.
//
// A journal whose size, signature, version, counts or check do not fit was
// cut short by a stop while it was written: no rename had been done yet.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tvor {

constexpr uint32_t RENAME_JOURNAL_HEADER_SIZE = 8;
constexpr uint32_t RENAME_JOURNAL_NAME_SIZE = 13;
constexpr uint32_t RENAME_JOURNAL_ENTRY_SIZE = 2 * RENAME_JOURNAL_NAME_SIZE;
constexpr uint32_t RENAME_JOURNAL_CHECK_SIZE = 4;
constexpr uint16_t RENAME_JOURNAL_VERSION = 1;
constexpr uint16_t RENAME_JOURNAL_SET_VERSION = 2;
constexpr uint32_t RENAME_JOURNAL_SET_HEADER_SIZE = 28;
constexpr uint32_t SET_ID_SIZE = 16;
// Longer host paths are refused when the journal is made.
constexpr uint16_t RENAME_JOURNAL_PATH_MAX = 4096;
// A data file, its memo file, 255 key files and the report.
constexpr uint16_t RENAME_JOURNAL_MAX = 258;

struct FamilyRename {
  std::string work_name;  // file names only: the family shares one folder
  std::string final_name;
};

using SetId = std::array<uint8_t, SET_ID_SIZE>;

// The check the journals end with: FNV-1a (32-bit) of `size` bytes.
uint32_t journal_check(const uint8_t* bytes, size_t size);

// A journal of either version, as read.
struct RenameJournal {
  std::vector<FamilyRename> renames;
  std::vector<std::string> removals;  // final names to delete after the renames
  std::string program_journal;        // host path; empty: the family alone
  SetId set_id{};
  bool in_set() const { return !program_journal.empty(); }
};

// The journal's bytes (version 1); empty when a name is empty or longer than
// 12 characters, or there are no renames or too many.
std::vector<uint8_t> encode_rename_journal(const std::vector<FamilyRename>& renames);

// Version 1 when the journal has neither removals nor a program journal,
// else version 2; empty when a name or the path does not fit, or there is
// nothing to do or too much.
std::vector<uint8_t> encode_family_journal(const RenameJournal& journal);

// The renames of a journal; false when the bytes are not a whole journal.
bool decode_rename_journal(const std::vector<uint8_t>& bytes, std::vector<FamilyRename>& renames);

// A whole journal of either version; false when the bytes are not one.
bool decode_family_journal(const std::vector<uint8_t>& bytes, RenameJournal& journal);

}  // namespace tvor
