// The program journal: the commit point of a set of data file families put
// in place as one (datafile/family/family_set.h). Each family of the set has
// its own rename journal naming this file and its set id; the program
// journal is written and flushed only once every family's work files and
// journal are on disk, and before the first rename. While it is there and
// whole, every member rolls forward; while it is missing, none of them was
// committed and none has renamed anything.
//
// Layout (little-endian):
//   offset   size  field
//   0        4     signature "TVPJ"
//   4        2     version, 1
//   6        2     n, the number of member families (1 to PROGRAM_JOURNAL_MAX)
//   8        16    set id: the members' journals carry the same bytes
//   24       ...   n members, each:
//                    +0  2  length L of the host path (1 to RENAME_JOURNAL_PATH_MAX)
//                    +2  L  the host path of the member's data file (no zero byte)
//   ...      4     check: FNV-1a (32-bit) of every byte before it
// Nothing follows. A journal that does not fit was cut short while it was
// written: the set was never committed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/family/rename_journal.h"

namespace tvor {

constexpr uint32_t PROGRAM_JOURNAL_HEADER_SIZE = 24;
constexpr uint16_t PROGRAM_JOURNAL_VERSION = 1;
constexpr uint16_t PROGRAM_JOURNAL_MAX = 4096;

struct ProgramJournal {
  SetId set_id{};
  std::vector<std::string> members;  // host paths of the members' data files
};

// The journal's bytes; empty when there are no members or too many, or a
// path is empty, too long or holds a zero byte.
std::vector<uint8_t> encode_program_journal(const ProgramJournal& journal);

// False when the bytes are not a whole journal.
bool decode_program_journal(const std::vector<uint8_t>& bytes, ProgramJournal& journal);

}  // namespace tvor
