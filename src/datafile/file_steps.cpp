#include "datafile/file_steps.h"

#include "datafile/data_file_open.h"
#include "datafile/memo_file.h"
#include "datafile/messages.h"
#include "datafile/owner_key.h"
#include "runtime/file_select.h"

namespace tvor {
namespace {

std::string trimmed(std::string text) {
  rtrim(text);
  return text;
}

std::string padded(std::string text) {
  pad_blanks(text, MAX_NAME_LENGTH);
  return text;
}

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
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path.substr(0, dot);
  return path;
}

}  // namespace

std::string complete_output_name(const std::string& input_name, const std::string& output_name) {
  std::string output = trimmed(output_name);
  if (output.empty()) return padded(trimmed(input_name));
  if (dir_part(output).empty()) {
    output = trimmed(dir_part(trimmed(input_name))) + output;
  } else {
    std::string full;
    if (full_path(output, full) == 0) output = full;
  }
  return padded(output);
}

int check_input_file(FileSteps& steps, DataFileUi& ui) {
  steps.input_open = false;
  if (is_blank(steps.input.name)) return 0;
  std::string name = steps.input.name;
  switch (ui.select_file(name, ".DAT", NameField::input)) {
    case SELECT_LEFT:
      return 0;
    case SELECT_NO_MEMORY:
      ui.show_error(MSG_INSUFFICIENT_MEMORY);
      return -1;
    case SELECT_NOT_FOUND:
      ui.show_error(MSG_INPUT_NOT_FOUND);
      return ui.silent_batch() ? 0 : -1;
    case SELECT_INVALID:
      ui.show_error(MSG_INVALID_FILENAME);
      return -1;
    case SELECT_BAD_DIRECTORY:
      ui.show_error(MSG_INVALID_DIRECTORY);
      return -1;
    case SELECT_EMPTY_LIST:
      ui.show_error(MSG_NOTHING_TO_DISPLAY);
      return -1;
    default:
      break;
  }
  steps.input.name = name;
  steps.input.owner_id = steps.owner_id;
  while (true) {
    int status = open_data_file(steps.input, steps.look_only ? OPEN_READ : OPEN_READ_WRITE);
    if (status == STATUS_GOOD) break;
    switch (status) {
      case STATUS_NO_MEMORY:
        ui.show_error(MSG_INSUFFICIENT_MEMORY);
        return -1;
      case STATUS_CANNOT_OPEN:
        ui.show_error(MSG_FILE_NOT_FOUND);
        return -1;
      case STATUS_OLD_FORMAT:
        ui.show_error(MSG_OLD_FORMAT);
        return -1;
      case STATUS_LOCKED:
        ui.show_error(MSG_WAS_LOCKED);
        if (!steps.look_only) unlock_data_file(steps.input);
        return -1;
      case STATUS_OWNER_INVALID:
      case STATUS_OWNER_REQUIRED:
        if (status == STATUS_OWNER_INVALID) ui.show_error(MSG_INVALID_OWNER);
        wipe_secret(steps.input.owner_id.data(), steps.input.owner_id.size());
        steps.input.owner_id.clear();
        if (ui.silent_batch()) return -1;
        if (ui.owner_id_prompt(steps.input) != 0) return -1;
        ui.clear_message();
        continue;
      case STATUS_NO_MEMO_FILE: {
        ui.show_error(MSG_MEMO_NOT_FOUND);
        if (ui.silent_batch()) return -1;
        if (!ui.memo_create_prompt()) return -1;
        // Only a memo file that is truly missing is created: one that exists but
        // cannot be opened keeps its memos.
        std::string memo = family_name(steps.input.name, ".MEM");
        if (file_exists(memo) != -1 || create_memo_file(memo) != 0) return -1;
        ui.clear_message();
        continue;
      }
      case STATUS_INVALID_MEMO:
        ui.show_error(MSG_INVALID_MEMO);
        return -1;
      case STATUS_LOG_FOUND:
        ui.show_error(MSG_LOG_FOUND);
        return -1;
      default:
        ui.show_error(MSG_INVALID_FILE);
        return -1;
    }
  }
  if (steps.input.header.file_flags & FILE_COMPRESSED) {
    ui.show_error(MSG_COMPRESSED);
    close_data_file(steps.input);
    return -1;
  }
  steps.output_name = complete_output_name(steps.input.name, steps.output_name);
  steps.input_open = true;
  return 1;
}

