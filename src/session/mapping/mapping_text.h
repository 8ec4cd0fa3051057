// session/mapping: Field mapping given outside the mapping screen: entries on
// the command line (--map NEW=OLD) and in mapping files (--mapping=FILE), their
// text, resolving them against the two layouts, applying them to the mapping,
// and the mapping written back as text (the report, Ctrl-S on the screen).
//
// Mapping entries as text: pure functions, text in, entries out.
//
//   entry    = name blank* "=" blank* [ name ] blank* [ comment ]
//   name     = "#" digit+ | namechar+      namechar: not blank, "=", "#", "[" or "]"
//   comment  = "#" anything
//   section  = "[" blank* label blank* "]" blank* [ comment ]
//
// An entry names an output field (NEW) and the input field that feeds it
// (OLD); "NEW =" makes NEW a new field. "#5" names a field by its number. A
// mapping file holds one entry or section line per line (LF or CR LF); blank
// lines and lines that start with "#" (but are no "#5 = ..." entry) are
// comments. "[LABEL]" starts the section of FILE LABEL; entries before the
// first section apply to every label, and a label's own section wins over them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvor {

// How an entry of the field mapping was chosen.
enum class MappingOrigin : uint8_t {
  by_name,       // the automatic mapping: the input field of the same name, or none
  command_line,  // --map NEW=OLD
  mapping_file,  // a line of the --mapping file
  screen,        // changed on the mapping screen
};

// Which of two entries for the same output field wins: the stronger. Two of
// the same strength name the field twice, which is refused.
enum class MappingStrength : uint8_t {
  unsectioned = 0,  // a mapping file line before any section
  section = 1,      // a line of the label's own section
  command_line = 2,
};

struct MappingEntryText {
  std::string output;  // a field name, or "#" and a field number
  std::string input;   // the same; empty: a new field
  MappingOrigin origin = MappingOrigin::mapping_file;
  MappingStrength strength = MappingStrength::unsectioned;
  uint32_t line = 0;  // the mapping file's line (from 1); 0 for --map
  std::string given;  // --map: the text as given, for messages
};

struct MappingSection {
  std::string label;  // upper case
  uint32_t line = 0;  // the line of "[LABEL]"
  std::vector<MappingEntryText> entries;
};

struct MappingFile {
  std::vector<MappingEntryText> unsectioned;  // lines before the first section
  std::vector<MappingSection> sections;

  // The section of FILE `label` (compared in upper case); null when none.
  const MappingSection* section(std::string_view label) const;
  // The entries that apply to FILE `label`: the lines before the first
  // section, then the label's own section, each with its strength.
  std::vector<MappingEntryText> entries_for(std::string_view label) const;
};

// One entry (a --map value or a file line without its line end). 0, or -1
// with `problem` saying what is wrong ("no \"=\" after TOWN"). `origin`,
// `strength`, `line` and `given` are left to the caller.
int parse_mapping_entry(std::string_view text, MappingEntryText& entry, std::string& problem);

// A whole mapping file. 0, or -1 with the first problem and its line (from 1).
int parse_mapping_file(std::string_view text, MappingFile& file, uint32_t& problem_line,
                       std::string& problem);

// "TOWN = CITY", or "TOWN =" for a new field.
std::string mapping_entry_line(const std::string& output, const std::string& input);

// Whether `name` reads back as one name of an entry (no blank, "=", "#",
// "[", "]" or control character in it, not empty).
bool is_mapping_name(std::string_view name);

// `existing` (a mapping file that parses) with the section of `label`
// replaced by `section_text` (its "[LABEL]" line and entries, each line
// ending in LF) where the old one stood, or added at the end. The other
// sections, the lines before the first section and the comments around them
// are kept as they were.
std::string replace_mapping_section(std::string_view existing, std::string_view label,
                                    std::string_view section_text);

}  // namespace tvor
