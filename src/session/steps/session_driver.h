// session/steps: The steps of a session: the driver and its state, the target
// layout, comparing layouts, the automatic mapping, the final conversion.
//
// The session driver: the five steps of a restructuring session (source file,
// label and compile, input file, output file, go) and the final stage that
// creates, converts, renames and indexes the data file, for the automatic run
// and the silent batch. The steps themselves are reached through
// SessionSteps, so the control flow and its exit codes can be driven with
// fake steps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "datafile/file_steps.h"
#include "session/steps/session_state.h"

namespace tvor {

// Exit codes the driver ends with.
constexpr int EXIT_SESSION_DONE = 0;
constexpr int EXIT_SESSION_NO_MEMORY = 1;  // silent batch after the compile's "Insufficient memory"
constexpr int EXIT_SESSION_FAILED = 4;     // a failure before the final stage (or an automatic run)
// Silent batch: a failure in the final stage (create, convert, rename, key
// build). Batch files testing ERRORLEVEL 4 see it as a failure too.
constexpr int EXIT_FINAL_STAGE_FAILED = 5;
constexpr int EXIT_BREAK = 255;  // a break stopped the run (Ctrl-C, SIGTERM, SIGHUP)

// Results of check_label.
constexpr int LABEL_VALID = 0;
constexpr int LABEL_EMPTY = -1;
constexpr int LABEL_INVALID = -2;

// Results of compile_and_build.
constexpr int COMPILE_BUILT = 0;            // the target layout is built
constexpr int COMPILE_LABEL_NOT_FOUND = -1;  // or none given: the labels are kept for the pick list
constexpr int COMPILE_SOURCE_ERRORS = -2;
constexpr int COMPILE_NO_MEMORY = -3;
// The user left the compiler's message window to correct the errors.
constexpr int COMPILE_HAND_OVER = 1;
// The declaration has OWNER(variable) and no owner ID was given while none can
// be asked for: the step fails with state.failure_text.
constexpr int COMPILE_NO_OWNER_ID = -4;

// Results of the label pick list.
constexpr int LABEL_PICK_CHOSEN = 0;  // state.label and state.label_occurrence hold it
constexpr int LABEL_PICK_LEFT = -1;
constexpr int LABEL_PICK_NO_MEMORY = -3;
constexpr int LABEL_PICK_EMPTY = -4;

// Results of automatic_mapping, convert_records and build_key_files.
constexpr int STEP_DONE = 0;
constexpr int STEP_FAILED = -1;
// prepare_mapping and automatic_mapping: the --map or --mapping entries are
// refused (the step has shown why); the cursor goes to the Output File field.
constexpr int MAPPING_REFUSED = -2;

class SessionSteps {
 public:
  virtual ~SessionSteps() = default;

