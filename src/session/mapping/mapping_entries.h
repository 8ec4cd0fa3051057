// The mapping entries of a run put to work: the --map and --mapping entries
// gathered (MappingRequest), resolved against the two layouts, applied over
// the automatic mapping, and the mapping written back in the mapping-file
// syntax. Names are found as the automatic mapping finds them: the full name
// first, then the name as the mapping screen shows it (the file's prefix
// stripped), byte for byte; a name typed in lower case also finds the field
// in upper case. "#5" is field 5.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/format/data_file_format.h"
#include "runtime/memory/record_list.h"
#include "session/mapping/mapping_text.h"

namespace tvor {

// What the command line asked for: the --map entries and the --mapping file.
struct MappingRequest {
  std::vector<MappingEntryText> command_line;  // in order
  std::string file_path;                       // the host path; empty: no file
  MappingFile file;
  // A problem found before any layout is known (a malformed --map value or
  // file line, a file that cannot be read): the run refuses at its mapping step.
  std::string problem_screen;  // short, for the message line
  std::string problem_why;     // the line for standard error

  bool any() const { return !command_line.empty() || !file_path.empty(); }
  bool refused() const { return !problem_why.empty(); }
  // Every entry that applies to FILE `label`, command line last.
  std::vector<MappingEntryText> entries_for(std::string_view label) const;
};

// The largest mapping file read (a program's files and their fields fit many times over).
constexpr uint64_t MAPPING_FILE_MAX_BYTES = 4u << 20;

// Parses the --map values and reads and parses the --mapping file (a host
// path; empty: none). 0, or -1 with request.problem_* set.
int take_mapping_request(const std::vector<std::string>& map_values, const std::string& file_path,
                         MappingRequest& request);

// How one entry of the field mapping was chosen.
struct MappingChoice {
  MappingOrigin origin = MappingOrigin::by_name;
  uint32_t line = 0;  // the mapping file's line
};
// "by name", "--map", "mapping file line 7", "on the screen".
std::string choice_text(const MappingChoice& choice);

// A refusal of the mapping entries: the message line's text and standard error's.
struct MappingRefusal {
  std::string screen;
  std::string why;
};

// One side of the mapping: a file's header and fields.
struct MappingSide {
  const DataFileHeader* header = nullptr;
  const std::vector<FieldDescriptor>* fields = nullptr;
};

// The field (from 1) `name` means on `side`, or 0.
unsigned find_mapping_field(std::string_view name, const MappingSide& side);

// The name of field `number` (from 1) that find_mapping_field takes back to
// it: as the screen shows it, else the full name, else "#5".
std::string mapping_field_token(unsigned number, const MappingSide& side);

// The entry that decides one output field.
struct ResolvedEntry {
  unsigned output = 0;  // from 1
  unsigned input = 0;   // from 1; 0: a new field
  MappingChoice choice;
};

// Resolves `entries` (as MappingRequest::entries_for gives them) for FILE
// `label`: for each output field the strongest entry. 0, or -1 with
// `refusal` for the first entry that names no output field, names no input
// field, or names an output field a second time at the same strength.
// `input_name` names the input file in messages.
int resolve_mapping_entries(const std::vector<MappingEntryText>& entries,
                            const std::string& mapping_file, const MappingSide& output,
                            const MappingSide& input, const std::string& input_name,
                            std::vector<ResolvedEntry>& resolved, MappingRefusal& refusal);

// Applies the resolved entries to `mapping` (as the mapping screen changes
// an entry) and sets `choices` to one per mapping entry: by name, or how
// the entry that decided it was given.
void apply_mapping_entries(FixedList& mapping, const std::vector<ResolvedEntry>& resolved,
                           const MappingSide& output, const MappingSide& input,
                           std::vector<MappingChoice>& choices);

// The mapping as a mapping-file section: "[LABEL]" and one "NEW = OLD" (or
// "NEW =") per output field, each line ending in LF. With `choices`, every
// entry line says how it was chosen in a comment.
std::string mapping_section_text(std::string_view label, const std::vector<uint16_t>& inputs,
                                 const MappingSide& output, const MappingSide& input,
                                 const std::vector<MappingChoice>* choices = nullptr);

// The sections of the request's mapping file whose labels `labels` (the
// source's FILE labels) lack. 0, or -1 with `refusal` for the first.
int check_mapping_sections(const MappingRequest& request, const std::vector<std::string>& labels,
                           const std::string& source, MappingRefusal& refusal);

}  // namespace tvor
