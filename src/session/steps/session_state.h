// The session state: one instance for the whole run, owned by the entry and
// handed to the session driver. It holds what the driver's control flow needs:
// the source name and label, the run-mode flags, the input state, the
// layout-comparison flags, the memo counters and the message line. The files
// themselves (input and output FileControl, names, handles) belong to the data
// file steps that the driver calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/convert/layout_flags.h"
#include "datafile/keys/duplicate_report.h"
#include "session/screens/message_line.h"

namespace tvor {

constexpr size_t SOURCE_NAME_MAX = 78;
constexpr size_t LABEL_LENGTH = 16;

struct SessionState {
  std::string source;        // upper case, at most 78 characters
  std::string label;         // blank-padded to 16 once checked
  int label_occurrence = 0;  // 0: the first FILE with the label
  // The last compile ended inside an OMIT block, which may have hidden the FILE.
  bool omit_unclosed = false;

  bool automatic_run = false;
  bool silent_batch = false;
  bool run_through = false;
  // The run started as an automatic run.
  bool started_automatic = false;
  // The interactive form can take over: not silent batch, and standard input
  // is a terminal. Without it a failed automatic run waits for a key (never
  // hanging at the end of input) and ends with exit code 4.
  bool form_available = false;
  bool input_from_command_line = false;
  bool output_from_command_line = false;

  // INPUT_CREATE (create mode) or INPUT_CONVERT (datafile/file_steps.h).
  int input_state = 0;
  bool duplicates_found = false;
  std::vector<DuplicateSection> duplicate_sections;  // of the last key build
  bool memo_needed = false;  // create mode with a memo layout
  // The compile step reported "Insufficient memory": silent batch ends with 1.
  bool no_memory_recorded = false;

  LayoutFlags layout_flags;
  uint32_t memos_seen = 0;
  uint32_t memos_cleared = 0;
  uint32_t memos_cut = 0;      // longer than the new memo size
  uint32_t memos_dropped = 0;  // the new layout has no memos

  // The error text of a step failure that the driver reports (OWNER(variable)
  // without an owner ID).
  std::string failure_text;
  // The output data file's DOS name once step 4 accepted it: what a break
  // message names.
  std::string output_name;
  // The full name the source file step looked for (its default extension
  // added), for the line that says which file was not found.
  std::string source_tried;

  MessageLine messages;
};

}  // namespace tvor
