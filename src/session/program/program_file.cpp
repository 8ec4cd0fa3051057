/*
 * Decides what a whole-program run does with one FILE of the source, and writes that file's new
 * family when it is to be written. check_program_file picks plan or run steps, hands them the
 * start values, compiles the FILE, resolves and reserves its data file against those already
 * taken, opens input and output as a single run would, then maps and silently compares the layouts
 * to set the verdict. Every check that fails goes through refuse and returns at once, leaving a
 * one-line reason. write_program_file later drives the same steps and state through the final
 * stage and, outside a plan, records the family's renames in file.cut.
 */
#include "session/program/program_file.h"

#include "datafile/family/family_extensions.h"
#include "datafile/family/family_lock.h"
#include "datafile/messages.h"
#include "runtime/dos/file_services.h"
#include "runtime/text/text_ops.h"
#include "session/plan/plan_steps.h"
#include "session/screens/mapping_screen.h"
#include "session/steps/layout_compare.h"

namespace tvor {
namespace {

// Each caller returns right after this, so the reason set here is the one the file keeps.
void refuse(ProgramFile& file, std::string reason) {
  file.verdict = FileVerdict::refused;
  file.reason = std::move(reason);
}

// The line a failed step left, else `text`.
std::string step_why(const ProgramFile& file, std::string_view text) {
  // An empty line means no failed step said why, so the caller's general text stands instead.
  const std::string& why = file.state.messages.last_why();
  return why.empty() ? std::string(text) : why;
}

// A family a stop left halfway through its replacement is finished before
// its data file is looked for: a new file of an earlier set may still bear
// its work name. "" when nothing stands in the way.
std::string finish_left_replacement(const std::string& data_name) {
  FamilyLock lock;
  // The family is locked exclusively while its replacement is finished; a family in use gets its
  // own message, and any other lock result reads as a rename failure.
  switch (lock.lock(data_name, LockKind::exclusive)) {
    case LOCK_TAKEN:
      break;
    case LOCK_IN_USE:
      return family_in_use_message(data_name);
    default:
      return std::string(MSG_CANNOT_RENAME) + ": " + data_name;
  }
  // A replacement finished, or one done in place but not yet flushed, leaves nothing in the way; a
  // damaged journal is reported under its rename journal's name.
  switch (finish_family_replacement(data_name)) {
    case FAMILY_REPLACEMENT_DONE:
    case FAMILY_IN_PLACE_UNFLUSHED:
      return "";
    case FAMILY_JOURNAL_DAMAGED:
      return damaged_journal_text(rename_journal_name(data_name), "write", data_name);
    default:
      return std::string(MSG_CANNOT_RENAME) + ": " + data_name;
  }
}

// Compiles the file's FILE and builds its target layout. False when refused.
bool compile_file(ProgramFile& file) {
  RunSteps& steps = *file.steps;
  // Called before each step whose failure text is read afterwards, here and before the input and
  // output checks.
  forget_file_failure();
  switch (steps.compile_and_build(file.state)) {
    case COMPILE_BUILT:
      return true;
    case COMPILE_NO_OWNER_ID:
      refuse(file, file.state.failure_text +
                       ": OWNER names a variable; give the owner ID (P=, TVOR_OWNER_ID or "
                       "TVOR_OWNER_ID_" +
                       file.label + ")");
      return false;
    case COMPILE_NO_MEMORY:
      refuse(file, std::string(MSG_INSUFFICIENT_MEMORY));
      return false;
    default:
      refuse(file, steps.why(file.state, session_text::SOURCE_ERRORS));
      return false;
  }
}

// The data file the FILE names: its full DOS name, or "" when refused.
std::string data_file_of(ProgramFile& file, std::vector<std::string>& taken) {
  // The compiled output name comes padded; trimmed to nothing, it means NAME is a variable and the
  // data file cannot be known with the rest of the program.
  std::string name = trimmed(file.steps->files().output_name);
  if (name.empty()) {
    refuse(file,
           "NAME names a variable, so the data file is known only when the program "
           "runs: restructure it alone (tvor SOURCE " +
               file.label + " NAME.DAT NAME.DAT /V)");
    return "";
  }
  std::string full;
  if (full_path(name, full) != 0) {
    refuse(file, std::string(MSG_INVALID_FILENAME) + ": " + name);
    return "";
  }
  if (const std::string refusal = family_extension_refusal(full); !refusal.empty()) {
    refuse(file, refusal);
    return "";
  }
  // `taken` holds the full names of the files checked before, in label order, so the first of two
  // FILEs naming one data file keeps it and the later one is refused.
  for (const std::string& other : taken) {
    if (other == full) {
      refuse(file, full + " is the data file of another FILE of the program too");
      return "";
    }
    // CUST.DAT and CUST.OLD in one folder share their memo and key files.
    if (family_name(other, ".MEM") == family_name(full, ".MEM")) {
      refuse(file, full + " shares its memo and key files with " + other +
                       ", the data file of another FILE of the program");
      return "";
    }
  }
  // Only a name that passed every check is reserved, so a refused file blocks no later one.
  taken.push_back(full);
  return full;
}

}  // namespace

// Refused breaks out to the return after the switch, so a value outside the listed ones also reads
// as refused.
std::string_view verdict_text(FileVerdict verdict) {
  switch (verdict) {
    case FileVerdict::up_to_date:
      return "up to date";
    case FileVerdict::restructure:
      return "to restructure";
    case FileVerdict::create:
      return "to create";
    case FileVerdict::missing:
      return "missing";
    case FileVerdict::refused:
      break;
  }
  return "refused";
}

void check_program_file(ProgramFile& file, const ProgramContext& context,
                        std::vector<std::string>& taken) {
  // Plan steps take the same calls as run steps; write_program_file tells them apart to skip the
  // renames.
  if (context.plan)
    file.steps = std::make_unique<PlanSteps>();
  else
    file.steps = std::make_unique<RunSteps>();
  RunSteps& steps = *file.steps;
  // The shared stop callback and the sort budget let files written side by side be stopped
  // together and split one memory budget.
  steps.set_program_file(context.stop, context.sort_budget);
  if (context.progress) {
    file.progress = std::make_unique<ProgressLine>(false, file.label + ": ");
    steps.set_progress(file.progress.get());
  }
  StartValues start;
  start.source = context.source;
  start.label = file.label;
  start.source_from_command_line = true;
  start.automatic_run = true;
  start.silent_batch = true;
  start.run_through = true;
  start.owner_id = context.owner_id(file.label);
  steps.take_start_values(file.state, start);  // the owner ID goes to the steps, wiped here
  file.state.messages.set_kept(true);
  // The 1-based place of this label among the source's labels, as set by the caller.
  file.state.label_occurrence = file.occurrence;
  if (!compile_file(file)) return;

  file.data_name = data_file_of(file, taken);
  if (file.data_name.empty()) return;
  FileSteps& files = steps.files();
  // The steps keep names padded to MAX_NAME_LENGTH; input and output start with the same name.
  files.output_name = padded(file.data_name, MAX_NAME_LENGTH);
  files.input.name = files.output_name;
  // Only in a real run, and only when the data file is absent: finishing a replacement a stop left
  // can bring the file back, while a plan only looks.
  if (!context.plan && file_exists(file.data_name) != 1) {
    if (std::string stop = finish_left_replacement(file.data_name); !stop.empty()) {
      refuse(file, stop);
      return;
    }
  }
  // Tested again, since the recovery above may have made the file appear.
  const bool exists = file_exists(file.data_name) == 1;
  if (!exists) {
    if (!context.create) {
      file.verdict = FileVerdict::missing;
      return;
    }
    files.input.name.clear();  // create mode: nothing to read
  }

  forget_file_failure();
  const int input = steps.check_input_file(file.state);
  if (input == INPUT_FAILED) {
    refuse(file, step_why(file, "the data file cannot be opened"));
    return;
  }
  file.state.input_state = input;
  forget_file_failure();
  if (steps.accept_output_file(file.state) != OUTPUT_ACCEPTED) {
    refuse(file, step_why(file, "the data file cannot be written"));
    return;
  }
  // A created file has nothing to map or compare; only whether its layout needs a memo file is
  // kept.
  if (input == INPUT_CREATE) {
    file.state.memo_needed = steps.layout_has_memo();
    file.verdict = FileVerdict::create;
    return;
  }
  // The mapping file's entries for this label go over the automatic mapping,
  // before the layouts are compared.
  steps.set_mapping_request(context.mapping);
  if (steps.prepare_mapping(file.state) == MAPPING_REFUSED) {
    refuse(file, step_why(file, "the mapping entries are refused"));
    return;
  }
  // Any result but STEP_DONE is either a refusal of the mapping entries or else taken as a lack of
  // memory.
  if (const int mapped = steps.automatic_mapping(file.state); mapped != STEP_DONE) {
    refuse(file, mapped == MAPPING_REFUSED ? step_why(file, "the mapping entries are refused")
                                           : std::string(MSG_INSUFFICIENT_MEMORY));
    return;
  }
  steps.mapping_screen(file.state);  // silent: compares the layouts, converts
  const LayoutFlags& flags = file.state.layout_flags;
  // Any record conversion, key change, memo work or new memo file makes a restructure; with none
  // of them, layout_up_to_date must still agree before the file is left as it is.
  const bool unchanged = !flags.records_converted && !flags.key_changed && !flags.memos_converted &&
                         !flags.memos_copied && !flags.new_memo_file;
  file.verdict = unchanged && layout_up_to_date(files.input, files.output)
                     ? FileVerdict::up_to_date
                     : FileVerdict::restructure;
}

int write_program_file(ProgramFile& file) {
  RunSteps& steps = *file.steps;
  SessionState& state = file.state;
  const bool create_mode = file.verdict == FileVerdict::create;
  // Prefers the steps' own explanation and falls back on the given text; always yields -1 for the
  // caller to return.
  auto fail = [&](std::string_view text) {
    std::string why = steps.why(state, text);
    file.reason = why.empty() ? std::string(text) : why;
    return -1;
  };
  // The memo counts and duplicate sections are reset so what is reported afterwards counts this
  // pass only.
  state.memos_seen = state.memos_cleared = state.memos_cut = state.memos_dropped = 0;
  state.duplicate_sections.clear();
  const int created = steps.create_output_files(state, create_mode);
  // A family in use is reported with the steps' failure text as it stands, not through fail.
  if (created == CREATE_IN_USE) {
    file.reason = state.failure_text;
    return -1;
  }
  if (created != CREATE_DONE) return fail(MSG_CANNOT_CREATE);
  // A created family has no input, so there are no records to convert and no key files to build
  // from them.
  if (!create_mode) {
    if (steps.convert_records(state) != STEP_DONE) return fail(session_text::CANNOT_WRITE);
    if (steps.build_key_files(state) != STEP_DONE) return fail(session_text::CANNOT_CREATE_KEY);
  }
  // A plan wrote nothing: nothing to put in place.
  if (dynamic_cast<PlanSteps*>(file.steps.get()) != nullptr) return 0;
  // The renames go into file.cut for the caller to put every family in place as one set.
  if (prepare_family_cut(steps.files(), file.cut) != 0) return fail(session_text::CANNOT_WRITE);
  return 0;
}

}  // namespace tvor