  // Builds the main form for a pass: the four texts, the values shown, the
  // form "VOREN" begun and its five fields defined.
  virtual void build_form(SessionState&) {}
  // The interactive main form: SOURCE_FIELD..GO_FIELD the field left
  // forwards, FORM_COMPLETED Ctrl-Enter in the Input or Output File field,
  // FORM_LEFT the user left, FORM_EMPTY out of memory (runtime/widgets/form.h). A
  // `cursor_field` of SOURCE_FIELD to GO_FIELD puts the cursor on that field
  // first; 0 leaves it where the form has it.
  virtual int run_form(SessionState& state, int cursor_field) = 0;
  // Step 1: the file selection dialog on the source name (default ".TAL").
  // Its SELECT_ codes (runtime/widgets/file_select.h): SELECT_CHOSEN or
  // SELECT_CHOSEN_CTRL accept the source.
  virtual int check_source(SessionState& state) = 0;
  // Step 2: compile and build the target layout: one of the COMPILE_ codes.
  virtual int compile_and_build(SessionState& state) = 0;
  // The label pick list over the labels of the last compile, anchored at the
  // Label field, starting on line state.label_occurrence: LABEL_PICK_CHOSEN,
  // LABEL_PICK_LEFT, LABEL_PICK_NO_MEMORY or LABEL_PICK_EMPTY.
  virtual int label_pick_list(SessionState&) { return LABEL_PICK_EMPTY; }
  // Step 3: open and check the input file (messages shown by the step).
  // INPUT_CONVERT, INPUT_CREATE or INPUT_FAILED (datafile/file_steps.h).
  virtual int check_input_file(SessionState& state) = 0;
  // Step 4: accept the output file (messages shown by the step).
  // OUTPUT_ACCEPTED or OUTPUT_REFUSED (datafile/file_steps.h).
  virtual int accept_output_file(SessionState& state) = 0;
  // The target layout has memos (FILE_MEMO).
  virtual bool layout_has_memo() const = 0;
  // Step 4, both modes, before the mapping: checks what the mapping entries
  // given to the run can be checked against before the layouts are
  // compared (their text, the mapping file's labels against the source's).
  // STEP_DONE or MAPPING_REFUSED.
  virtual int prepare_mapping(SessionState&) { return STEP_DONE; }
  // Automatic field mapping (convert mode), the given mapping entries over
  // it, and the mapping list drawn. STEP_DONE, STEP_FAILED when the pool ran
  // out, or MAPPING_REFUSED.
  virtual int automatic_mapping(SessionState& state) = 0;
  // Step 5: compares the layouts (sets state.layout_flags, shows the verdict)
  // and runs the mapping screen: MAPPING_END_PROGRAM, MAPPING_BACK (to the
  // Output File field) or MAPPING_CONVERT (session/screens/mapping_screen.h). With
  // run-through it answers MAPPING_CONVERT at once.
  virtual int mapping_screen(SessionState& state) = 0;
  // Final stage. create_output_files: CREATE_DONE, CREATE_FAILED, or
  // CREATE_IN_USE, which the pass treats as a refused output file (silent
  // batch: exit 4) with state.failure_text saying so.
  virtual int create_output_files(SessionState& state, bool create_mode) = 0;
  // STEP_DONE or STEP_FAILED.
  virtual int convert_records(SessionState& state) = 0;
  // Convert mode builds the key files before anything is put in place; the
  // whole new family then goes in together. IN_PLACE_DONE, IN_PLACE_ABORTED
  // (the user aborted at the memo-loss prompt: nothing renamed) or
  // IN_PLACE_FAILED (datafile/file_steps.h).
  virtual int put_new_files_in_place(SessionState& state) = 0;
  // STEP_DONE or STEP_FAILED.
  virtual int build_key_files(SessionState& state) = 0;
  // "Created Duplicate Keys" notice (not called in silent batch).
  virtual void duplicate_notice(SessionState& state) = 0;
  // Silent batch, after a run that succeeded: one warning line per kind of
  // loss the run reported (duplicate keys, memos cut, dropped or unreadable).
  virtual void batch_warnings(SessionState&) {}
  // After every pass: closes the files, clears the names except the source.
  virtual void clean_up(SessionState& state) = 0;
  // Step 1 releases the target layout and closes the input file.
  virtual void release_layout(SessionState& state) = 0;
  // Shows fields a to b of the form with the current values (nothing in
  // silent batch).
  virtual void show_fields(SessionState&, int, int) {}
  // Waits for one key after a failed automatic run that cannot hand over to
  // the form; never hangs when standard input is not a terminal.
  virtual void wait_for_key() = 0;
  // The standard-error line for the failure of the step that just ran, shown
  // on the screen as `text`: the text with the file and the host's reason
  // ("Cannot write to data file: cannot write C:\CUST.T00: no space left on
  // device"); empty when the text says all that is known.
  virtual std::string why(SessionState&, std::string_view) { return {}; }
};

// Label check: the label is moved left and its trailing blanks are cut.
// LABEL_EMPTY; LABEL_INVALID; LABEL_VALID, and `label` is stored back
// blank-padded to 16.
// A valid label starts with a letter, goes on with letters, digits or "_",
// may hold one ":" at position 2, 3 or 4 followed by a letter, and the part
// after the ":" (or the whole label) is at most 12 characters.
int check_label(std::string& label);

// Runs the session until the program ends; returns the exit code.
int run_session_driver(SessionState& state, SessionSteps& steps);

}  // namespace tvor
