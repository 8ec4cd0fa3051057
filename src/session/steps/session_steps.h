// The real steps of a session: the file selection, the compiler, the data file
// steps, the automatic mapping and the mapping screen, the record conversion
// and the key building, put behind SessionSteps for the driver. Every step
// reaches the session state through the state the driver hands it. The data
// file steps talk to the screen through SessionFileUi (session_file_ui.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datafile/file_steps.h"
#include "datafile/prompts.h"
#include "runtime/memory/record_list.h"
#include "session/entry/command_line.h"
#include "session/plan/progress_line.h"
#include "session/screens/main_form.h"
#include "session/screens/mapping_screen.h"
#include "session/mapping/mapping_entries.h"
#include "session/screens/session_file_ui.h"
#include "session/steps/final_conversion.h"
#include "session/steps/session_driver.h"

namespace tvor {

class RunSteps : public SessionSteps {
 public:
  RunSteps();
  ~RunSteps() override;
  RunSteps(const RunSteps&) = delete;
  RunSteps& operator=(const RunSteps&) = delete;

  // Takes the start values over into `state` and the files: names, owner ID
  // and the mode flags.
  void take_start_values(SessionState& state, StartValues& start);

  FileSteps& files() { return files_; }
  const FixedList& mapping() const { return mapping_; }
  // How each entry of mapping() was chosen, in the same order.
  const std::vector<MappingChoice>& mapping_choices() const { return mapping_choices_; }
  // The --map and --mapping entries of the run; null or empty: none. Kept
  // by the caller for the life of the steps.
  void set_mapping_request(const MappingRequest* request) { mapping_request_ = request; }
  const MappingRequest* mapping_request() const { return mapping_request_; }
  // The FILE label the mapping step ran for (the final stage clears the
  // session's own), upper case.
  const std::string& mapping_label() const { return mapping_label_; }

  // A plan: the input is only looked at and the compile writes no error file
  // and opens no window (its messages go to standard error).
  void set_look_only();
  // One file of a program run (--all): the compile writes its messages to
  // standard error only (no window, no error file), a locked file is refused
  // rather than unlocked, the final stage stops also when `stop` says so, and
  // its sort areas keep within `sort_budget` bytes (0: the usual ones).
  void set_program_file(std::function<bool()> stop, uint32_t sort_budget);
  // --progress: converting records and building keys report to `progress`.
  void set_progress(ProgressLine* progress) { progress_ = progress; }
  ProgressLine* progress() const { return progress_; }

  // SessionSteps
  void build_form(SessionState& state) override;
  int run_form(SessionState& state, int cursor_field) override;
  int check_source(SessionState& state) override;
  int compile_and_build(SessionState& state) override;
  int label_pick_list(SessionState& state) override;
  int check_input_file(SessionState& state) override;
  int accept_output_file(SessionState& state) override;
  bool layout_has_memo() const override;
  int prepare_mapping(SessionState& state) override;
  int automatic_mapping(SessionState& state) override;
  int mapping_screen(SessionState& state) override;
  int create_output_files(SessionState& state, bool create_mode) override;
  int convert_records(SessionState& state) override;
  int put_new_files_in_place(SessionState& state) override;
  int build_key_files(SessionState& state) override;
  void duplicate_notice(SessionState& state) override;
  void batch_warnings(SessionState& state) override;
  void clean_up(SessionState& state) override;
  void release_layout(SessionState& state) override;
  void wait_for_key() override;
  void show_fields(SessionState& state, int first, int last) override;
  std::string why(SessionState& state, std::string_view text) override;

  // The data file steps' screen for a step whose messages are about the
  // file named `about` (null: none).
  SessionFileUi file_ui(SessionState& state, const std::string* about = nullptr) const;

 protected:
  // A run with a report: the conversion counts what it does into `counter`
  // and the key build its keys into `key_counts` (null, null: nothing).
  void count_into(ConversionCounter* counter, std::vector<KeyDuplicateCount>* key_counts) {
    counter_ = counter;
    key_counts_ = key_counts;
  }
  // The host's reason for the last failed file operation of this step, with
  // what the final stage's new files need when the disk was full; "" when
  // none failed.
  std::string host_failure_reason() const;

 private:
  int build_keys_of(FileControl& file, SessionState& state);
  KeyBuildSettings key_build_settings(SessionState& state) const;
  int take_output_owner_id(SessionState& state, const std::string& declared_id);
  void compare_and_show_verdict(SessionState& state);
  // Ctrl-S on the mapping screen: the mapping as shown, to a mapping file
  // named in a prompt.
  // True when the message line says what happened (false: the prompt was left).
  bool save_mapping(SessionState& state);
  // F3 on the mapping screen: the plan of converting with the mapping as it
  // stands, the message line showing how far the reading has come; Esc stops
  // the reading and no window opens. True when a message was left on the line.
  bool show_plan(SessionState& state);
  MainFormValues form_values(SessionState& state);

  FileSteps files_;
  FixedList mapping_{};
  FixedList input_field_list_{};
  std::vector<MappingChoice> mapping_choices_;
  const MappingRequest* mapping_request_ = nullptr;
  std::string mapping_label_;
  // The conversion and its second thread; keeps the key entries collected
  // during the conversion for build_key_files.
  FinalConversion conversion_;
  FixedList label_list_{};  // the FILE labels of the last compile that missed its label
  MappingView mapping_view_;
  bool look_only_ = false;
  bool program_file_ = false;
  std::function<bool()> program_stop_;
  uint32_t sort_budget_ = 0;
  ProgressLine* progress_ = nullptr;
  ConversionCounter* counter_ = nullptr;
  std::vector<KeyDuplicateCount>* key_counts_ = nullptr;
  // Bytes the final stage's new files need, worked out as it begins (0 outside it).
  uint64_t space_needed_ = 0;
  // Why the last compile's source errors are: the source, and where and why
  // it gave up on it.
  std::string source_errors_why_;
};

}  // namespace tvor
