/*
 * Carries out the session driver's steps for one conversion. It holds the data files in files_,
 * the field mapping, and the label and input-field lists, and it writes results and messages into
 * the SessionState shared with the driver. compile_and_build turns the declaration into the output
 * layout; the file steps open the input and accept the output; the mapping steps settle the
 * mapping and the layout verdict; then the output files are created, records converted, key files
 * built and the new family put in place. convert_records passes collected keys, or a collection
 * failure, to build_key_files through members. clean_up and release_layout drop what a run leaves
 * behind.
 */
#include "session/session_steps.h"

#include <cerrno>
#include <cstring>

#include "compiler/compiler.h"
#include "datafile/block_writer.h"
#include "datafile/data_file_open.h"
#include "datafile/duplicate_report.h"
#include "datafile/family_extensions.h"
#include "datafile/key_build.h"
#include "datafile/memo_format.h"
#include "datafile/messages.h"
#include "datafile/owner_key.h"
#include "datafile/plan_pass.h"
#include "datafile/record_convert.h"
#include "platform/ascii_case.h"
#include "platform/cpu_count.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "runtime/colour_settings.h"
#include "runtime/file_list.h"
#include "runtime/file_select.h"
#include "runtime/file_services.h"
#include "runtime/form.h"
#include "runtime/key_codes.h"
#include "runtime/keyboard.h"
#include "runtime/pick_list.h"
#include "runtime/runtime_settings.h"
#include "runtime/screen.h"
#include "runtime/sound.h"
#include "runtime/text_ops.h"
#include "session/compiler_errors_window.h"
#include "session/field_mapping_auto.h"
#include "session/layout_compare.h"
#include "session/main_window.h"
#include "session/session_prompts.h"
#include "session/shell_handover.h"
#include "session/target_layout.h"

