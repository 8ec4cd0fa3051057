#include "session/steps/session_driver.h"

#include "datafile/messages.h"
#include "platform/signals.h"
#include "runtime/dos/file_services.h"
#include "runtime/startup/exit_handler.h"
#include "runtime/text/text_ops.h"
#include "runtime/widgets/file_select.h"
#include "runtime/widgets/form.h"
#include "session/screens/main_window.h"
#include "session/screens/mapping_screen.h"

namespace tvor {
namespace {

bool is_label_letter(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_label_rest(char c) {
  return is_label_letter(c) || (c >= '0' && c <= '9') || c == '_';
}

enum class Next { loop_top, new_pass, step1, step2, step3, step4, step5, final_stage, end };

class Driver {
 public:
  Driver(SessionState& state, SessionSteps& steps) : s_(state), steps_(steps) {}

  int run() {
    Next next = Next::new_pass;
    while (next != Next::end) {
      switch (next) {
        case Next::new_pass:
          next = start_pass();
          break;
        case Next::loop_top:
          next = loop_top();
          break;
        case Next::step1:
          next = step1();
          break;
        case Next::step2:
          next = step2();
          break;
        case Next::step3:
          next = step3();
          break;
        case Next::step4:
          next = step4();
          break;
        case Next::step5:
          next = step5();
          break;
        case Next::final_stage:
          next = final_stage();
          break;
        case Next::end:
          break;
      }
    }
    return exit_code_;
  }

 private:
  Next end_with(int code) {
    exit_code_ = code;
    return Next::end;
  }

  // A step begins: the reasons of earlier failures are no longer its own.
  void begin_step() { forget_file_failure(); }

  // The error of a failed step, with what the steps know of why for
  // standard error.
  void fail_with(std::string_view text) { s_.messages.error(text, steps_.why(s_, text)); }

  // A failed step: the cursor goes to the field to correct and the automatic
  // run ends. Run-through ends too: once the user is back at the form, the
  // next step must not fall through to converting without the mapping screen.
  Next fail_to(int field) {
    cursor_ = field;
    s_.automatic_run = false;
    if (!s_.silent_batch) s_.run_through = false;
    return Next::loop_top;
  }

  Next start_pass() {
    set_break_message("tvor: interrupted\n");  // nothing of this pass is written yet
    s_.messages.clear();
    if (!s_.silent_batch) clear_lower_area();
    s_.duplicates_found = false;
    build_form();
    return Next::loop_top;
  }

  void build_form() {
    s_.layout_flags = LayoutFlags{};
    steps_.build_form(s_);
  }

  Next loop_top() {
    if (s_.automatic_run) return Next::step1;
    if (s_.silent_batch)
      return end_with(s_.no_memory_recorded ? EXIT_SESSION_NO_MEMORY : EXIT_SESSION_FAILED);
    if (s_.started_automatic && !s_.form_available) {
      // Nobody at a terminal to take over the form: the message stays up
      // until a key and the run fails.
      steps_.wait_for_key();
      return end_with(EXIT_SESSION_FAILED);
    }
    int code = steps_.run_form(s_, cursor_);
    cursor_ = 0;
    s_.messages.clear();
    switch (code) {
      case FORM_EMPTY:
        s_.messages.error(MSG_INSUFFICIENT_MEMORY);
        s_.no_memory_recorded = true;
        cursor_ = SOURCE_FIELD;
        return Next::loop_top;
      case SOURCE_FIELD:
        return Next::step1;
      case LABEL_FIELD:
        return Next::step2;
      case INPUT_FIELD:
        return Next::step3;
      case OUTPUT_FIELD:
        return Next::step4;
      case GO_FIELD:
        return Next::step5;
      case FORM_COMPLETED:
        s_.run_through = true;
        return Next::step3;
      case FORM_LEFT:
        return end_with(EXIT_SESSION_DONE);
      default:
        return Next::loop_top;
    }
  }

  Next step1() {
    begin_step();
    steps_.release_layout(s_);
    s_.messages.clear();
    s_.source_tried.clear();
    int result = steps_.check_source(s_);
    bool accepted = result == SELECT_CHOSEN || result == SELECT_CHOSEN_CTRL;
    if (!accepted) {
      // The screen's texts name no file: standard error's line does.
      const std::string& tried = s_.source_tried;
      switch (result) {
        case SELECT_NO_MEMORY:
          s_.messages.error(MSG_INSUFFICIENT_MEMORY);
          break;
        case SELECT_NOT_FOUND:
          s_.messages.error(MSG_INPUT_NOT_FOUND,
                            tried.empty() ? "" : "Source file " + tried + " not found");
          break;
        case SELECT_INVALID:
          s_.messages.error(MSG_INVALID_FILENAME,
                            tried.empty() ? "" : std::string(MSG_INVALID_FILENAME) + ": " + tried);
          break;
        case SELECT_BAD_DIRECTORY:
          s_.messages.error(MSG_INVALID_DIRECTORY,
                            tried.empty() ? "" : std::string(MSG_INVALID_DIRECTORY) + ": " + tried);
          break;
        case SELECT_EMPTY_LIST:
          s_.messages.error(MSG_NOTHING_TO_DISPLAY);
          break;
        default:
          break;
      }
      return fail_to(SOURCE_FIELD);
    }
    steps_.show_fields(s_, SOURCE_FIELD, SOURCE_FIELD);
    return s_.automatic_run ? Next::step2 : Next::loop_top;
  }

  Next step2() {
    s_.label_occurrence = 0;
    if (check_label(s_.label) == LABEL_INVALID) {
      s_.messages.error(session_text::INVALID_LABEL);
      // An automatic run that went on would meet the same label again and
      // again: it ends here.
      return fail_to(LABEL_FIELD);
    }
    for (;;) {
      begin_step();
      s_.messages.status(session_text::READING_SOURCE);
      int result = steps_.compile_and_build(s_);
      s_.messages.clear();
      switch (result) {
        case COMPILE_BUILT:
          steps_.show_fields(s_, SOURCE_FIELD, OUTPUT_FIELD);
          s_.messages.clear();
          if (!s_.automatic_run) {
            cursor_ = INPUT_FIELD;
            return Next::loop_top;
          }
          s_.run_through = true;
          return Next::step3;
        case COMPILE_HAND_OVER:
          return end_with(EXIT_SESSION_DONE);
        case COMPILE_LABEL_NOT_FOUND:
          if (s_.silent_batch) {
            // Also a FILE that an unclosed OMIT swallowed: the exit code
            // alone would not say why.
            s_.messages.error(label_not_found_text());
            return end_with(EXIT_SESSION_FAILED);
          }
          if (!s_.form_available) {
            // No one to choose from the label pick list: the run ends here.
            s_.messages.error(session_text::NO_FILE_LABEL, label_not_found_text());
            s_.label.clear();
            return fail_to(SOURCE_FIELD);
          }
          if (pick_label()) continue;
          return Next::loop_top;
        case COMPILE_SOURCE_ERRORS:
          fail_with(session_text::SOURCE_ERRORS);
          return fail_to(SOURCE_FIELD);
        case COMPILE_NO_MEMORY:
          s_.messages.error(MSG_INSUFFICIENT_MEMORY);
          s_.no_memory_recorded = true;
          return fail_to(LABEL_FIELD);
        case COMPILE_NO_OWNER_ID:
          s_.messages.error(s_.failure_text);
          return fail_to(SOURCE_FIELD);
        default:
          return fail_to(SOURCE_FIELD);
      }
    }
  }

  // "File label NOSUCH not found in C:\CUST.TAL", with a word on an OMIT
  // block that ran to the end of the source and may have hidden it.
  std::string label_not_found_text() const {
    std::string label = s_.label;
    std::string source = s_.source;
    rtrim(label);
    rtrim(source);
    return std::string(session_text::LABEL_NOT_FOUND) + label +
           std::string(session_text::LABEL_NOT_FOUND_IN) + source +
           (s_.omit_unclosed ? std::string(session_text::OMIT_UNCLOSED) : "");
  }

  // The label was not found (or none given): the label pick list. True when
  // a label was chosen and the source is to be compiled again. Whatever else
  // happens ends an automatic run, which would otherwise meet the same
  // missing label again and again.
  bool pick_label() {
    cursor_ = LABEL_FIELD;
    s_.label.clear();
    s_.label_occurrence = 1;
    int picked = steps_.label_pick_list(s_);
    if (picked == LABEL_PICK_CHOSEN) {
      pad_label();
      steps_.show_fields(s_, SOURCE_FIELD, LABEL_FIELD);
      return true;
    }
    s_.label.clear();
    switch (picked) {
      case LABEL_PICK_EMPTY:
        s_.messages.error(session_text::NO_FILE_LABEL);
        break;
      case LABEL_PICK_NO_MEMORY:
        s_.messages.error(MSG_INSUFFICIENT_MEMORY);
        break;
      default:
        break;
    }
    pad_label();
    steps_.show_fields(s_, SOURCE_FIELD, LABEL_FIELD);
    fail_to(SOURCE_FIELD);
    return false;
  }

  void pad_label() {
    pad_blanks(s_.label, LABEL_LENGTH);
  }

  Next step3() {
    begin_step();
    s_.messages.clear();
    int result = steps_.check_input_file(s_);
    if (result == INPUT_FAILED) {
      s_.input_state = INPUT_CREATE;
      steps_.show_fields(s_, INPUT_FIELD, INPUT_FIELD);
      return fail_to(INPUT_FIELD);
    }
    s_.input_state = result;
    steps_.show_fields(s_, INPUT_FIELD, INPUT_FIELD);
    if (!s_.run_through && !s_.automatic_run) return Next::loop_top;
    return Next::step4;
  }

  Next step4() {
    begin_step();
    clear_lower_area();
    s_.messages.clear();
    s_.memo_needed = false;
    if (steps_.accept_output_file(s_) == OUTPUT_REFUSED) return fail_to(OUTPUT_FIELD);
    steps_.show_fields(s_, SOURCE_FIELD, OUTPUT_FIELD);
    if (steps_.prepare_mapping(s_) != STEP_DONE) return fail_to(OUTPUT_FIELD);
    if (s_.input_state == INPUT_CONVERT) {
      // Converting with an incomplete mapping would lose fields without a
      // word: the step fails instead.
      const int mapped = steps_.automatic_mapping(s_);
      if (mapped == MAPPING_REFUSED) return fail_to(OUTPUT_FIELD);
      if (mapped != STEP_DONE) {
        s_.messages.error(MSG_INSUFFICIENT_MEMORY);
        return fail_to(OUTPUT_FIELD);
      }
    } else if (steps_.layout_has_memo()) {
      s_.memo_needed = true;
    }
    if (!s_.run_through && !s_.automatic_run) return Next::loop_top;
    return Next::step5;
  }

  Next step5() {
    if (s_.input_state == INPUT_CREATE) return Next::final_stage;
    switch (steps_.mapping_screen(s_)) {
      case MAPPING_END_PROGRAM:
        return end_with(EXIT_SESSION_DONE);
      case MAPPING_BACK:
        return fail_to(OUTPUT_FIELD);
      case MAPPING_CONVERT:
        return Next::final_stage;
      default:
        return Next::loop_top;
    }
  }

  // The final stage; returns the failure text, or an empty view on success.
  // A break stops it before the next step (the long steps stop at their next
  // block); once the new files are being put in place it no longer stops.
  std::string_view run_final_steps() {
    if (break_requested()) return session_text::INTERRUPTED;
    // An abort at the memo-loss prompt renamed nothing, and is no failure.
    if (s_.input_state == INPUT_CREATE) {
      s_.messages.status(session_text::CREATING_FILE);
      if (int r = steps_.create_output_files(s_, true); r != CREATE_DONE)
        return creation_failure(r);
      if (break_requested()) return session_text::INTERRUPTED;
      return placing_failure(steps_.put_new_files_in_place(s_));
    }
    if (int r = steps_.create_output_files(s_, false); r != CREATE_DONE) return creation_failure(r);
    s_.messages.clear();
    s_.messages.status(session_text::CONVERTING_RECORDS);
    if (steps_.convert_records(s_) == STEP_FAILED) return session_text::CANNOT_WRITE;
    s_.messages.clear();
    if (break_requested()) return session_text::INTERRUPTED;
    // The key files are built from the new data file while it still bears
    // its work name, so that the whole new family goes in together.
    if (steps_.build_key_files(s_) == STEP_FAILED) return session_text::CANNOT_CREATE_KEY;
    s_.messages.clear();
    if (break_requested()) return session_text::INTERRUPTED;
    return placing_failure(steps_.put_new_files_in_place(s_));
  }

  // The failure text of putting the new family in place; empty when it went
  // in (or the user chose to leave it under its work names).
  static std::string_view placing_failure(int result) {
    if (result == IN_PLACE_FAILED) return MSG_CANNOT_RENAME;
    if (result == IN_PLACE_BACKUP_FAILED) return session_text::CANNOT_BACK_UP;
    return {};
  }

  // A break met in the final stage: the work files are gone (or the new
  // family is in place, when the break came too late to stop it); the
  // screen is put back before the line that says which.
  Next end_interrupted(bool restructured) {
    steps_.clean_up(s_);
    s_.input_state = INPUT_CREATE;
    if (!s_.silent_batch) {
      exit_handler();
      write_text(1, "\r\n");  // below the picture the exit leaves, not over it
    }
    std::string line = "tvor: interrupted";
    if (!s_.output_name.empty())
      line += "; " + s_.output_name + (restructured ? " restructured" : " unchanged");
    write_text(2, line + "\n");
    return end_with(EXIT_BREAK);
  }

  std::string_view creation_failure(int result) {
    if (result != CREATE_IN_USE) return MSG_CANNOT_CREATE;
    output_in_use_ = true;
    return s_.failure_text;
  }

  Next final_stage() {
    s_.memos_seen = 0;
    s_.memos_cleared = 0;
    s_.memos_cut = 0;
    s_.memos_dropped = 0;
    s_.duplicate_sections.clear();
    s_.messages.clear();
    s_.label.clear();
    guard_against_break(true);
    output_in_use_ = false;
    begin_step();
    std::string_view failure = run_final_steps();
    const bool interrupted = break_requested();
    // A break from here on finds the run over: the file as the stage left it.
    set_break_message(std::string("tvor: interrupted") +
                      (s_.output_name.empty() ? std::string()
                                              : "; " + s_.output_name +
                                                    (failure.empty() ? " restructured" : " unchanged")) +
                      "\n");
    guard_against_break(false);
    if (interrupted) return end_interrupted(failure.empty());
    if (!failure.empty()) {
      fail_with(failure);
      s_.automatic_run = false;
      steps_.clean_up(s_);
      s_.input_state = INPUT_CREATE;
      // Refused, not failed: nothing of the other run's was touched.
      if (s_.silent_batch)
        return end_with(output_in_use_ ? EXIT_SESSION_FAILED : EXIT_FINAL_STAGE_FAILED);
      // The pass starts again at the form, the window as it is.
      build_form();
      if (output_in_use_) cursor_ = OUTPUT_FIELD;
      return Next::loop_top;
    }
    s_.messages.clear();
    if (!s_.silent_batch && s_.duplicates_found) steps_.duplicate_notice(s_);
    if (s_.silent_batch) steps_.batch_warnings(s_);
    steps_.clean_up(s_);
    s_.input_state = INPUT_CREATE;
    if (s_.silent_batch || s_.automatic_run) return end_with(EXIT_SESSION_DONE);
    s_.run_through = false;
    return Next::new_pass;
  }

  SessionState& s_;
  SessionSteps& steps_;
  bool output_in_use_ = false;  // the final stage met a new data file another run holds
  int cursor_ = 0;  // the field to put the cursor on at the next run_form; 0: where it is
  int exit_code_ = EXIT_SESSION_DONE;
};

}  // namespace

int check_label(std::string& label) {
  size_t first = label.find_first_not_of(' ');
  if (first == std::string::npos) {
    label.clear();
    return LABEL_EMPTY;
  }
  size_t last = label.find_last_not_of(' ');
  std::string text = label.substr(first, last - first + 1);
  bool valid = is_label_letter(text[0]);
  size_t colon = text.find(':');
  for (size_t i = 1; valid && i < text.size(); ++i) {
    if (i == colon) continue;
    valid = is_label_rest(text[i]);
  }
  size_t name_start = 0;
  if (valid && colon != std::string::npos) {
    // One colon, at position 2, 3 or 4, and a letter after it.
    valid = colon >= 1 && colon <= 3 && colon + 1 < text.size() && is_label_letter(text[colon + 1]);
    name_start = colon + 1;
  }
  if (valid) valid = text.size() - name_start <= 12;
  if (!valid) {
    label = text;
    return LABEL_INVALID;
  }
  text.resize(LABEL_LENGTH < text.size() ? text.size() : LABEL_LENGTH, ' ');
  label = text;
  return LABEL_VALID;
}

int run_session_driver(SessionState& state, SessionSteps& steps) {
  Driver driver(state, steps);
  return driver.run();
}

}  // namespace tvor
