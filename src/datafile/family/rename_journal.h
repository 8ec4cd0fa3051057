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
// Nothing follows. A journal whose size, signature, version, count or check
// does not fit was cut short by a stop while it was written: no rename had
// been done yet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvor {

constexpr uint32_t RENAME_JOURNAL_HEADER_SIZE = 8;
constexpr uint32_t RENAME_JOURNAL_NAME_SIZE = 13;
constexpr uint32_t RENAME_JOURNAL_ENTRY_SIZE = 2 * RENAME_JOURNAL_NAME_SIZE;
constexpr uint32_t RENAME_JOURNAL_CHECK_SIZE = 4;
constexpr uint16_t RENAME_JOURNAL_VERSION = 1;
// A data file, its memo file, 255 key files and the report.
constexpr uint16_t RENAME_JOURNAL_MAX = 258;

struct FamilyRename {
  std::string work_name;  // file names only: the family shares one folder
  std::string final_name;
};

// The journal's bytes; empty when a name is empty or longer than 12
// characters, or there are no renames or too many.
std::vector<uint8_t> encode_rename_journal(const std::vector<FamilyRename>& renames);

// The renames of a journal; false when the bytes are not a whole journal.
bool decode_rename_journal(const std::vector<uint8_t>& bytes, std::vector<FamilyRename>& renames);

}  // namespace tvor