namespace tvor {
namespace {

// The number of lines the label pick list is given below the label field.
constexpr int LABEL_PICK_LINES = 7;

// A name as a form field holds it: trimmed, then blank-padded to the field.
std::string form_value(std::string text) {
  // Trimming first means a name typed with trailing blanks and a name that is already padded come
  // out the same.
  return padded(trimmed(std::move(text)), FORM_NAME_LENGTH);
}

// Gathers the parts of one file that compare_layouts needs: its header, its owner key, and its
// field and array descriptors.
LayoutSide layout_side(const FileControl& file) {
  LayoutSide side;
  side.header = file.header;
  side.owner_key = file.owner_key;
  side.fields = field_descriptors(file);
  side.arrays = array_descriptors(file);
  return side;
}

// Both names in the same-file test get .DAT, so "PARTS" and "PARTS.DAT" compare as one file.
std::string with_data_extension(const std::string& name) {
  std::string text = trimmed(name);
  force_ext(text, ".DAT");
  return text;
}

// The file selection dialog for a form field: "FILSEL" is the help topic
// while it runs, "VOREN" after. With the screen off no list can be shown.
int select_for_field(std::string& name, std::string_view default_ext, int field) {
  const int row = form_field_row(field);
  const bool screen = !runtime_settings().screen_off;
  if (screen) set_anchor(row, FORM_FIELD_COLUMN, NAME_FIELD_WIDTH, "FILSEL");
  // With the screen off, an empty ShowFileList is passed, so select_file has no way to show a
  // list.
  int result =
      select_file(name, default_ext, screen ? ShowFileList(show_file_list) : ShowFileList());
  if (screen) set_anchor(row, FORM_FIELD_COLUMN, NAME_FIELD_WIDTH, "VOREN");
  return result;
}

}  // namespace

// Each list is set up with its own entry size; the destructor releases all three.
RunSteps::RunSteps(SessionState& state) : state_(state) {
  list_init(mapping_, FIELD_MAPPING_ENTRY_SIZE);
  list_init(input_field_list_, INPUT_FIELD_ENTRY_SIZE);
  list_init(label_list_, FILE_LABEL_SIZE);
}

RunSteps::~RunSteps() {
  list_release(mapping_);
  list_release(input_field_list_);
  list_release(label_list_);
  // The owner ID copied in take_start_values is wiped when the steps end.
  wipe_secret(files_.owner_id.data(), files_.owner_id.size());
}

// The flag is kept twice: here it stops the compile's error window and error file, and files_
// carries it to the data file steps.
void RunSteps::set_look_only() {
  look_only_ = true;
  files_.look_only = true;
}

void RunSteps::take_start_values(StartValues& start) {
  state_.source = start.source;
  state_.label = start.label;
  // started_automatic keeps the start value of automatic_run beside it.
  state_.automatic_run = state_.started_automatic = start.automatic_run;
  state_.silent_batch = start.silent_batch;
  state_.run_through = start.run_through;
  state_.input_from_command_line = start.input_from_command_line;
  state_.output_from_command_line = start.output_from_command_line;
  // The form is offered only outside silent batch and only when standard input is a terminal.
  state_.form_available = !start.silent_batch && terminal_input_is_tty();
  state_.messages.set_silent_batch(start.silent_batch);
  // Command-line names are trimmed and padded for the form field; an empty one stays empty instead
  // of becoming blanks.
  files_.input.name = start.input.empty() ? std::string() : form_value(start.input);
  files_.output_name = start.output.empty() ? std::string() : form_value(start.output);
  files_.owner_id = start.owner_id;
  // Once copied into files_, the owner ID is wiped from the start values.
  wipe_secret(start.owner_id);
}

MainFormValues RunSteps::form_values() {
  // The form edits these four strings in place through the pointers.
  return {&state_.source, &state_.label, &files_.input.name, &files_.output_name};
}

void RunSteps::build_form(SessionState& state) {
  if (state.silent_batch) return;
  build_main_form(form_values());
  screen_refresh();
}

int RunSteps::run_form(SessionState&, int cursor_field) {
  // Steps change the names (cleared, filled from the declaration): the form
  // edits them at their full length.
  pad_main_form_values(form_values());
  // A cursor field of 0 or less leaves the form's cursor where the form had it.
  if (cursor_field > 0) set_form_field(cursor_field);
  return ::tvor::run_form();
}

int RunSteps::check_source(SessionState& state) {
  std::string name = form_value(state.source);
  int result = select_for_field(name, ".TAL", SOURCE_FIELD);
  // A chosen file, by either choosing key, replaces the source field. Any other result keeps the
  // field and records the typed name in source_tried.
  if (result == SELECT_CHOSEN || result == SELECT_CHOSEN_CTRL)
    state.source = form_value(name);
  else
    state.source_tried = trimmed(name);
  return result;
}

namespace {

// Where and why the compile gave up on the source ("" when it did not).
std::string compile_stop_text(const CompileResult& result) {
  std::string file = result.stop_file;
  std::string full;
  // The file is named by its full path when full_path succeeds, otherwise as the compile gave it.
  if (!file.empty() && full_path(file, full) == 0) file = full;
  const std::string where = "line " + std::to_string(result.stop_line) + " of " + file;
  switch (result.stop) {
    case CompileStop::line_too_long:
      return where + " is longer than 255 characters";
    case CompileStop::zero_byte:
      return where + " holds a zero byte (not a text file)";
    default:
      return "";
  }
}

}  // namespace

// Returns -2 for source errors or an unreadable source, -3 for lack of memory or a failed layout,
// and -1 when there is no declared file or no label to look for (the label list is refreshed). It
// can also return COMPILE_HAND_OVER, COMPILE_NO_OWNER_ID, or 0 once the output layout is built.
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
  const int compiled = compile(request, tables, result, options);
  // Standard error's line for source errors: where and why the compile gave
  // up, why the source could not be read, or which source it is.
  std::string stop = compiled != 0 ? host_failure_reason() : compile_stop_text(result);
  // This is set before any return, so why() can give it for a source error at any later point:
  // either "<SOURCE_ERRORS> in <path>" or "<SOURCE_ERRORS>: <stop>".
  source_errors_why_ = std::string(session_text::SOURCE_ERRORS) +
                       (stop.empty() ? " in " + request.source_path : ": " + stop);
  if (compiled != 0) return -2;
  state.omit_unclosed = result.omit_unclosed;
  // Choice 1 hands the source and label over to the shell, so the tables are released before the
  // call.
  if (result.error_choice == 1) {
    tables.release();  // the hand-over may end the program here
    hand_over_after_errors(trimmed(state.source), trimmed(state.label));
    return COMPILE_HAND_OVER;
  }
  // A source the compile gave up on holds no label worth looking for.
  if (result.stop == CompileStop::out_of_memory) return -3;
  if (result.stop != CompileStop::none) return -2;
  // With no declared file, or no label asked for, the labels found move to label_list_. The
  // tables' list is then set up empty, so the tables no longer own the moved entries.
  if (!result.file_found || request.wanted_label.empty()) {
    // The labels found are what the label pick list offers.
    list_release(label_list_);
    label_list_ = tables.file_label_list;
    list_init(tables.file_label_list, FILE_LABEL_SIZE);
    return -1;
  }
  // Errors are checked only after the label case, so a missing label still refreshes the pick list
  // even when the source has errors.
  if (result.error_count != 0) return -2;
  DeclaredFile declared;
  if (!read_declared_file(tables, declared)) return -3;
  tables.release();  // the lists go back to the pool before the files are opened
  tell_shell_compiled(trimmed(state.source), trimmed(state.label));

