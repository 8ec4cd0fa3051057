/*
 * Carries out the session steps over one files_ record (input and output FileControl, their names,
 * the owner ID) and over the mapping list, choices, view and label list the object owns.
 * take_start_values fills the state and files_ first. A pass then runs check_source,
 * compile_and_build (which builds the target layout into files_.output), check_input_file,
 * accept_output_file, prepare_mapping, automatic_mapping and mapping_screen, whose callbacks reach
 * compare_and_show_verdict, save_mapping and show_plan; the final stage follows, and clean_up ends
 * every pass. Names are kept blank-padded to the form field and trimmed when passed on.
 * space_needed_, set by create_output_files and reset by clean_up, feeds the failure reasons that
 * file_ui and why give.
 */
#include "session/steps/session_steps.h"

#include <cstring>

#include "compiler/compiler.h"
#include "datafile/convert/record_convert.h"
#include "datafile/family/family_extensions.h"
#include "datafile/format/data_file_open.h"
#include "datafile/format/memo_format.h"
#include "datafile/format/owner_key.h"
#include "datafile/keys/duplicate_report.h"
#include "datafile/keys/key_build.h"
#include "datafile/messages.h"
#include "datafile/plan/plan_pass.h"
#include "platform/ascii_case.h"
#include "platform/cpu_count.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "runtime/dos/file_services.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/sound.h"
#include "runtime/startup/runtime_settings.h"
#include "runtime/text/text_ops.h"
#include "runtime/widgets/file_select.h"
#include "runtime/widgets/form.h"
#include "runtime/widgets/pick_list.h"
#include "session/entry/label_listing.h"
#include "session/entry/shell_handover.h"
#include "session/mapping/mapping_save.h"
#include "session/plan/plan_facts.h"
#include "session/plan/plan_print.h"
#include "session/plan/plan_steps.h"
#include "session/screens/compiler_errors_window.h"
#include "session/screens/main_window.h"
#include "session/screens/mapping_screen_loop.h"
#include "session/screens/plan_window.h"
#include "session/screens/session_prompts.h"
#include "session/steps/field_mapping_auto.h"
#include "session/steps/layout_compare.h"
#include "session/steps/target_layout.h"

