#include "session/session_steps.h"

#include "compiler/compiler.h"
#include "compiler/error_window.h"
#include "datafile/duplicate_report.h"
#include "datafile/key_build.h"
#include "datafile/messages.h"
#include "datafile/owner_key.h"
#include "datafile/record_convert.h"
#include "platform/terminal.h"
#include "runtime/colour_settings.h"
#include "runtime/file_select.h"
#include "runtime/file_services.h"
#include "runtime/key_codes.h"
#include "runtime/keyboard.h"
#include "runtime/runtime_settings.h"
#include "runtime/screen.h"
#include "runtime/sound.h"
#include "runtime/window.h"
#include "session/field_mapping_auto.h"
#include "session/layout_compare.h"
#include "session/target_layout.h"

namespace tvor {
namespace {

constexpr size_t NAME_FIELD_WIDTH = 78;

std::string trimmed(std::string text) {
  rtrim(text);
  return text;
}

std::string padded(std::string text) {
  rtrim(text);
  pad_blanks(text, NAME_FIELD_WIDTH);
  return text;
}

LayoutSide layout_side(const FileControl& file) {
  LayoutSide side;
  side.header = file.header;
  side.owner_key = file.owner_key;
  side.fields = field_descriptors(file);
  side.arrays = array_descriptors(file);
  return side;
}

std::string with_data_extension(const std::string& name) {
  std::string text = trimmed(name);
  force_ext(text, ".DAT");
  return text;
}

// The Compiler Errors window: 15 rows by 75 at row 7, column 4, eight
// message lines from row 10, the summary first. The screen is switched on for
// it even in silent batch and put back afterwards. Returns the error_choice.
int compiler_errors_window(const std::vector<std::string>& lines) {
  RuntimeSettings& settings = runtime_settings();
  const bool screen_was_off = settings.screen_off;
  settings.screen_off = false;
  const ColourSettings& c = colour_settings();
  const uint8_t colour = c[COLOUR_MESSAGE_WINDOW];
  SavedArea saved;
  open_window(7, 4, 15, 75, &saved, colour, colour, ERROR_WINDOW_TITLE, c[COLOUR_WINDOW_STYLE]);
  auto centred = [](std::string text) {
    pad_blanks(text, 69);
    centre_text(text);
    return text;
  };
  // Without a parent shell there is no one to correct the errors for.
  std::string esc_line = centred(settings.shell_block ? ERROR_WINDOW_ESC_SHELL : ERROR_WINDOW_ESC);
  std::string enter_line = centred(ERROR_WINDOW_ENTER);
  put_text(esc_line.c_str(), 19, 7, 69, colour, TF_ATTR);
  put_text(enter_line.c_str(), 20, 7, 69, colour, TF_ATTR);
  const int count = static_cast<int>(lines.size());
  int top = 0;
  int choice = 0;
  while (choice == 0) {
    for (int i = 0; i < ERROR_WINDOW_LINES; ++i) {
      std::string line = top + i < count ? lines[static_cast<size_t>(top + i)] : std::string();
      line = line.substr(0, 68);
      pad_blanks(line, 68);
      put_text(line.c_str(), 10 + i, 6, 68, colour, TF_ATTR);
    }
    screen_refresh();
    ErrorWindowStep step = error_window_key(top, count, get_key_or(KEY_ENTER));
    if (step.action == ErrorWindowStep::beep) error_tone();
    if (step.action == ErrorWindowStep::leave) choice = step.choice;
    top = step.top;
  }
  restore_area(saved);
  screen_refresh();
  settings.screen_off = screen_was_off;
  return choice;
}

}  // namespace

RunSteps::RunSteps(SessionState& state) : state_(state) {
  list_init(mapping_, FIELD_MAPPING_ENTRY_SIZE);
  list_init(input_field_list_, INPUT_FIELD_ENTRY_SIZE);
}

RunSteps::~RunSteps() {
  list_release(mapping_);
  list_release(input_field_list_);
  wipe_secret(files_.owner_id.data(), files_.owner_id.size());
}

void RunSteps::set_look_only() {
  look_only_ = true;
  files_.look_only = true;
}

void RunSteps::take_start_values(StartValues& start) {
  state_.source = start.source;
  state_.label = start.label;
  state_.automatic_run = state_.started_automatic = start.automatic_run;
  state_.silent_batch = start.silent_batch;
  state_.run_through = start.run_through;
  state_.input_from_command_line = start.input_from_command_line;
  state_.output_from_command_line = start.output_from_command_line;
  state_.messages.set_silent_batch(start.silent_batch);
  files_.input.name = start.input.empty() ? std::string() : padded(start.input);
  files_.output_name = start.output.empty() ? std::string() : padded(start.output);
  files_.owner_id = start.owner_id;
  wipe_secret(start.owner_id.data(), start.owner_id.size());
  start.owner_id.clear();
}

int RunSteps::run_form(int) {
  // The interactive form is not part of this program yet: leaving it is all
  // it can do.
  return -1;
}

int RunSteps::check_source(SessionState& state) {
  std::string name = state.source;
  int result = ::tvor::select_file(name, ".TAL");
  if (result == SELECT_CHOSEN || result == SELECT_CHOSEN_CTRL) state.source = trimmed(name);
  return result;
}

int RunSteps::compile_and_build(SessionState& state) {
  DeclarationTables tables;
  CompileRequest request;
  request.source_path = trimmed(state.source);
  request.wanted_label = trimmed(state.label);
  request.wanted_occurrence = state.label_occurrence;
  CompileOptions options;
  // With no terminal to answer the window, the compile goes on as after
  // Enter and its messages go to standard error.
  if (terminal_input_is_tty() && !look_only_)
    options.error_window = compiler_errors_window;
  else
    options.silent_batch = true;
  options.write_error_file = !look_only_;
  CompileResult result;
  if (request.wanted_label.empty()) {
    tables.release();
    return -1;
  }
  if (compile(request, tables, result, options) != 0) {
    tables.release();
    return -2;
  }
  if (result.error_choice == 1) {
    tables.release();
    return COMPILE_HAND_OVER;
  }
  if (!result.file_found) {
    tables.release();
    return -1;
  }
  if (result.error_count != 0) {
    tables.release();
    return -2;
  }
  DeclaredFile declared;
  bool read = read_declared_file(tables, declared);
  tables.release();
  if (!read) return -3;

  FileControl& out = files_.output;
  std::string declared_name = declared.file.file_name;
  if (!state.output_from_command_line) files_.output_name = padded(declared_name);
  if (!state.input_from_command_line) files_.input.name = padded(declared_name);
  state.output_from_command_line = false;
  state.input_from_command_line = false;

  out.owner_key = 0;
  if (declared.file.file_flags & FILE_OWNER) {
    if (declared.file.owner_len != 0) {
      prepare_owner_key(std::string_view(declared.file.owner_id.data(), declared.file.owner_len),
                        out);
    } else if (!trimmed(files_.owner_id).empty()) {
      // OWNER(variable): the owner ID given on the command line stands for
      // the variable's value, so a batch never waits for it.
      prepare_owner_key(files_.owner_id, out);
    } else if (!state.silent_batch) {
      out.name = trimmed(files_.output_name);
      int asked = owner_id_prompt(out, 8, 18);
      out.name.clear();
      wipe_secret(out.owner_id.data(), out.owner_id.size());
      out.owner_id.clear();
      if (asked != 0) {
        state.failure_text = std::string(MSG_OWNER_TITLE) + name_part(trimmed(files_.output_name));
        return COMPILE_NO_OWNER_ID;
      }
    } else {
      wipe_secret(declared.file.owner_id.data(), declared.file.owner_id.size());
      state.failure_text = std::string(MSG_OWNER_TITLE) + name_part(trimmed(files_.output_name));
      return COMPILE_NO_OWNER_ID;
    }
    wipe_secret(declared.file.owner_id.data(), declared.file.owner_id.size());
  }
  if (build_target_layout(declared, out) != 0) {
    release_descriptor_lists(out);
    return -3;
  }
  return 0;
}

int RunSteps::check_input_file(SessionState&) {
  if (files_.input_open) close_data_file(files_.input);
  files_.input_open = false;
  int result = ::tvor::check_input_file(files_, *this);
  files_.input_open = result == 1;
  return result;
}

int RunSteps::accept_output_file(SessionState&) { return ::tvor::accept_output_file(files_, *this); }

bool RunSteps::layout_has_memo() const { return (files_.output.header.file_flags & FILE_MEMO) != 0; }

int RunSteps::automatic_mapping(SessionState&) {
  return ::tvor::automatic_mapping(files_.output.header, field_descriptors(files_.output),
                                   files_.input.header, field_descriptors(files_.input), mapping_,
                                   input_field_list_);
}

int RunSteps::mapping_screen(SessionState& state) {
  bool same_file = with_data_extension(files_.input.name) == with_data_extension(files_.output_name);
  state.layout_flags = compare_layouts(layout_side(files_.input), layout_side(files_.output),
                                       mapping_input_fields(mapping_), same_file);
  state.messages.status(layout_verdict(state.layout_flags));
  // Only run-through reaches the mapping screen here: it converts at once.
  return 3;
}

int RunSteps::create_output_files(SessionState& state, bool create_mode) {
  const LayoutFlags& f = state.layout_flags;
  files_.memo_needed = create_mode ? state.memo_needed
                                   : (f.new_memo_file || f.memos_converted || f.memos_copied);
  if (create_mode)
    files_.build_key_files = [this](FileControl& file) { return build_keys_of(file, state_); };
  else
    files_.build_key_files = nullptr;
  int result = ::tvor::create_output_files(files_, create_mode);
  files_.build_key_files = nullptr;
  if (result == 0 && create_mode && !state.silent_batch && state.duplicates_found)
    duplicate_notice(state);
  return result;
}

int RunSteps::convert_records(SessionState& state) {
  RecordConversion run;
  run.flags = state.layout_flags;
  run.output_memo = files_.output_memo_handle;
  if (!state.silent_batch && (run.flags.records_converted || run.flags.key_changed)) {
    run.progress = [&state](uint32_t n) {
      state.messages.status(std::string(session_text::CONVERTING_RECORD_N) + std::to_string(n));
      screen_refresh();
    };
  }
  if (progress_ != nullptr) {
    progress_->start(std::string(session_text::CONVERTING_RECORDS), files_.input.header.record_count);
    run.progress = [this](uint32_t n) { progress_->update(n); };
  }
  int result = ::tvor::convert_records(files_.input, files_.output, mapping_, run);
  if (progress_ != nullptr && result == 0) progress_->finish();
  state.memos_seen = run.memos_handled;
  state.memos_cleared = run.memos_unreadable;
  files_.memos_cleared = run.memos_unreadable;
  return result < 0 ? -1 : 0;
}

int RunSteps::put_new_files_in_place(SessionState&) {
  return ::tvor::put_new_files_in_place(files_, *this);
}

int RunSteps::build_key_files(SessionState& state) { return build_keys_of(files_.output, state); }

int RunSteps::build_keys_of(FileControl& file, SessionState& state) {
  KeyRecordSource source;
  source.handle = file.handle;
  source.data_offset = file.header.data_offset;
  source.record_length = file.header.record_length;
  source.record_count = file.header.record_count;
  source.encrypted = (file.header.file_flags & FILE_ENCRYPT) != 0;
  source.owner_key = file.owner_key;
  KeyBuildSettings settings;
  settings.on_key_start = [this, &state, &source](unsigned number, bool only_key) {
    std::string text(session_text::BUILDING_KEY_FILE);
    if (!only_key) text += " #" + std::to_string(number);
    state.messages.status(text);
    screen_refresh();
    if (progress_ != nullptr) progress_->start(text, source.record_count);
  };
  if (progress_ != nullptr)
    settings.on_records = [this](uint32_t done, uint32_t) { progress_->update(done); };
  DuplicateReport report;
  int result = ::tvor::build_key_files(source, trimmed(file.name), key_descriptors(file),
                                       key_parts(file), report, settings);
  state.duplicates_found = report.duplicates_found;
  if (progress_ != nullptr && result >= 0) progress_->finish();
  return result < 0 ? -1 : 0;
}

void RunSteps::duplicate_notice(SessionState&) {
  const ColourSettings& c = colour_settings();
  std::string name = name_part(trimmed(files_.output_name));
  force_ext(name, ".BLD");
  SavedArea saved;
  open_window(10, 16, 5, 50, &saved, c[COLOUR_MESSAGE_WINDOW], c[COLOUR_MESSAGE_WINDOW],
              "Created Duplicate Keys", c[COLOUR_WINDOW_STYLE]);
  auto centred = [](std::string text) {
    pad_blanks(text, 46);
    centre_text(text);
    return text;
  };
  std::string created = centred("Created " + name);
  std::string press = centred("Press Any Key to Continue");
  put_text(created.c_str(), 12, 18, 46, c[COLOUR_MESSAGE_WINDOW], TF_ATTR);
  put_text(press.c_str(), 13, 18, 46, c[COLOUR_MESSAGE_WINDOW], TF_ATTR);
  screen_refresh();
  get_key_or(KEY_ENTER);
  restore_area(saved);
}

void RunSteps::clean_up(SessionState&) {
  clean_up_files(files_);
  make_field_mapping(mapping_);
}

void RunSteps::release_layout(SessionState&) {
  release_descriptor_lists(files_.output);
  if (files_.input_open) close_data_file(files_.input);
  files_.input_open = false;
}

void RunSteps::show_fields(SessionState& state) {
  if (state.silent_batch) return;
  const uint8_t attribute = colour_settings()[COLOUR_FIELD];
  auto show = [attribute](int row, int width, const std::string& text) {
    std::string shown = text.substr(0, static_cast<size_t>(width));
    pad_blanks(shown, static_cast<size_t>(width));
    put_text(shown.c_str(), row, 29, width, attribute, TF_ATTR);
  };
  show(5, 36, trimmed(state.source));
  show(6, 16, trimmed(state.label));
  show(7, 36, trimmed(files_.input.name));
  show(8, 36, trimmed(files_.output_name));
  screen_refresh();
}

void RunSteps::wait_for_key() {
  screen_refresh();
  get_key_or(KEY_ENTER);
}

bool RunSteps::silent_batch() const { return state_.silent_batch; }
void RunSteps::show_error(std::string_view text) { state_.messages.error(text); }
void RunSteps::show_status(std::string_view text) { state_.messages.status(text); }
void RunSteps::clear_message() { state_.messages.clear(); }

int RunSteps::select_file(std::string& name, std::string_view default_ext, int, int, int) {
  return ::tvor::select_file(name, default_ext);
}

int RunSteps::owner_id_prompt(FileControl& file, int row, int column) {
  if (state_.silent_batch) return -1;
  const ColourSettings& c = colour_settings();
  std::string title = std::string(MSG_OWNER_TITLE) + name_part(trimmed(file.name));
  SavedArea saved;
  open_window(row, column, 5, 56, &saved, c[COLOUR_MAIN_FRAME], c[COLOUR_MAIN_INTERIOR],
              title.c_str(), c[COLOUR_WINDOW_STYLE]);
  put_text(MSG_OWNER_LABEL.data(), row + 3, column + 2, static_cast<int>(MSG_OWNER_LABEL.size()),
           c[COLOUR_MAIN_LABELS], TF_ATTR);
  // The owner ID is never shown: every typed character is a dot.
  std::string owner;
  int result = 1;
  while (result == 1) {
    std::string dots(std::min<size_t>(owner.size(), 42), '.');
    pad_blanks(dots, 42);
    put_text(dots.c_str(), row + 3, column + 12, 42, c[COLOUR_FIELD], TF_ATTR);
    screen_refresh();
    uint16_t key = get_key_or(KEY_ESC);
    if (key == KEY_ENTER || key == KEY_DOWN) {
      result = 0;
    } else if (key == KEY_ESC || key == KEY_CTRL_ESC || key == KEY_CTRL_Q ||
               (key == KEY_UP && owner.empty())) {
      result = -1;
    } else if (key == KEY_BACKSPACE) {
      if (!owner.empty()) owner.pop_back();
    } else if (key >= 0x20 && key < 0x100 && owner.size() < 255) {
      owner.push_back(static_cast<char>(key));
    } else {
      error_tone();
    }
  }
  restore_area(saved);
  screen_refresh();
  if (result == 0) {
    // The opening of the file takes the owner ID and makes its key from it.
    rtrim(owner);
    file.owner_id = owner;
    file.owner_key = make_owner_key(owner);
  }
  wipe_secret(owner.data(), owner.size());
  return result;
}

bool RunSteps::memo_create_prompt(int row, int column) {
  if (state_.silent_batch) return false;
  const uint8_t colour = colour_settings()[COLOUR_MAIN_INTERIOR];
  const int width = static_cast<int>(MSG_CREATE_MEMO_PROMPT.size());
  put_text(MSG_CREATE_MEMO_PROMPT.data(), row, column, width, colour, TF_ATTR);
  screen_refresh();
  bool create = get_key_or(KEY_ESC) == KEY_CTRL_ENTER;
  std::string blanks(static_cast<size_t>(width), ' ');
  put_text(blanks.c_str(), row, column, width, colour, TF_ATTR);
  screen_refresh();
  return create;
}

int RunSteps::memo_loss_prompt(uint32_t memos_cleared, bool offer_abort) {
  if (state_.silent_batch) return 0;
  const ColourSettings& c = colour_settings();
  const uint8_t colour = c[COLOUR_MESSAGE_WINDOW];
  std::string title = std::to_string(memos_cleared) + " of " + std::to_string(state_.memos_seen) +
                      (offer_abort ? " Memos Will be Cleared" : " Memos Have been Cleared");
  std::string prompt =
      offer_abort ? "Press Ctrl-Esc to Abort or Any Key to Continue" : "Press Any Key to Continue";
  pad_blanks(prompt, 46);
  centre_text(prompt);
  SavedArea saved;
  open_window(10, 16, 5, 50, &saved, colour, colour, title.c_str(), c[COLOUR_WINDOW_STYLE]);
  put_text(prompt.c_str(), 13, 18, 46, colour, TF_ATTR);
  screen_refresh();
  uint16_t key = get_key_or(KEY_ENTER);
  restore_area(saved);
  screen_refresh();
  return key == KEY_CTRL_ESC ? 1 : 0;
}

}  // namespace tvor