  std::string declared_name = declared.file.file_name;
  // A command-line name wins only once. Clearing the flags lets the next compile fill both fields
  // from the declaration.
  if (!state.output_from_command_line) files_.output_name = form_value(declared_name);
  if (!state.input_from_command_line) files_.input.name = form_value(declared_name);
  state.output_from_command_line = false;
  state.input_from_command_line = false;

  FileControl& out = files_.output;
  // Reset so that a key from an earlier run does not carry into a file declared without
  // FILE_OWNER.
  out.owner_key = 0;
  if (declared.file.file_flags & FILE_OWNER) {
    // The declared ID is cut to owner_len. The declaration's copy is wiped afterwards whether or
    // not the owner step succeeds.
    int owner =
        take_output_owner_id(state, declared.file.owner_len != 0
                                        ? declared.file.owner_id.substr(0, declared.file.owner_len)
                                        : std::string());
    wipe_secret(declared.file.owner_id.data(), declared.file.owner_id.size());
    if (owner != 0) return COMPILE_NO_OWNER_ID;
  }
  // When the layout cannot be built, the output's descriptor lists are released before -3 is
  // returned.
  if (build_target_layout(declared, out) != 0) {
    release_descriptor_lists(out);
    return -3;
  }
  return 0;
}

// OWNER('text') gives the new file's owner ID; OWNER(variable) takes the
// owner ID of the command line, which stands for the variable's value, or
// asks for it. Leaving the prompt (or having no one to ask) fails the step:
// a file written without the owner key it declares could not be read back.
int RunSteps::take_output_owner_id(SessionState& state, const std::string& declared_id) {
  FileControl& out = files_.output;
  std::string declared = declared_id;
  // The order is: the declared text first, then the command-line ID, then the prompt.
  if (!declared.empty()) {
    prepare_owner_key(declared, out);
    // The local copy is wiped once the key has been prepared from it.
    wipe_secret(declared.data(), declared.size());
    return 0;
  }
  // A command-line ID made only of blanks counts as none.
  if (!trimmed(files_.owner_id).empty()) {
    prepare_owner_key(files_.owner_id, out);
    return 0;
  }
  int asked = -1;
  if (!state.silent_batch) {
    // out.name is set only for the prompt's title and cleared after it. The typed ID is wiped from
    // out, while its key stays in out.owner_key.
    out.name = trimmed(files_.output_name);
    asked = ::tvor::owner_id_prompt(out, OUTPUT_OWNER_PROMPT);
    out.name.clear();
    wipe_secret(out.owner_id);
  }
  if (asked == 0) return 0;
  // The failure names the prompt's title and the output file's name part.
  state.failure_text = std::string(MSG_OWNER_TITLE) + name_part(trimmed(files_.output_name));
  return -1;
}

int RunSteps::label_pick_list(SessionState& state) {
  uint32_t line = static_cast<uint32_t>(state.label_occurrence < 1 ? 1 : state.label_occurrence);
  std::string chosen;
  int result = anchored_pick_list(label_list_, form_field_row(LABEL_FIELD), FORM_FIELD_COLUMN,
                                  LABEL_PICK_LINES, line, chosen, "LBLWIND");
  switch (result) {
    case PICK_CHOSEN:
    case PICK_CHOSEN_CTRL:
      state.label = chosen;
      state.label_occurrence = static_cast<int>(line);
      return 0;
    case PICK_NO_MEMORY:
      return LABEL_PICK_NO_MEMORY;
    case PICK_EMPTY:
      return LABEL_PICK_EMPTY;
    default:
      return LABEL_PICK_LEFT;
  }
}