namespace tvor {
namespace {

// The line count handed to anchored_pick_list for the label list anchored at the Label field.
constexpr int LABEL_PICK_LINES = 7;

// A name as a form field holds it: trimmed, then blank-padded to the field.
std::string form_value(std::string text) {
  // Example: "  CUST.DAT" becomes "CUST.DAT" followed by blanks up to FORM_NAME_LENGTH, so a name
  // compares the same however it was padded before.
  return padded(trimmed(std::move(text)), FORM_NAME_LENGTH);
}

// Both sides of compare_layouts are built here the same way, from a file's header, owner key and
// descriptor lists.
LayoutSide layout_side(const FileControl& file) {
  LayoutSide side;
  side.header = file.header;
  side.owner_key = file.owner_key;
  side.fields = field_descriptors(file);
  side.arrays = array_descriptors(file);
  return side;
}

// Both names are given .DAT before compare_and_show_verdict compares them, so that two spellings
// of one data file are seen as the same file.
std::string with_data_extension(const std::string& name) {
  std::string text = trimmed(name);
  force_ext(text, ".DAT");
  return text;
}

}  // namespace

// Each list is set up with its entry size here and released in the destructor.
RunSteps::RunSteps() {
  list_init(mapping_, FIELD_MAPPING_ENTRY_SIZE);
  list_init(input_field_list_, INPUT_FIELD_ENTRY_SIZE);
  list_init(label_list_, FILE_LABEL_SIZE);
}

RunSteps::~RunSteps() {
  list_release(mapping_);
  list_release(input_field_list_);
  list_release(label_list_);
  // The owner ID's bytes are wiped in place so the secret is not left in memory once the object is
  // gone.
  wipe_secret(files_.owner_id.data(), files_.owner_id.size());
}

void RunSteps::set_look_only() {
  // files_ gets the flag too, so the data file steps see it; compile_and_build also shows no error
  // window and writes no error file in this mode.
  look_only_ = true;
  files_.look_only = true;
}

void RunSteps::set_program_file(std::function<bool()> stop, uint32_t sort_budget) {
  // The stop callback is checked alongside break_requested during conversion and key building, and
  // a non-zero sort budget becomes the key build's sort area limit; the compile shows no error
  // window and writes no error file in this mode.
  program_file_ = true;
  program_stop_ = std::move(stop);
  sort_budget_ = sort_budget;
  files_.never_unlock = true;
  conversion_.set_sort_budget(sort_budget);
}

void RunSteps::take_start_values(SessionState& state, StartValues& start) {
  state.source = start.source;
  state.label = start.label;
  // started_automatic keeps the first mode while automatic_run may change later. A name not given
  // stays empty instead of becoming a field of blanks, and the start's copy of the owner ID is
  // wiped once files_ holds it.
  state.automatic_run = state.started_automatic = start.automatic_run;
  state.silent_batch = start.silent_batch;
  state.run_through = start.run_through;
  state.input_from_command_line = start.input_from_command_line;
  state.output_from_command_line = start.output_from_command_line;
  state.form_available = !start.silent_batch && terminal_input_is_tty();
  state.messages.set_silent_batch(start.silent_batch);
  state.messages.set_hint(start.failure_hint);
  files_.input.name = start.input.empty() ? std::string() : form_value(start.input);
  files_.output_name = start.output.empty() ? std::string() : form_value(start.output);
  files_.owner_id = start.owner_id;
  wipe_secret(start.owner_id);
}

MainFormValues RunSteps::form_values(SessionState& state) {
  // The form edits these strings through the pointers, so they must stay valid while state and
  // this object live.
  return {&state.source, &state.label, &files_.input.name, &files_.output_name};
}

void RunSteps::build_form(SessionState& state) {
  // Silent batch draws no form at all.
  if (state.silent_batch) return;
  build_main_form(form_values(state));
  screen_refresh();
}

int RunSteps::run_form(SessionState& state, int cursor_field) {
  // Steps change the names (cleared, filled from the declaration): the form
  // edits them at their full length.
  pad_main_form_values(form_values(state));
  // A cursor_field of 0 or below leaves the cursor where the form has it.
  if (cursor_field > 0) set_form_field(cursor_field);
  return ::tvor::run_form();
}

int RunSteps::check_source(SessionState& state) {
  std::string name = form_value(state.source);
  int result = select_for_field(name, ".TAL", SOURCE_FIELD);
  // Any result other than the two accepting ones records the trimmed name, which the driver uses
  // for its line saying which file was not found.
  if (result != SELECT_CHOSEN && result != SELECT_CHOSEN_CTRL) state.source_tried = trimmed(name);
  // A name not found, or not valid, stays in the field as the dialog
  // completed it, so the user sees which file was looked for.
  if (name_completed(result)) state.source = form_value(name);
  return result;
}

namespace {

// Where and why the compile gave up on the source ("" when it did not).
std::string compile_stop_text(const CompileResult& result) {
  std::string file = result.stop_file;
  std::string full;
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

int RunSteps::compile_and_build(SessionState& state) {
  DeclarationTables tables;
  CompileRequest request;
  request.source_path = trimmed(state.source);
  request.wanted_label = trimmed(state.label);
  request.wanted_occurrence = state.label_occurrence;
  CompileOptions options;
  // With no terminal to answer the window, the compile goes on as after
  // Enter and its messages go to standard error.
  if (terminal_input_is_tty() && !look_only_ && !program_file_) {
    options.error_window = [&state](const std::vector<std::string>& lines) {
      state.messages.end_status();  // the window waits for a key
      return compiler_errors_window(lines);
    };
  }
  else
    options.silent_batch = true;
  // The files of a program share its source: one error file would be
  // written over by the next.
  options.write_error_file = !look_only_ && !program_file_;
  CompileResult result;
  const int compiled = compile(request, tables, result, options);
  // Standard error's line for source errors: where and why the compile gave
  // up, why the source could not be read, or which source it is.
  std::string stop = compiled != 0 ? host_failure_reason() : compile_stop_text(result);
  // Built after every compile, success included, so why() can return the last compile's line
  // whenever the driver reports SOURCE_ERRORS: with no stop text it reads "<SOURCE_ERRORS> in
  // <source path>", otherwise "<SOURCE_ERRORS>: <stop text>".
  source_errors_why_ = std::string(session_text::SOURCE_ERRORS) +
                       (stop.empty() ? " in " + request.source_path : ": " + stop);
  if (compiled != 0) return COMPILE_SOURCE_ERRORS;
  // Recorded only once compile returned 0; a failed compile leaves the previous value.
  state.omit_unclosed = result.omit_unclosed;
  // An error_choice of 1 is the user leaving the message window to correct the errors; the tables
  // go back before the hand-over.
  if (result.error_choice == 1) {
    tables.release();  // the hand-over may end the program here
    hand_over_after_errors(trimmed(state.source), trimmed(state.label));
    return COMPILE_HAND_OVER;
  }
  // A source the compile gave up on holds no label worth looking for.
  if (result.stop == CompileStop::out_of_memory) return COMPILE_NO_MEMORY;
  if (result.stop != CompileStop::none) return COMPILE_SOURCE_ERRORS;
  if (!result.file_found || request.wanted_label.empty()) {
    // The labels found are what the label pick list offers.
    list_release(label_list_);
    // label_list_ takes over the tables' list and tables gets a fresh empty one, so label_list_ is
    // left as the only holder of those labels.
    label_list_ = tables.file_label_list;
    list_init(tables.file_label_list, FILE_LABEL_SIZE);
    return COMPILE_LABEL_NOT_FOUND;
  }
  // The error count is tested only after the label search, so a missing label still yields the
  // pick list even when the source has errors.
  if (result.error_count != 0) return COMPILE_SOURCE_ERRORS;
  DeclaredFile declared;
  if (!read_declared_file(tables, declared)) return COMPILE_NO_MEMORY;
  tables.release();  // the lists go back to the pool before the files are opened
  tell_shell_compiled(trimmed(state.source), trimmed(state.label));

  std::string declared_name = declared.file.file_name;
  // A name from the command line wins once; both flags are cleared so a later compile fills the
  // fields from the declaration.
  if (!state.output_from_command_line) files_.output_name = form_value(declared_name);
  if (!state.input_from_command_line) files_.input.name = form_value(declared_name);
  state.output_from_command_line = false;
  state.input_from_command_line = false;

  FileControl& out = files_.output;
  // Reset on every build so a layout without OWNER does not keep the key of an earlier pass.
  out.owner_key = 0;
  if (declared.file.file_flags & FILE_OWNER) {
    // owner_len limits the declared text; a length of 0 passes an empty text, which sends the step
    // to the command-line ID or the prompt.
    int owner =
        take_output_owner_id(state, declared.file.owner_len != 0
                                        ? declared.file.owner_id.substr(0, declared.file.owner_len)
                                        : std::string());
    // The declaration's copy of the ID is wiped whatever take_output_owner_id returned.
    wipe_secret(declared.file.owner_id.data(), declared.file.owner_id.size());
    if (owner != 0) return COMPILE_NO_OWNER_ID;
  }
  if (build_target_layout(declared, out) != 0) {
    // A failed build releases the descriptor lists so no half-built layout stays on files_.output.
    release_descriptor_lists(out);
    return COMPILE_NO_MEMORY;
  }
  return COMPILE_BUILT;
}

// OWNER('text') gives the new file's owner ID; OWNER(variable) takes the
// owner ID of the command line, which stands for the variable's value, or
// asks for it. Leaving the prompt (or having no one to ask) fails the step:
// a file written without the owner key it declares could not be read back.
int RunSteps::take_output_owner_id(SessionState& state, const std::string& declared_id) {
  FileControl& out = files_.output;
  std::string declared = declared_id;
  // Order of sources: the declared text, then a command-line ID that is not all blanks, then the
  // prompt. In silent batch asked stays -1, so the step fails.
  if (!declared.empty()) {
    prepare_owner_key(declared, out);
    wipe_secret(declared.data(), declared.size());
    return 0;
  }
  if (!trimmed(files_.owner_id).empty()) {
    prepare_owner_key(files_.owner_id, out);
    return 0;
  }
  int asked = -1;
  if (!state.silent_batch) {
    // The output name is set on the file only while the prompt shows it, and the prompt's copy of
    // the ID is wiped afterwards.
    out.name = trimmed(files_.output_name);
    state.messages.end_status();  // "Reading source file" is over: the prompt waits
    asked = ::tvor::owner_id_prompt(out, OUTPUT_OWNER_PROMPT);
    out.name.clear();
    wipe_secret(out.owner_id);
  }
  if (asked == 0) return 0;
  // failure_text is MSG_OWNER_TITLE followed by the name part of the output file, the text the
  // driver reports for COMPILE_NO_OWNER_ID.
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
      return LABEL_PICK_CHOSEN;
    case PICK_NO_MEMORY:
      return LABEL_PICK_NO_MEMORY;
    case PICK_EMPTY:
      return LABEL_PICK_EMPTY;
    default:
      // Any other result, leaving the list included, counts as left.
      return LABEL_PICK_LEFT;
  }
}

int RunSteps::check_input_file(SessionState& state) {
  // An input still open from an earlier pass is closed first, so each pass opens it afresh.
  if (files_.input_open) close_data_file(files_.input);
  files_.input_open = false;
  SessionFileUi ui = file_ui(state, &files_.input.name);
  int result = ::tvor::check_input_file(files_, ui);
  // Only INPUT_CONVERT leaves the input open; create mode has no input file to read.
  files_.input_open = result == INPUT_CONVERT;
  // A failed check leaves the name as the step left it; otherwise it is padded back to the field.
  if (result != INPUT_FAILED) files_.input.name = form_value(files_.input.name);
  return result;
}

int RunSteps::accept_output_file(SessionState& state) {
  SessionFileUi ui = file_ui(state, &files_.output_name);
  int result = ::tvor::accept_output_file(files_, ui);
  if (result == OUTPUT_ACCEPTED) {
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

int RunSteps::prepare_mapping(SessionState& state) {
  // Set even when there is no request, because automatic_mapping and save_mapping use it later.
  mapping_label_ = upper_ascii(trimmed(state.label));
  const MappingRequest* request = mapping_request_;
  if (request == nullptr || !request->any()) return STEP_DONE;
  if (request->refused()) {
    state.messages.error(request->problem_screen, request->problem_why);
    return MAPPING_REFUSED;
  }
  // Sections for other labels serve other files of the program: each must
  // name a FILE the source declares, or a mistyped label would never be used.
  const std::string& label = mapping_label_;
  bool others = false;
  // others is true once any section names a label other than the one compiled.
  for (const MappingSection& section : request->file.sections)
    others = others || section.label != label;
  if (!others) return STEP_DONE;
  const std::string source = trimmed(state.source);
  std::vector<std::string> labels;
  // When the source's labels cannot be listed, only the current label is taken as declared.
  // Example: with label CUST and sections CUST and ORDR, ORDR must be a FILE label of the source
  // or the entries are refused.
  if (source_file_labels(source, labels) != 0) labels = {label};
  MappingRefusal refusal;
  if (check_mapping_sections(*request, labels, source, refusal) != 0) {
    state.messages.error(refusal.screen, refusal.why);
    return MAPPING_REFUSED;
  }
  return STEP_DONE;
}

int RunSteps::automatic_mapping(SessionState& state) {
  // The view is reset each time; the automatic mapping refills mapping_ and input_field_list_.
  mapping_view_ = MappingView{};
  const std::vector<FieldDescriptor> output_fields = field_descriptors(files_.output);
  const std::vector<FieldDescriptor> input_fields = field_descriptors(files_.input);
  int result = ::tvor::automatic_mapping(files_.output.header, output_fields, files_.input.header,
                                         input_fields, mapping_, input_field_list_);
  // One default choice per mapping entry; apply_mapping_entries then changes the ones the given
  // entries cover.
  mapping_choices_.assign(mapping_.count, MappingChoice{});
  const MappingRequest* request = mapping_request_;
  // Given entries are applied only after an automatic mapping that succeeded; a refusal returns
  // before the view is counted or drawn, while a STEP_FAILED still draws the list and is returned.
  if (result == STEP_DONE && request != nullptr && request->any()) {
    const MappingSide output{&files_.output.header, &output_fields};
    const MappingSide input{&files_.input.header, &input_fields};
    std::vector<ResolvedEntry> resolved;
    MappingRefusal refusal;
    if (resolve_mapping_entries(request->entries_for(mapping_label_), request->file_path,
                                output, input, trimmed(files_.input.name), resolved,
                                refusal) != 0) {
      state.messages.error(refusal.screen, refusal.why);
      return MAPPING_REFUSED;
    }
    apply_mapping_entries(mapping_, resolved, output, input, mapping_choices_);
  }
  mapping_view_.count = static_cast<int>(mapping_.count);
  if (!state.silent_batch) {
    draw_mapping_list(mapping_view_, mapping_);
    screen_refresh();
  }
  return result;
}

void RunSteps::compare_and_show_verdict(SessionState& state) {
  bool same_file =
      with_data_extension(files_.input.name) == with_data_extension(files_.output_name);
  // The mapping screen calls this through a callback, so the flags and the verdict always follow
  // the current mapping.
  state.layout_flags = compare_layouts(layout_side(files_.input), layout_side(files_.output),
                                       mapping_input_fields(mapping_), same_file);
  state.messages.status(layout_verdict(state.layout_flags));
}

int RunSteps::mapping_screen(SessionState& state) {
  // data points at the object's mapping, field list and choices, and its callbacks capture this
  // and state by reference: they are only valid while run_mapping_screen runs.
  MappingScreenData data;
  data.mapping = &mapping_;
  data.input_field_list = &input_field_list_;
  data.output_header = files_.output.header;
  data.output_fields = field_descriptors(files_.output);
  data.input_header = files_.input.header;
  data.input_fields = field_descriptors(files_.input);
  data.choices = &mapping_choices_;
  data.save_mapping = [this, &state] { return save_mapping(state); };
  data.show_plan = [this, &state] { return show_plan(state); };
  return run_mapping_screen(data, mapping_view_, state,
                            [this, &state] { compare_and_show_verdict(state); });
}

bool RunSteps::save_mapping(SessionState& state) {
  // Falls back to the current label when prepare_mapping has not set one.
  const std::string label =
      mapping_label_.empty() ? upper_ascii(trimmed(state.label)) : mapping_label_;
  std::string name = default_mapping_file_name(trimmed(state.source), label);
  // Returns false only when the prompt was left, which leaves the screen as it was; every other
  // path shows a message and returns true.
  if (mapping_file_prompt(name) != 0) return false;
  std::string full;
  if (name.empty() || valid_path(name) == 0 || full_path(name, full) != 0) {
    // An empty or invalid name gives MSG_INVALID_FILENAME; a name whose full path cannot be formed
    // gives MSG_INVALID_DIRECTORY.
    state.messages.error(name.empty() || valid_path(name) == 0 ? MSG_INVALID_FILENAME
                                                               : MSG_INVALID_DIRECTORY);
    return true;
  }
  const std::string host = host_path_of(full);
  const std::vector<FieldDescriptor> output_fields = field_descriptors(files_.output);
  const std::vector<FieldDescriptor> input_fields = field_descriptors(files_.input);
  const std::string text = mapping_section_text(
      label, mapping_input_fields(mapping_), MappingSide{&files_.output.header, &output_fields},
      MappingSide{&files_.input.header, &input_fields});
  std::string why;
  // An empty host path fails too, with a generic reason naming the full path when
  // save_mapping_section gave none.
  if (host.empty() || save_mapping_section(host, label, text, why) != 0) {
    state.messages.error(session_text::CANNOT_WRITE_MAPPING,
                         why.empty() ? "cannot write the mapping file " + full : why);
    return true;
  }
  state.messages.status(std::string(session_text::MAPPING_WRITTEN) + name_part(full));
  return true;
}

namespace {

// "Reading records 45%": how far the plan's pass has come.
std::string reading_records_text(uint32_t record, uint32_t total) {
  // Example: record 45 of 100 gives the text followed by " 45%"; the multiplication is done in 64
  // bits so record * 100 cannot overflow, and a total of 0 gives the text alone.
  std::string text(session_text::READING_RECORDS);
  if (total == 0) return text;
  return text + " " + std::to_string(static_cast<uint64_t>(record) * 100 / total) + "%";
}

// Whether Esc was typed while the input is read. Other keys typed meanwhile
// are dropped, F1 and the shell's keys too: nothing else is answered until
// the reading ends.
bool escape_typed() {
  // Peeking and then flushing empties the buffer whatever key was waiting; only Esc answers true.
  const uint16_t key = peek_key();
  if (key == 0) return false;
  flush_keys();
  return key == KEY_ESC;
}

}  // namespace

// Returns false when the screen is left as it was (the plan window closed normally, or Esc stopped
// the reading) and true when a message was shown.
bool RunSteps::show_plan(SessionState& state) {
  PlanPass pass;
  pass.flags = state.layout_flags;  // the verdict's, made from this mapping
  // Work is shared only when more than one core can be used.
  pass.share_work = usable_cores() > 1;
  const uint32_t total = files_.input.header.record_count;
  pass.progress = [&state, total](uint32_t record) {
    state.messages.status(reading_records_text(record, total));
    screen_refresh();
  };
  pass.stop = escape_typed;
  state.messages.status(session_text::READING_RECORDS);
  screen_refresh();
  PlanFacts facts;
  const int result = plan_conversion_facts(files_, plan_mapping(*this), pass, true, facts);
  state.messages.clear();
  switch (result) {
    case PLAN_DONE:
      // A non-zero result from the plan window is reported as insufficient memory.
      if (show_plan_window(plan_text(facts, PlanWording::plan)) == 0) return false;
      state.messages.error(MSG_INSUFFICIENT_MEMORY);
      return true;
    case PLAN_STOPPED:
      return false;  // the user asked for the screen back: it is as it was
    default:
      file_ui(state, &files_.input.name).show_error(CANNOT_READ_INPUT);
      return true;
  }
}

int RunSteps::create_output_files(SessionState& state, bool create_mode) {
  const LayoutFlags& f = state.layout_flags;
  // Create mode takes memo_needed from the state; convert mode needs a memo file when the
  // comparison made a new memo file or converts or copies memos.
  files_.memo_needed =
      create_mode ? state.memo_needed : (f.new_memo_file || f.memos_converted || f.memos_copied);
  // Only create mode builds keys while the files are created; the callback is cleared after the
  // call so it does not keep this and state.
  if (create_mode)
    files_.build_key_files = [this, &state](FileControl& file) { return build_keys_of(file, state); };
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
  if (result == CREATE_IN_USE) {
    state.failure_text = family_in_use_message(files_.output_name);
    return CREATE_IN_USE;
  }
  // The notice is shown only after an interactive create that found duplicates.
  if (result == CREATE_DONE && create_mode && !state.silent_batch && state.duplicates_found)
    duplicate_notice(state);
  return result;
}

int RunSteps::convert_records(SessionState& state) {
  RecordConversion run;
  run.flags = state.layout_flags;
  // The conversion stops on a break or when the program file's stop callback answers true.
  run.stop = [this] { return break_requested() || (program_stop_ && program_stop_()); };
  run.counter = counter_;
  run.output_memo = files_.output_memo_handle.get();
  // Status-line progress is shown only interactively and only when records are converted or a key
  // changed.
  if (!state.silent_batch && (run.flags.records_converted || run.flags.key_changed)) {
    run.progress = [&state](uint32_t n) {
      state.messages.status(std::string(session_text::CONVERTING_RECORD_N) + std::to_string(n));
      screen_refresh();
    };
  }
  const KeyBuildSettings keys = key_build_settings(state);
  // A progress_ object replaces the status-line progress and is finished only after a conversion
  // that succeeded.
  if (progress_ != nullptr) {
    progress_->start(std::string(session_text::CONVERTING_RECORDS),
                     files_.input.header.record_count);
    run.progress = [this](uint32_t n) { progress_->update(n); };
  }
  const int result = conversion_.convert(files_.input, files_.output, mapping_, run, keys);
  if (progress_ != nullptr && result == STEP_DONE) progress_->finish();
  state.memos_seen = run.memos_handled;
  state.memos_cleared = run.memos_unreadable;
  state.memos_cut = run.memos_cut;
  state.memos_dropped = run.memos_dropped;
  // Unreadable memos are recorded on files_ as well as in the state.
  files_.memos_cleared = run.memos_unreadable;
  return result;
}

int RunSteps::put_new_files_in_place(SessionState& state) {
  SessionFileUi ui = file_ui(state);
  return ::tvor::put_new_files_in_place(files_, ui);
}

int RunSteps::build_key_files(SessionState& state) {
  DuplicateReport report;
  const int result = conversion_.build_key_files(files_.output, key_build_settings(state), report);
  // Each build replaces the report, so duplicate_notice and batch_warnings see only the last
  // build's sections.
  state.duplicates_found = report.duplicates_found;
  state.duplicate_sections = report.sections;
  if (progress_ != nullptr && result == STEP_DONE) progress_->finish();
  return result;
}

KeyBuildSettings RunSteps::key_build_settings(SessionState& state) const {
  KeyBuildSettings settings;
  const uint32_t records = files_.output.header.record_count;
  // Example: the second of three keys shows the text followed by " #2"; an only key shows the text
  // alone. The callbacks capture this and state by reference, so the settings must not outlive
  // either.
  settings.on_key_start = [this, &state, records](unsigned number, bool only_key) {
    std::string text(session_text::BUILDING_KEY_FILE);
    if (!only_key) text += " #" + std::to_string(number);
    state.messages.status(text);
    screen_refresh();
    if (progress_ != nullptr) progress_->start(text, records);
  };
  // Key files and report under work names, put in place with the family.
  settings.family_work_names = trimmed(files_.output_name);
  settings.stop = [this] { return break_requested() || (program_stop_ && program_stop_()); };
  // A zero budget leaves the settings' own sort area limit.
  if (sort_budget_ != 0) settings.sort_area_limit = sort_budget_;
  if (progress_ != nullptr)
    settings.on_records = [this](uint32_t done, uint32_t) { progress_->update(done); };
  settings.key_counts = key_counts_;
  // Pages past the file cache need a processor for the threads writing
  // them behind.
  settings.direct_writes = usable_cores() > 1;
  return settings;
}

// The create-mode key build, reached through files_.build_key_files; it records the report the
// same way build_key_files does.
int RunSteps::build_keys_of(FileControl& file, SessionState& state) {
  DuplicateReport report;
  const int result = build_keys_from_file(file, key_build_settings(state), report);
  state.duplicates_found = report.duplicates_found;
  state.duplicate_sections = report.sections;
  if (progress_ != nullptr && result == STEP_DONE) progress_->finish();
  return result;
}

void RunSteps::duplicate_notice(SessionState& state) {
  // The status line is ended before the notice appears.
  state.messages.end_status();
  ::tvor::duplicate_notice(files_.output_name);
}

void RunSteps::batch_warnings(SessionState& state) {
  const std::string output = trimmed(files_.output_name);
  const std::vector<KeyDescriptor> keys = key_descriptors(files_.output);
  // Sections without duplicate values are skipped. The key's label is found by matching the
  // section's key file, case aside, against the key file name of keys 1, 2 and so on; when none
  // matches the key file name is used. Example: 3 values give "3 duplicate values under KEY
  // <label>, listed in <family .BLD name>".
  for (const DuplicateSection& section : state.duplicate_sections) {
    if (section.values == 0) continue;
    std::string label;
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
  // Example: 1 gives "1 memo " and 2 gives "2 memos ".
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
  space_needed_ = 0;
  // The conversion is discarded before the files are cleaned up, and space_needed_ goes back to 0
  // for the next pass.
  conversion_.discard();  // its .KTP goes before the files are cleaned up
  const std::string output = trimmed(files_.output_name);
  if (files_.last_flush_failed)
    state.messages.warning(output + std::string(session_text::IN_PLACE_UNFLUSHED));
  files_.last_flush_failed = false;
  // Cleared before clean_up_files so the warnings list only the names this clean-up left behind.
  files_.left_behind.clear();
  clean_up_files(files_);
  for (const std::string& name : files_.left_behind)
    state.messages.warning(name + std::string(session_text::NOT_DELETED));
  files_.left_behind.clear();
  // The mapping, its choices and its view are emptied so the next pass starts with no mapping.
  make_field_mapping(mapping_);
  mapping_choices_.clear();
  mapping_view_ = MappingView{};
}

void RunSteps::release_layout(SessionState&) {
  // Also closes an open input and releases the input lock, so the next compile starts without
  // either.
  release_descriptor_lists(files_.output);
  if (files_.input_open) close_data_file(files_.input);
  files_.input_open = false;
  files_.input_lock.release();
}

void RunSteps::show_fields(SessionState& state, int first, int last) {
  if (state.silent_batch) return;
  // The values are padded before they are shown, as run_form does.
  pad_main_form_values(form_values(state));
  ::tvor::show_fields(first, last);
  screen_refresh();
}

void RunSteps::wait_for_key() {
  // The screen is refreshed first so the failure message is on it while the key is awaited.
  screen_refresh();
  get_key_or(KEY_ENTER);
}

SessionFileUi RunSteps::file_ui(SessionState& state, const std::string* about) const {
  // space_needed_ goes with the UI so a failure can say what space the final stage needed.
  return SessionFileUi(state, about, space_needed_);
}

std::string RunSteps::host_failure_reason() const {
  return ::tvor::host_failure_reason(space_needed_);
}

std::string RunSteps::why(SessionState&, std::string_view text) {
  // Source errors return the line the last compile built; a failed backup gives the backup's own
  // reason when there is one.
  if (text == session_text::SOURCE_ERRORS) return source_errors_why_;
  if (text == session_text::CANNOT_BACK_UP && files_.backup != nullptr)
    return std::string(text) + ": " + files_.backup->why();
  const std::string reason = host_failure_reason();
  if (!reason.empty()) return std::string(text) + ": " + reason;
  // The final stage's failures without a host reason name the file at least.
  const std::string output = trimmed(files_.output_name);
  return output.empty() ? "" : std::string(text) + " for " + output;
}

}  // namespace tvor
