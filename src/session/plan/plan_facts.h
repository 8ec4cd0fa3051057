// What a plan shows, and what the report of a real run shows: the files, the
// layout verdict, per field what the conversion does to the values, the
// memos, the duplicates of the keys, the space. Gathered while the files are
// open, printed afterwards (plan_print.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/convert/layout_flags.h"
#include "datafile/file_steps.h"
#include "datafile/keys/duplicate_scan.h"
#include "datafile/plan/change_count.h"
#include "datafile/plan/plan_pass.h"
#include "session/mapping/mapping_entries.h"

namespace tvor {

struct PlanFieldRow {
  std::string output_name;
  std::string input_name;  // empty for a new field
  std::string conversion;  // "STRING(20) to LONG", or the output type alone for a new field
  bool counted = false;
  bool output_text = false;  // values shown in quotes
  bool input_text = false;
  FieldChangeCount count;
  std::string chosen_by;      // "by name", "--map", "mapping file line 7"; "" in create mode
  uint32_t mapping_line = 0;  // the mapping file's line that chose it; 0 none
};

// An input field whose values no output field takes, and a new output field
// that may be it renamed: the same type and size, or the same type at the
// same place in the record.
struct PlanHint {
  std::string output;  // the names as --map takes them
  std::string input;
  std::string text;    // "TOWN may be CITY renamed: --map TOWN=CITY"
};

struct PlanDroppedRow {
  std::string input_name;
  std::string type;
  bool text = false;
  DroppedFieldCount count;
};

struct PlanKeyRow {
  KeyDuplicateCount count;
  std::string key_file;  // the key file's DOS name
};

struct PlanFacts {
  bool create_mode = false;
  std::string input;  // DOS names, trailing blanks removed
  std::string output;
  std::string input_host;  // the host paths they stand for ("" unknown)
  std::string output_host;
  bool replaces = false;  // the output file exists and is replaced
  // Create mode over an existing file: the records it holds, which the empty
  // file replaces; -1 unknown (scrambled by an owner ID, or no data file).
  int64_t replaced_records = 0;
  uint32_t records = 0;   // records read, deleted ones included
  uint64_t live_records = 0;
  uint64_t deleted_records = 0;
  LayoutFlags flags;
  bool memos_kept_by_link = false;
  std::string layout_verdict;  // the session's own verdict text
  std::vector<PlanFieldRow> fields;
  std::vector<PlanDroppedRow> dropped;
  std::vector<PlanHint> hints;
  std::string label;         // the FILE label
  std::string mapping_file;  // the --mapping file's host path; "" none
  // The mapping as a mapping file: "[LABEL]" and one "NEW = OLD" per output
  // field; empty in create mode.
  std::vector<std::string> mapping_lines;
  bool input_memos = false;   // the input file has memos
  bool output_memos = false;  // the new layout has memos
  MemoCounts memos;
  std::vector<PlanKeyRow> keys;
  // Key files and memo file of the output's family that the new layout does
  // not use: the restructure leaves them where they are.
  std::vector<std::string> left_in_place;
  SpaceNeed space;
  int64_t free_bytes = -1;  // the output folder's free space; -1 unknown

  bool any_change() const;
  // Create mode empties an existing file that held records (or may have).
  bool empties_records() const { return create_mode && replaces && replaced_records != 0; }
  uint64_t duplicate_values() const;
  bool enough_space() const {
    return free_bytes < 0 || space.total() <= static_cast<uint64_t>(free_bytes);
  }
};

// How the mapping came about: how each entry was chosen (one per entry),
// the label and the mapping file in use.
struct PlanMapping {
  const FixedList* mapping = nullptr;  // null in create mode
  std::vector<MappingChoice> choices;
  std::string label;
  std::string mapping_file;
};

// What the plan says when the pass could not read the input to its end.
inline constexpr std::string_view CANNOT_READ_INPUT = "The input file could not be read to its end";

// The plan of converting the session's input (open in convert mode) into the
// target layout in files.output through `mapping` as it stands: one pass over
// the input (plan_pass.h, with `pass` giving the layout flags and the hooks)
// and the facts gathered from it; with `with_space`, the free space of the
// output's folder. The one way to a plan: batch plans, reports and the
// mapping screen all come here. PLAN_DONE, PLAN_READ_FAILED or PLAN_STOPPED;
// `facts` is filled only with PLAN_DONE.
int plan_conversion_facts(const FileSteps& files, const PlanMapping& mapping, const PlanPass& pass,
                          bool with_space, PlanFacts& facts);

// Free bytes of the folder the output file goes to; -1 unknown.
int64_t output_folder_free(const std::string& output_name);

// Fills the facts from the session's files (input open in convert mode, the
// target layout in files.output), the mapping and the counts of the pass.
void gather_plan_facts(const FileSteps& files, const PlanMapping& mapping, const LayoutFlags& flags,
                       bool create_mode, const PlanCounts& counts, PlanFacts& facts);

// "LONG", "STRING(20)", "DECIMAL(9,2)", "PICTURE(@N9.2)", with ",DIM(3,4)" for an array.
std::string field_type_text(const FieldDescriptor& field, const FileControl& file);

}  // namespace tvor