int RunSteps::check_input_file(SessionState&) {
  // Any input left open is closed first, so each check starts from a closed file.
  if (files_.input_open) close_data_file(files_.input);
  files_.input_open = false;
  // file_step_ is set across the call so that show_error can name the input file.
  file_step_ = FileStep::input;
  int result = ::tvor::check_input_file(files_, *this);
  file_step_ = FileStep::none;
  // Only a result of 1 leaves the input open.
  files_.input_open = result == 1;
  // The name comes back trimmed and padded for the form field on any result that is not negative.
  if (result >= 0) files_.input.name = form_value(files_.input.name);
  return result;
}

int RunSteps::accept_output_file(SessionState& state) {
  file_step_ = FileStep::output;
  int result = ::tvor::accept_output_file(files_, *this);
  file_step_ = FileStep::none;
  // Only a result of 1 records the output name, arms the break message and tells the shell.
  if (result == 1) {
    files_.output_name = form_value(files_.output_name);
    state.output_name = trimmed(files_.output_name);
    // A break before the final stage ends the run at once: nothing is written yet.
    set_break_message("tvor: interrupted; " + state.output_name + " unchanged\n");
    if (uint8_t* block = runtime_settings().shell_block) {
      // The shell learns the name the finished file will bear.
      std::memcpy(block + SHELL_OUTPUT_OFFSET, files_.output_name.data(), FORM_NAME_LENGTH);
      block[SHELL_OUTPUT_OFFSET + FORM_NAME_LENGTH] = 0;
    }
  }
  return result;
}

bool RunSteps::layout_has_memo() const {
  return (files_.output.header.file_flags & FILE_MEMO) != 0;
}

int RunSteps::automatic_mapping(SessionState& state) {
  // The view starts fresh; its count is taken from the mapping that automatic_mapping filled.
  mapping_view_ = MappingView{};
  int result = ::tvor::automatic_mapping(files_.output.header, field_descriptors(files_.output),
                                         files_.input.header, field_descriptors(files_.input),
                                         mapping_, input_field_list_);
  mapping_view_.count = static_cast<int>(mapping_.count);
  // In silent batch nothing is drawn, but the mapping is still made.
  if (!state.silent_batch) {
    draw_mapping_list(mapping_view_, mapping_);
    screen_refresh();
  }
  return result;
}

void RunSteps::compare_and_show_verdict(SessionState& state) {
  bool same_file =
      with_data_extension(files_.input.name) == with_data_extension(files_.output_name);
  state.layout_flags = compare_layouts(layout_side(files_.input), layout_side(files_.output),
                                       mapping_input_fields(mapping_), same_file);
  // The layout flags worked out here are what create_output_files and convert_records read later.
  state.messages.status(layout_verdict(state.layout_flags));
}