int accept_output_file(FileSteps& steps, DataFileUi& ui) {
  std::string name = steps.output_name;
  switch (ui.select_file(name, ".DAT", NameField::output)) {
    case SELECT_NO_MEMORY:
      ui.show_error(MSG_INSUFFICIENT_MEMORY);
      return 0;
    case SELECT_LEFT:
      return 0;
    case SELECT_INVALID:
      ui.show_error(MSG_INVALID_FILENAME);
      return 0;
    case SELECT_BAD_DIRECTORY:
      ui.show_error(MSG_INVALID_DIRECTORY);
      return 0;
    case SELECT_EMPTY_LIST:
      ui.show_error(MSG_NOTHING_TO_DISPLAY);
      return 0;
    default:
      break;
  }
  std::string output = trimmed(name);
  if (steps.input_open) {
    // CUST.DAT written as CUST.OLD would share CUST.MEM and CUST.K01 with its
    // own input and destroy the input's memos and keys.
    std::string in = resolved(steps.input.name);
    std::string out = resolved(output);
    if (!in.empty() && !out.empty() && in != out && stem(in) == stem(out)) {
      ui.show_error(MSG_INVALID_FILENAME);
      return 0;
    }
  }
  steps.output_name = output;
  const bool memo_layout = (steps.output.header.file_flags & FILE_MEMO) != 0;
  steps.memo_name = memo_layout ? family_name(output, ".MEM") : "";
  steps.work_memo_name.clear();
  // The directory entry decides: a file that exists but cannot be read must
  // still never be truncated in place.
  steps.replace = file_exists(output) == 1;
  steps.output.name = output;
  if (steps.replace) {
    ui.show_status(MSG_WILL_REPLACE);
    steps.output.name = family_name(output, ".T00");
    if (memo_layout) steps.work_memo_name = family_name(steps.memo_name, ".M00");
  }
  steps.output.name = padded(steps.output.name);
  steps.output_name = padded(steps.output_name);
  return 1;
}

int create_output_files(FileSteps& steps, bool create_mode) {
  FileControl& out = steps.output;
  close_file(out.handle);
  out.handle = create_file(trimmed(out.name), 0);
  if (out.handle == NO_FILE) return -1;
  if (write_header_and_descriptors(out) != 0) return -1;
  if (steps.replace && !steps.memo_needed) {
    // A work memo file left by an earlier failed run must not outlive this
    // run's work data file: once the data file is in place, opening it would
    // take that .M00 for its own and put it over the memo file in use.
    const std::string stale = family_name(trimmed(steps.output_name), ".M00");
    if (file_exists(stale) == 1 && delete_file(stale) != 0) return -1;
  }
  if (steps.memo_needed) {
    close_file(steps.output_memo_handle);
    steps.output_memo_handle =
        create_file(steps.replace ? steps.work_memo_name : trimmed(steps.memo_name), 0);
    if (steps.output_memo_handle == NO_FILE) return -1;
    encode_memo_header(MemoHeader{}, out.memo_header);
    if (write_file(steps.output_memo_handle, out.memo_header, MEMO_HEADER_SIZE) != 0) return -1;
    if (allocate_memo_buffer(out) != 0) return -1;
  }
  if (!create_mode) return 0;
  if (steps.build_key_files && steps.build_key_files(out) != 0) return -1;
  return 0;
}

int put_new_files_in_place(FileSteps& steps, DataFileUi& ui) {
  bool aborted = false;
  if (!ui.silent_batch() && steps.memos_cleared != 0)
    aborted = ui.memo_loss_prompt(steps.memos_cleared, steps.replace) == -1 && steps.replace;
  FileControl& out = steps.output;
  if (!steps.replace) {
    // The files already bear their names; make them durable all the same.
    if (flush_file(out.handle) != 0) return -1;
    if (steps.output_memo_handle != NO_FILE && flush_file(steps.output_memo_handle) != 0) return -1;
    return 0;
  }
  const std::string work = trimmed(out.name);
  const std::string final_name = trimmed(steps.output_name);
  int result = 0;
  if (!aborted && flush_file(out.handle) != 0) result = -1;
  if (!aborted && steps.output_memo_handle != NO_FILE && flush_file(steps.output_memo_handle) != 0)
    result = -1;
  close_file(out.handle);
  out.handle = NO_FILE;
  if (!aborted && result == 0 && rename_replace(work, final_name) != 0) result = -1;
  if (steps.memo_needed) {
    close_file(steps.output_memo_handle);
    steps.output_memo_handle = NO_FILE;
    if (!aborted && result == 0 && rename_replace(steps.work_memo_name, trimmed(steps.memo_name)) != 0)
      result = -1;
  }
  out.name = padded(final_name);
  steps.output_name = padded(final_name);
  if (result != 0) return -1;
  out.handle = open_file(final_name, OPEN_READ);
  if (out.handle == NO_FILE) return -1;
  return aborted ? 1 : 0;
}

void clean_up_files(FileSteps& steps) {
  steps.input.name.clear();
  steps.output.name.clear();
  steps.output_name.clear();
  close_data_file(steps.input);
  steps.input_open = false;
  close_file(steps.output.handle);
  steps.output.handle = NO_FILE;
  close_file(steps.output_memo_handle);
  steps.output_memo_handle = NO_FILE;
}

}  // namespace tvor
