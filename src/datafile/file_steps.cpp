#include "datafile/file_steps.h"

#include "datafile/family/family_extensions.h"
#include "datafile/format/data_file_open.h"
#include "datafile/format/memo_file.h"
#include "datafile/format/owner_key.h"
#include "datafile/keys/key_walk.h"
#include "datafile/messages.h"
#include "runtime/dos/owned_file.h"
#include "runtime/text/text_ops.h"
#include "runtime/widgets/file_select.h"

namespace tvor {
namespace {

// The full path of a name for comparisons ("" when it cannot be resolved).
std::string resolved(const std::string& name) {
  std::string copy = trimmed(name);
  std::string out;
  if (copy.empty() || full_path(copy, out) != 0) return "";
  return out;
}

// The name without its extension.
std::string stem(const std::string& path) {
  size_t slash = path.find_last_of("\\/:");
  size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    return path.substr(0, dot);
  return path;
}

// A name as messages show it: the full DOS path when it resolves.
std::string shown_name(const std::string& name) {
  const std::string full = resolved(name);
  return full.empty() ? trimmed(name) : full;
}

std::string damaged_journal_of(const std::string& data_name, std::string_view use) {
  return damaged_journal_text(shown_name(rename_journal_name(trimmed(data_name))), use,
                              shown_name(data_name));
}

// What stops a plan at a rename journal of `data_name` ("" when there is
// none): a plan finishes no replacement and looks at no family left halfway.
std::string plan_journal_stop(const std::string& data_name, std::string_view use) {
  switch (inspect_family_replacement(trimmed(data_name))) {
    case JournalState::none:
      return "";
    case JournalState::damaged:
      return damaged_journal_of(data_name, use);
    case JournalState::waiting:
    case JournalState::cut_short:
    case JournalState::unreadable:
    case JournalState::uncommitted:
      break;
  }
  return waiting_journal_text(shown_name(data_name),
                              name_part(rename_journal_name(trimmed(data_name))));
}

// Why an opening for a run failed with status 2: a rename journal it could
// not act on, or no file.
std::string cannot_open_text(const std::string& data_name) {
  switch (inspect_family_replacement(trimmed(data_name))) {
    case JournalState::none:
      return std::string(MSG_FILE_NOT_FOUND);
    case JournalState::damaged:
      return damaged_journal_of(data_name, "open");
    case JournalState::waiting:
    case JournalState::cut_short:
    case JournalState::unreadable:
    case JournalState::uncommitted:
      break;
  }
  return std::string(MSG_CANNOT_RENAME);
}
LockKind lock_kind(const FileSteps& steps) {
  return steps.look_only ? LockKind::shared : LockKind::exclusive;
}

int open_input_file(FileSteps& steps, DataFileUi& ui);

}  // namespace

std::string complete_output_name(const std::string& input_name, const std::string& output_name) {
  std::string output = trimmed(output_name);
  if (output.empty()) return padded(trimmed(input_name), MAX_NAME_LENGTH);
  if (dir_part(output).empty()) {
    output = trimmed(dir_part(trimmed(input_name))) + output;
  } else {
    std::string full;
    if (full_path(output, full) == 0) output = full;
  }
  return padded(output, MAX_NAME_LENGTH);
}

int check_input_file(FileSteps& steps, DataFileUi& ui) {
  steps.input_open = false;
  steps.missing_input.clear();
  steps.input_lock.release();
  if (is_blank(steps.input.name)) return INPUT_CREATE;
  std::string name = steps.input.name;
  const int selected = ui.select_file(name, ".DAT", NameField::input);
  // The field shows the name as the dialog completed it, also when refused.
  if (name_completed(selected)) steps.input.name = name;
  switch (selected) {
    case SELECT_LEFT:
      return INPUT_CREATE;
    case SELECT_NO_MEMORY:
      ui.show_error(MSG_INSUFFICIENT_MEMORY);
      return INPUT_FAILED;
    case SELECT_NOT_FOUND:
      // Silent batch takes it as create mode, a normal run: nothing to say.
      // The name is kept: an existing output must not be emptied for a typo.
      if (ui.silent_batch()) {
        steps.missing_input = trimmed(name);
        return INPUT_CREATE;
      }
      ui.show_error(MSG_INPUT_NOT_FOUND);
      return INPUT_FAILED;
    case SELECT_INVALID:
      ui.show_error(MSG_INVALID_FILENAME);
      return INPUT_FAILED;
    case SELECT_BAD_DIRECTORY:
      ui.show_error(MSG_INVALID_DIRECTORY);
      return INPUT_FAILED;
    case SELECT_EMPTY_LIST:
      ui.show_error(MSG_NOTHING_TO_DISPLAY);
      return INPUT_FAILED;
    default:
      break;
  }
  if (const std::string refusal = family_extension_refusal(name); !refusal.empty()) {
    ui.show_error(refusal);
    return INPUT_FAILED;
  }
  steps.input.name = name;
  steps.input.owner_id = steps.owner_id;
  // Before the open: it may complete the family's replacement, or unlock the file.
  switch (steps.input_lock.lock(name, lock_kind(steps), &steps.output_lock)) {
    case LOCK_TAKEN:
      break;
    case LOCK_IN_USE:
      ui.show_error(family_in_use_message(name));
      return INPUT_FAILED;
    default:
      ui.show_error(MSG_FILE_NOT_FOUND);
      return INPUT_FAILED;
  }
  if (steps.look_only) {
    const std::string stop = plan_journal_stop(steps.input.name, "open");
    if (!stop.empty()) {
      steps.input_lock.release();
      ui.show_error(stop);
      return INPUT_FAILED;
    }
  }
  const int opened = open_input_file(steps, ui);
  if (opened != INPUT_CONVERT) steps.input_lock.release();
  return opened;
}

namespace {

// Step 3 with the input family locked.
int open_input_file(FileSteps& steps, DataFileUi& ui) {
  while (true) {
    int status = open_data_file(steps.input, steps.look_only ? OPEN_READ : OPEN_READ_WRITE);
    if (status == STATUS_GOOD) break;
    switch (status) {
      case STATUS_NO_MEMORY:
        ui.show_error(MSG_INSUFFICIENT_MEMORY);
        return INPUT_FAILED;
      case STATUS_CANNOT_OPEN:
        ui.show_error(steps.look_only ? std::string(MSG_FILE_NOT_FOUND)
                                      : cannot_open_text(steps.input.name));
        return INPUT_FAILED;
      case STATUS_OLD_FORMAT:
        ui.show_error(MSG_OLD_FORMAT);
        return INPUT_FAILED;
      case STATUS_LOCKED:
        if (steps.look_only || steps.never_unlock) {
          ui.show_error(MSG_IS_LOCKED);
          return INPUT_FAILED;
        }
        ui.show_error(MSG_WAS_LOCKED);
        unlock_data_file(steps.input);
        return INPUT_FAILED;
      case STATUS_OWNER_INVALID:
      case STATUS_OWNER_REQUIRED:
        if (status == STATUS_OWNER_INVALID) ui.show_error(MSG_INVALID_OWNER);
        wipe_secret(steps.input.owner_id);
        if (ui.silent_batch()) {
          if (status == STATUS_OWNER_REQUIRED)
            ui.show_error(std::string(MSG_OWNER_TITLE) + name_part(trimmed(steps.input.name)));
          return INPUT_FAILED;
        }
        if (ui.owner_id_prompt(steps.input) != 0) return INPUT_FAILED;
        ui.clear_message();
        continue;
      case STATUS_NO_MEMO_FILE: {
        ui.show_error(MSG_MEMO_NOT_FOUND);
        if (ui.silent_batch() || steps.look_only) return INPUT_FAILED;
        if (!ui.memo_create_prompt()) return INPUT_FAILED;
        // Only a memo file that is truly missing is created: one that exists but
        // cannot be opened keeps its memos.
        std::string memo = family_name(steps.input.name, ".MEM");
        if (file_exists(memo) != -1 || create_memo_file(memo) != 0) return INPUT_FAILED;
        ui.clear_message();
        continue;
      }
      case STATUS_INVALID_MEMO:
        ui.show_error(MSG_INVALID_MEMO);
        return INPUT_FAILED;
      case STATUS_LOG_FOUND:
        ui.show_error(MSG_LOG_FOUND);
        return INPUT_FAILED;
      default:
        ui.show_error(MSG_INVALID_FILE);
        return INPUT_FAILED;
    }
  }
  if (steps.input.header.file_flags & FILE_COMPRESSED) {
    ui.show_error(MSG_COMPRESSED);
    close_data_file(steps.input);
    return INPUT_FAILED;
  }
  steps.output_name = complete_output_name(steps.input.name, steps.output_name);
  steps.input_open = true;
  return INPUT_CONVERT;
}

}  // namespace

int accept_output_file(FileSteps& steps, DataFileUi& ui) {
  steps.output_lock.release();
  std::string name = steps.output_name;
  const int selected = ui.select_file(name, ".DAT", NameField::output);
  if (selected == SELECT_INVALID) steps.output_name = name;
  switch (selected) {
    case SELECT_NO_MEMORY:
      ui.show_error(MSG_INSUFFICIENT_MEMORY);
      return OUTPUT_REFUSED;
    case SELECT_LEFT:
      return OUTPUT_REFUSED;
    case SELECT_INVALID:
      ui.show_error(MSG_INVALID_FILENAME);
      return OUTPUT_REFUSED;
    case SELECT_BAD_DIRECTORY:
      ui.show_error(MSG_INVALID_DIRECTORY);
      return OUTPUT_REFUSED;
    case SELECT_EMPTY_LIST:
      ui.show_error(MSG_NOTHING_TO_DISPLAY);
      return OUTPUT_REFUSED;
    default:
      break;
  }
  std::string output = trimmed(name);
  if (const std::string refusal = family_extension_refusal(output); !refusal.empty()) {
    ui.show_error(refusal);
    return OUTPUT_REFUSED;
  }
  if (!steps.missing_input.empty() && file_exists(output) == 1) {
    // A mistyped input name would otherwise empty a file full of records.
    const int64_t records = stored_live_records(output);
    std::string text(MSG_INPUT_FILE);
    text += steps.missing_input;
    text += MSG_NOT_FOUND_WOULD_EMPTY;
    text += output;
    if (records >= 0) text += " (" + std::to_string(records) + " records)";
    text += MSG_WOULD_BE_EMPTIED;
    ui.show_error(text);
    return OUTPUT_REFUSED;
  }
  if (steps.input_open) {
    // CUST.DAT written as CUST.OLD would share CUST.MEM and CUST.K01 with its
    // own input and destroy the input's memos and keys.
    std::string in = resolved(steps.input.name);
    std::string out = resolved(output);
    if (!in.empty() && !out.empty() && in != out && stem(in) == stem(out)) {
      ui.show_error(MSG_INVALID_FILENAME);
      return OUTPUT_REFUSED;
    }
  }
  switch (steps.output_lock.lock(output, lock_kind(steps), &steps.input_lock)) {
    case LOCK_TAKEN:
      break;
    case LOCK_IN_USE:
      ui.show_error(family_in_use_message(output));
      return OUTPUT_REFUSED;
    default:
      ui.show_error(MSG_CANNOT_CREATE);
      return OUTPUT_REFUSED;
  }
  if (steps.look_only) {
    // A plan only looks, and beside other plans: it finishes no replacement.
    const std::string stop = plan_journal_stop(output, "write");
    if (!stop.empty()) {
      steps.output_lock.release();
      ui.show_error(stop);
      return OUTPUT_REFUSED;
    }
  } else {
    // A family left halfway through its replacement is completed before
    // anything looks at it, under the lock.
    switch (finish_family_replacement(output)) {
      case FAMILY_REPLACEMENT_DONE:
      case FAMILY_IN_PLACE_UNFLUSHED:
        break;
      case FAMILY_JOURNAL_DAMAGED:
        steps.output_lock.release();
        ui.show_error(damaged_journal_of(output, "write"));
        return OUTPUT_REFUSED;
      default:
        steps.output_lock.release();
        ui.show_error(MSG_CANNOT_RENAME);
        return OUTPUT_REFUSED;
    }
  }
  steps.output_name = output;
  const bool memo_layout = (steps.output.header.file_flags & FILE_MEMO) != 0;
  steps.memo_name = memo_layout ? family_name(output, ".MEM") : "";
  steps.work_memo_name.clear();
  // The directory entry decides: a file that exists but cannot be read must
  // still never be truncated in place.
  steps.replace = file_exists(output) == 1;
  if (steps.replace) ui.show_status(MSG_WILL_REPLACE);
  // Work names also for a new file: a stop halfway must never leave a
  // partial file under the final name that nothing marks as unfinished.
  steps.output.name = family_name(output, ".T00");
  if (memo_layout) steps.work_memo_name = family_name(steps.memo_name, ".M00");
  steps.output.name = padded(steps.output.name, MAX_NAME_LENGTH);
  steps.output_name = padded(steps.output_name, MAX_NAME_LENGTH);
  return OUTPUT_ACCEPTED;
}

int create_output_files(FileSteps& steps, bool create_mode) {
  FileControl& out = steps.output;
  // Locked before it is truncated: a second run making the same file finds
  // it held and leaves it alone.
  switch (steps.output_lock.lock_new_file(out.name, lock_kind(steps), &steps.input_lock)) {
    case LOCK_TAKEN:
      break;
    case LOCK_IN_USE:
      return CREATE_IN_USE;
    default:
      return CREATE_FAILED;
  }
  steps.new_files_written = true;
  out.handle.reset(create_file(trimmed(out.name), 0));
  if (!out.handle.is_open()) return CREATE_FAILED;
  if (write_header_and_descriptors(out) != 0) return CREATE_FAILED;
  if (!steps.memo_needed) {
    // A work memo file left by an earlier failed run must not outlive this
    // run's work data file: once the data file is in place, opening it would
    // take that .M00 for its own and put it over the memo file in use.
    const std::string stale = family_name(trimmed(steps.output_name), ".M00");
    if (file_exists(stale) == 1 && delete_file(stale) != 0) return CREATE_FAILED;
  }
  if (steps.memo_needed) {
    steps.output_memo_handle.reset(create_file(trimmed(steps.work_memo_name), 0));
    if (!steps.output_memo_handle.is_open()) return CREATE_FAILED;
    encode_memo_header(MemoHeader{}, out.memo_header);
    if (write_file(steps.output_memo_handle.get(), out.memo_header, MEMO_HEADER_SIZE) != 0)
      return CREATE_FAILED;
    if (allocate_memo_buffer(out) != 0) return CREATE_FAILED;
  }
  if (!create_mode) return CREATE_DONE;
  if (steps.build_key_files && steps.build_key_files(out) != 0) return CREATE_FAILED;
  return CREATE_DONE;
}

namespace {

// The key files and the report of the output family as (work, final) names.
std::vector<FamilyRename> key_renames(const FileSteps& steps) {
  std::vector<FamilyRename> renames;
  const std::string final_name = trimmed(steps.output_name);
  const std::vector<KeyDescriptor> keys = key_descriptors(steps.output);
  for (const FileKey& key : file_keys(keys)) {
    const unsigned number = key.number;
    renames.push_back({key_work_name(final_name, number),
                       family_name(final_name, "." + key_file_extension(number))});
  }
  renames.push_back({report_work_name(final_name), family_name(final_name, ".BLD")});
  return renames;
}

// Deletes a work file of the run; one that stays is noted for the session
// to report.
void delete_if_there(FileSteps& steps, const std::string& name) {
  if (file_exists(name) == 1 && delete_file(name) != 0) steps.left_behind.push_back(name);
}

// Flushes and closes the output data and memo files: 0, or -1 when either
// did not reach the disk.
int close_output_files(FileSteps& steps) {
  int result = 0;
  OwnedFile data(std::move(steps.output.handle));
  OwnedFile memo(std::move(steps.output_memo_handle));
  if (data.is_open() && flush_file(data.get()) != 0) result = -1;
  if (memo.is_open() && flush_file(memo.get()) != 0) result = -1;
  if (data.close() != 0) result = -1;
  if (memo.close() != 0) result = -1;
  return result;
}

}  // namespace

std::vector<FamilyRename> output_family_renames(const FileSteps& steps) {
  std::vector<FamilyRename> renames;
  renames.push_back({trimmed(steps.output.name), trimmed(steps.output_name)});
  if (steps.memo_needed)
    renames.push_back({trimmed(steps.work_memo_name), trimmed(steps.memo_name)});
  for (FamilyRename& r : key_renames(steps))
    if (file_exists(r.work_name) == 1) renames.push_back(std::move(r));
  return renames;
}

int put_new_files_in_place(FileSteps& steps, DataFileUi& ui) {
  if (!ui.silent_batch() && steps.memos_cleared != 0 &&
      ui.memo_loss_prompt(steps.memos_cleared, steps.replace) == -1 && steps.replace) {
    // The new data and memo files stay under their work names beside the
    // untouched old family; the key files built for them go.
    close_output_files(steps);
    for (const FamilyRename& r : key_renames(steps)) delete_if_there(steps, r.work_name);
    steps.new_files_written = false;
    return IN_PLACE_ABORTED;
  }
  FamilyCut cut;
  if (prepare_family_cut(steps, cut) != 0) return IN_PLACE_FAILED;
  if (steps.backup != nullptr &&
      (steps.backup->keep(cut.data_name, cut.renames, cut.removals) != 0 ||
       steps.backup->finish() != 0)) {
    steps.backup->discard();
    return IN_PLACE_BACKUP_FAILED;
  }
  const int placed = put_family_in_place(cut.data_name, cut.renames);
  family_cut_placed(steps, placed);
  // Nothing renamed: a backup of files still in place would only stand in
  // the next run's way. Once the journal is written it is the way back.
  if (placed < 0 && steps.backup != nullptr && !family_replacement_pending(cut.data_name))
    steps.backup->discard();
  return placed < 0 ? IN_PLACE_FAILED : IN_PLACE_DONE;
}

int prepare_family_cut(FileSteps& steps, FamilyCut& cut) {
  if (close_output_files(steps) != 0) return -1;
  cut.data_name = trimmed(steps.output_name);
  cut.renames = output_family_renames(steps);
  cut.removals.clear();
  return 0;
}

void family_cut_placed(FileSteps& steps, int placed) {
  const std::string final_name = trimmed(steps.output_name);
  if (placed == FAMILY_IN_PLACE_UNFLUSHED) steps.last_flush_failed = true;
  // Once the journal is written the new family goes in, now or at the next
  // opening: its files are no longer this run's to delete.
  if (placed >= 0 || family_replacement_pending(final_name)) steps.new_files_written = false;
  if (placed >= 0) steps.output.name = padded(final_name, MAX_NAME_LENGTH);
}

void clean_up_files(FileSteps& steps) {
  close_data_file(steps.input);
  steps.input_open = false;
  steps.output.handle.reset();
  steps.output_memo_handle.reset();
  const std::string final_name = trimmed(steps.output_name);
  if (steps.new_files_written && !final_name.empty()) {
    // A failed final stage: what it wrote is of no use and may fill the disk.
    delete_if_there(steps, trimmed(steps.output.name));
    if (steps.memo_needed) delete_if_there(steps, trimmed(steps.work_memo_name));
    // By number: a failed key build may have released the descriptor lists.
    for (unsigned k = 1; k <= steps.output.header.key_count; ++k)
      delete_if_there(steps, key_work_name(final_name, k));
    delete_if_there(steps, report_work_name(final_name));
  }
  // The key build deletes its sort file itself; one it could not delete is
  // reported, whether the stage failed or not.
  if (!final_name.empty()) delete_if_there(steps, sort_file_name(final_name));
  steps.new_files_written = false;
  steps.input.name.clear();
  steps.output.name.clear();
  steps.output_name.clear();
  // Only now: the last rename and key file are done, and a failed stage's
  // files are gone.
  steps.input_lock.release();
  steps.output_lock.release();
}

}  // namespace tvor