int RunSteps::mapping_screen(SessionState& state) {
  const bool screen = !state.silent_batch;
  if (screen) {
    const uint8_t colour = colour_settings()[COLOUR_MAIN_INTERIOR];
    put_text("Press Enter to Change Input Field", MAPPING_CHANGE_HINT.row,
             MAPPING_CHANGE_HINT.column, 0, colour, TF_ATTR);
    put_text("Press Ctrl-Enter to Convert", MAPPING_CONVERT_HINT.row, MAPPING_CONVERT_HINT.column,
             0, colour, TF_ATTR);
    set_anchor(LOWER_AREA_FIRST_ROW, FIELD_TEXT_COLUMN, LOWER_AREA_WIDTH, "VOREN");
  }
  MappingScreenData data;
  data.mapping = &mapping_;
  data.input_field_list = &input_field_list_;
  data.output_header = files_.output.header;
  data.output_fields = field_descriptors(files_.output);
  data.input_header = files_.input.header;
  data.input_fields = field_descriptors(files_.input);
  MappingView& view = mapping_view_;
  view.count = static_cast<int>(mapping_.count);
  if (screen) draw_mapping_list(view, mapping_);
  for (;;) {
    if (screen && view.count > 0) highlight_mapping_entry(view, true);
    compare_and_show_verdict(state);
    // In run-through or silent batch the verdict is worked out once and the mapping is converted
    // as it stands, without waiting for a key.
    if (state.run_through || !screen) return MAPPING_CONVERT;
    screen_refresh();
    uint16_t key = get_key();
    // The highlight comes off before the key is handled, and it is put back at the top of the next
    // pass.
    if (view.count > 0) highlight_mapping_entry(view, false);
    state.messages.clear();
    // first is kept so the list is redrawn only when the key scrolled it.
    const int first = view.first;
    int result = view.count > 0 ? mapping_key(view, key) : MAPPING_BEEP;
    // With no entries only the leaving keys mean anything.
    if (view.count == 0 &&
        (key == KEY_ESC || key == KEY_CTRL_ESC || key == KEY_CTRL_Q || key == KEY_CTRL_ENTER)) {
      // A default view lets mapping_key act on a leaving key when there is no entry to point at.
      MappingView empty;
      result = mapping_key(empty, key);
    }
    switch (result) {
      case MAPPING_END_PROGRAM:
      case MAPPING_BACK:
      case MAPPING_CONVERT:
        return result;
      case MAPPING_BEEP:
        error_tone();
        break;
      case MAPPING_CHANGE:
        // A change can end the program; otherwise the list is redrawn to show the changed entry.
        if (change_mapping_entry(view, data) == MAPPING_END_PROGRAM) return MAPPING_END_PROGRAM;
        draw_mapping_list(view, mapping_);
        break;
      default:
        if (view.first != first) draw_mapping_list(view, mapping_);
        break;
    }
  }
}

int RunSteps::create_output_files(SessionState& state, bool create_mode) {
  const LayoutFlags& f = state.layout_flags;
  // Create mode takes memo_needed from the session. Otherwise a memo file is needed when the
  // layout flags call for a new memo file or for memos that are converted or copied.
  files_.memo_needed =
      create_mode ? state.memo_needed : (f.new_memo_file || f.memos_converted || f.memos_copied);
  if (create_mode)
    files_.build_key_files = [this](FileControl& file) { return build_keys_of(file, state_); };
  else
    files_.build_key_files = nullptr;
  // What a full disk can say was needed: every record converted, the memo
  // file as large as the old one (a new one: its header).
  const uint32_t records = create_mode ? 0 : files_.input.header.record_count;
  int64_t memo_bytes = 0;
  if (files_.memo_needed)
    memo_bytes = create_mode || !files_.input.memo_handle.is_open()
                     ? MEMO_HEADER_SIZE
                     : file_size(files_.input.memo_handle.get());
  space_needed_ = estimate_space(files_.output, records,
                                 static_cast<uint64_t>(memo_bytes > 0 ? memo_bytes : 0))
                      .total();
  int result = ::tvor::create_output_files(files_, create_mode);
  files_.build_key_files = nullptr;
  if (result == OUTPUT_IN_USE) {
    state.failure_text = family_in_use_message(files_.output_name);
    return CREATE_IN_USE;
  }
  if (result == 0 && create_mode && !state.silent_batch && state.duplicates_found)
    duplicate_notice(state);
  return result;
}

std::unique_ptr<KeyCollection> RunSteps::start_key_collection(SessionState& state) {
  const FileControl& out = files_.output;
  const std::vector<KeyDescriptor> keys = key_descriptors(out);
  // With no keys there is nothing to collect, and convert_records runs without a worker.
  if (keys.empty()) return nullptr;
  std::string temp_name = sort_file_name(out.name);
  auto collection = std::make_unique<KeyCollection>();
  // A failed start also gives nullptr, so the keys are later built from the new data file.
  if (collection->start(keys, key_parts(out), out.header.record_length,
                        (out.header.file_flags & FILE_ENCRYPT) != 0, out.owner_key, temp_name,
                        key_build_settings(state)) != 0)
    return nullptr;
  return collection;
}

int RunSteps::convert_records(SessionState& state) {
  // Cleared first, so keys or a failure from an earlier run never reach build_key_files.
  collected_keys_.reset();
  key_collection_failed_ = false;
  std::unique_ptr<KeyCollection> collection = start_key_collection(state);
  std::unique_ptr<BackgroundKeyCollection> worker;
  if (collection) {
    worker = std::make_unique<BackgroundKeyCollection>(*collection);
    if (worker->start() != 0) {
      worker.reset();
      collection.reset();  // no second thread: the keys are read from the data file
    }
  }
  // Without keys to collect, a second core writes the blocks instead (on
  // one core the hand-over would only add switches).
  std::unique_ptr<BackgroundBlockWriter> writer;
  // The block writer is used only when there is no key worker and more than one core.
  if (!worker && usable_cores() > 1) {
    writer = std::make_unique<BackgroundBlockWriter>(files_.output.handle.get(),
                                                     files_.output.header.record_length);
    if (writer->start() != 0) writer.reset();
  }
  RecordConversion run;
  if (worker) run.blocks = &worker->pipe();
  if (writer) run.write_behind = &writer->pipe();
  run.flags = state.layout_flags;
  run.share_conversion = usable_cores() > 1;
  // A break stops the conversion between records.
  run.stop = [] { return break_requested(); };
  run.output_memo = files_.output_memo_handle.get();
  // The per-record status appears only when records are converted or a key changed.
  if (!state.silent_batch && (run.flags.records_converted || run.flags.key_changed)) {
    run.progress = [&state](uint32_t n) {
      state.messages.status(std::string(session_text::CONVERTING_RECORD_N) + std::to_string(n));
      screen_refresh();
    };
  }
  // With a progress display, its callback replaces the status line.
  if (progress_ != nullptr) {
    progress_->start(std::string(session_text::CONVERTING_RECORDS),
                     files_.input.header.record_count);
    run.progress = [this](uint32_t n) { progress_->update(n); };
  }
  const int converted = ::tvor::convert_records(files_.input, files_.output, mapping_, run);
  // The first failure is the one reported. A write that failed on the
  // writer's thread is a write failure of the conversion.
  int result = converted == CONVERT_DONE ? 0 : -1;
  if (writer && writer->finish() != 0) result = -1;
  if (worker) {
    const bool collection_failed = worker->finish() != 0;
    // If the collection failed and the conversion itself did not, the failure is left for
    // build_key_files and this step reports success. If both succeeded, the keys move to
    // collected_keys_.
    if (collection_failed && converted != CONVERT_FAILED) {
      // The collection failed first: the conversion stopped for it (or had
      // finished). The key build step reports it.
      key_collection_failed_ = true;
      result = 0;
    } else if (result == 0) {
      collected_keys_ = std::move(collection);
    }
  }
  if (progress_ != nullptr && result == 0) progress_->finish();
  // The memo counts feed batch_warnings; files_ also keeps the number cleared.
  state.memos_seen = run.memos_handled;
  state.memos_cleared = run.memos_unreadable;
  state.memos_cut = run.memos_cut;
  state.memos_dropped = run.memos_dropped;
  files_.memos_cleared = run.memos_unreadable;
  return result < 0 ? -1 : 0;
}

int RunSteps::put_new_files_in_place(SessionState&) {
  return ::tvor::put_new_files_in_place(files_, *this);
}

int RunSteps::build_key_files(SessionState& state) {
  // A collection failure is reported once, then cleared.
  if (key_collection_failed_) {
    key_collection_failed_ = false;
    return -1;
  }
  // Without collected keys, the keys are read back from the new data file.
  if (!collected_keys_) return build_keys_of(files_.output, state);
  DuplicateReport report;
  // The new data file is flushed on the helper thread meanwhile.
  int result = collected_keys_->write_key_files(
      trimmed(files_.output.name), report, key_build_settings(state), files_.output.handle.get());
  collected_keys_.reset();
  state.duplicates_found = report.duplicates_found;
  state.duplicate_sections = report.sections;
  if (progress_ != nullptr && result >= 0) progress_->finish();
  return result < 0 ? -1 : 0;
}

// The callbacks capture this and state by reference, so the settings must not be used after either
// one is gone.
KeyBuildSettings RunSteps::key_build_settings(SessionState& state) const {
  KeyBuildSettings settings;
  const uint32_t records = files_.output.header.record_count;
  settings.on_key_start = [this, &state, records](unsigned number, bool only_key) {
    std::string text(session_text::BUILDING_KEY_FILE);
    // For example, key 2 of several shows BUILDING_KEY_FILE plus " #2"; an only key shows no
    // number.
    if (!only_key) text += " #" + std::to_string(number);
    state.messages.status(text);
    screen_refresh();
    if (progress_ != nullptr) progress_->start(text, records);
  };
  // Key files and report under work names, put in place with the family.
  settings.family_work_names = trimmed(files_.output_name);
  settings.stop = [] { return break_requested(); };
  if (progress_ != nullptr)
    settings.on_records = [this](uint32_t done, uint32_t) { progress_->update(done); };
  return settings;
}

int RunSteps::build_keys_of(FileControl& file, SessionState& state) {
  // The records are read through the file's own handle.
  const KeyRecordSource source = key_record_source(file, file.handle.get());
  const KeyBuildSettings settings = key_build_settings(state);
  DuplicateReport report;
  int result = ::tvor::build_key_files(source, trimmed(file.name), key_descriptors(file),
                                       key_parts(file), report, settings);
  state.duplicates_found = report.duplicates_found;
  state.duplicate_sections = report.sections;
  if (progress_ != nullptr && result >= 0) progress_->finish();
  return result < 0 ? -1 : 0;
}

void RunSteps::duplicate_notice(SessionState&) {
  ::tvor::duplicate_notice(files_.output_name);
}

void RunSteps::batch_warnings(SessionState& state) {
  const std::string output = trimmed(files_.output_name);
  const std::vector<KeyDescriptor> keys = key_descriptors(files_.output);
  for (const DuplicateSection& section : state.duplicate_sections) {
    if (section.values == 0) continue;
    std::string label;
    // Key files are numbered from 1 and matched without regard to case. If no key matches, the
    // section's key file name is used in the warning.
    for (size_t k = 0; k < keys.size() && label.empty(); ++k)
      if (upper_ascii(key_file_name(output, static_cast<unsigned>(k + 1))) ==
          upper_ascii(section.key_file))
        label = fixed_text(keys[k].label, sizeof keys[k].label);
    state.messages.warning(std::to_string(section.values) +
                           (section.values == 1 ? " duplicate value under KEY "
                                                : " duplicate values under KEY ") +
                           (label.empty() ? section.key_file : label) + ", listed in " +
                           family_name(output, ".BLD"));
  }
  // For example, 1 gives "1 memo " and 3 gives "3 memos ".
  auto memos = [](uint32_t n) { return std::to_string(n) + (n == 1 ? " memo " : " memos "); };
  const FileControl& out = files_.output;
  if (state.memos_cut != 0)
    state.messages.warning(memos(state.memos_cut) + "cut to the new memo size of " +
                           std::to_string(out.header.memo_size) + " in " + output);
  if (state.memos_dropped != 0)
    state.messages.warning(memos(state.memos_dropped) + "dropped: the new layout of " + output +
                           " has no memos");
  if (state.memos_cleared != 0)
    state.messages.warning(memos(state.memos_cleared) + "could not be read and were dropped in " +
                           output);
}

void RunSteps::clean_up(SessionState& state) {
  // Zeroed so that host_failure_reason adds no space estimate after the run.
  space_needed_ = 0;
  collected_keys_.reset();  // its .KTP goes before the files are cleaned up
  key_collection_failed_ = false;
  const std::string output = trimmed(files_.output_name);
  // The unflushed warning is given before its flag is reset.
  if (files_.last_flush_failed)
    state.messages.warning(output + std::string(session_text::IN_PLACE_UNFLUSHED));
  files_.last_flush_failed = false;
  // Cleared first so that only the names clean_up_files leaves behind are reported.
  files_.left_behind.clear();
  clean_up_files(files_);
  for (const std::string& name : files_.left_behind)
    state.messages.warning(name + std::string(session_text::NOT_DELETED));
  files_.left_behind.clear();
  // The mapping and its view are set up afresh for the next run.
  make_field_mapping(mapping_);
  mapping_view_ = MappingView{};
}

void RunSteps::release_layout(SessionState&) {
  release_descriptor_lists(files_.output);
  // Closes the input only if it is open, then releases its lock.
  if (files_.input_open) close_data_file(files_.input);
  files_.input_open = false;
  files_.input_lock.release();
}

void RunSteps::show_fields(SessionState& state, int first, int last) {
  if (state.silent_batch) return;
  pad_main_form_values(form_values());
  ::tvor::show_fields(first, last);
  screen_refresh();
}

void RunSteps::wait_for_key() {
  screen_refresh();
  // With input ended, Enter is taken, so the wait ends.
  get_key_or(KEY_ENTER);
}

bool RunSteps::silent_batch() const {
  return state_.silent_batch;
}
std::string RunSteps::host_failure_reason() const {
  const FileFailure failure = last_file_failure();
  std::string reason = file_failure_text(failure);
  // Only on a full disk with an estimate is the size added, for example " (the new files need
  // about 120000 bytes)".
  if (!reason.empty() && failure.host_errno == ENOSPC && space_needed_ != 0)
    reason += " (the new files need about " + std::to_string(space_needed_) + " bytes)";
  return reason;
}

// The file of the step in progress; "" outside check_input_file and accept_output_file.
std::string RunSteps::step_file() const {
  switch (file_step_) {
    case FileStep::input:
      return trimmed(files_.input.name);
    case FileStep::output:
      return trimmed(files_.output_name);
    case FileStep::none:
      break;
  }
  return "";
}

std::string RunSteps::why(SessionState&, std::string_view text) {
  // Source errors return the line stored by compile_and_build.
  if (text == session_text::SOURCE_ERRORS) return source_errors_why_;
  const std::string reason = host_failure_reason();
  if (!reason.empty()) return std::string(text) + ": " + reason;
  // The final stage's failures without a host reason name the file at least.
  const std::string output = trimmed(files_.output_name);
  // With no host reason and no output name, the result is "".
  return output.empty() ? "" : std::string(text) + " for " + output;
}

// The data file steps' messages are about one file: standard error's line
// names it and gives the host's reason where a host call failed. A "not
// found" that the host explains otherwise (a read-only file system, no
// permission) gives the host's reason alone, which is what happened.
void RunSteps::show_error(std::string_view text) {
  const FileFailure failure = last_file_failure();
  const std::string reason = host_failure_reason();
  const bool not_found =
      text == MSG_FILE_NOT_FOUND || text == MSG_INPUT_NOT_FOUND || text == MSG_MEMO_NOT_FOUND;
  std::string line;
  // A "not found" with ENOENT names the file the host could not find. Any other errno gives the
  // host's reason alone.
  if (!reason.empty()) {
    if (!not_found)
      line = std::string(text) + ": " + reason;
    else if (failure.host_errno == ENOENT)
      line = std::string(text) + ": " + failure.name;
    else
      line = reason;
  } else if (const std::string file = step_file();
             !file.empty() && text.find(name_part(file)) == std::string_view::npos) {
    line = std::string(text) + ": " + file;
  }
  state_.messages.error(text, line);
}
void RunSteps::show_status(std::string_view text) {
  state_.messages.status(text);
}
void RunSteps::clear_message() {
  state_.messages.clear();
}

// Maps the name field to the form field that anchors the selection dialog.
int RunSteps::select_file(std::string& name, std::string_view default_ext, NameField field) {
  return select_for_field(name, default_ext,
                          field == NameField::input ? INPUT_FIELD : OUTPUT_FIELD);
}

int RunSteps::owner_id_prompt(FileControl& file) {
  // In silent batch nobody can answer, so the owner ID step fails with -1.
  if (state_.silent_batch) return -1;
  return ::tvor::owner_id_prompt(file, INPUT_OWNER_PROMPT);
}

bool RunSteps::memo_create_prompt() {
  // In silent batch the memo file is not created.
  if (state_.silent_batch) return false;
  return ::tvor::memo_create_prompt();
}

int RunSteps::memo_loss_prompt(uint32_t memos_cleared, bool offer_abort) {
  // In silent batch the loss is accepted (0) and no abort is offered.
  if (state_.silent_batch) return 0;
  return ::tvor::memo_loss_prompt(memos_cleared, state_.memos_seen, offer_abort);
}

}  // namespace tvor
