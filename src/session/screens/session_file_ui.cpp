/*
 * Connects the data file steps' callbacks to the session. For an error it builds a standard-error
 * line from the host's last file failure, or else from the name of the file the step is about.
 * Status and clearing go straight to the session's message line. Each prompt answers at once in
 * silent batch; otherwise it ends any status text before waiting, then calls the session's prompt.
 */
#include "session/screens/session_file_ui.h"

#include <cerrno>

#include "datafile/messages.h"
#include "runtime/dos/file_services.h"
#include "runtime/startup/runtime_settings.h"
#include "runtime/text/text_ops.h"
#include "runtime/widgets/file_list.h"
#include "runtime/widgets/file_select.h"
#include "runtime/widgets/form.h"
#include "session/screens/main_window.h"
#include "session/screens/session_prompts.h"

namespace tvor {

std::string host_failure_reason(uint64_t space_needed) {
  const FileFailure failure = last_file_failure();
  std::string reason = file_failure_text(failure);
  // The size note is added only with a host reason, ENOSPC and a known size, for example "(the new
  // files need about 2097152 bytes)".
  if (!reason.empty() && failure.host_errno == ENOSPC && space_needed != 0)
    reason += " (the new files need about " + std::to_string(space_needed) + " bytes)";
  return reason;
}

int select_for_field(std::string& name, std::string_view default_ext, int field) {
  const int row = form_field_row(field);
  const bool screen = !runtime_settings().screen_off;
  if (screen) set_anchor(row, FORM_FIELD_COLUMN, NAME_FIELD_WIDTH, "FILSEL");
  // With the screen off, an empty ShowFileList is passed, so no list is drawn.
  int result =
      select_file(name, default_ext, screen ? ShowFileList(show_file_list) : ShowFileList());
  if (screen) set_anchor(row, FORM_FIELD_COLUMN, NAME_FIELD_WIDTH, "VOREN");
  return result;
}

bool SessionFileUi::silent_batch() const {
  return state_.silent_batch;
}

// A "not found" that the host explains otherwise (a read-only file system,
// no permission) gives the host's reason alone, which is what happened.
void SessionFileUi::show_error(std::string_view text) {
  const FileFailure failure = last_file_failure();
  const std::string reason = host_failure_reason(space_needed_);
  const bool not_found =
      text == MSG_FILE_NOT_FOUND || text == MSG_INPUT_NOT_FOUND || text == MSG_MEMO_NOT_FOUND;
  std::string line;
  // With a host reason, a not-found text gets the failing name when the host said ENOENT, and only
  // the host's reason for any other cause. Any other text is followed by the reason. Without a
  // reason, the trimmed `about` name is added unless the text already holds its name part.
  if (!reason.empty()) {
    if (!not_found)
      line = std::string(text) + ": " + reason;
    else if (failure.host_errno == ENOENT)
      line = std::string(text) + ": " + failure.name;
    else
      line = reason;
  } else if (about_ != nullptr) {
    std::string file = *about_;
    rtrim(file);
    if (!file.empty() && text.find(name_part(file)) == std::string_view::npos)
      line = std::string(text) + ": " + file;
  }
  // An empty line makes error use the text itself on standard error.
  state_.messages.error(text, line);
}

void SessionFileUi::show_status(std::string_view text) {
  state_.messages.status(text);
}

void SessionFileUi::clear_message() {
  state_.messages.clear();
}

int SessionFileUi::select_file(std::string& name, std::string_view default_ext, NameField field) {
  return select_for_field(name, default_ext,
                          field == NameField::input ? INPUT_FIELD : OUTPUT_FIELD);
}

int SessionFileUi::owner_id_prompt(FileControl& file) {
  // Silent batch gives -1, as when the prompt is left with Esc.
  if (state_.silent_batch) return -1;
  state_.messages.end_status();
  return ::tvor::owner_id_prompt(file, INPUT_OWNER_PROMPT);
}

bool SessionFileUi::memo_create_prompt() {
  if (state_.silent_batch) return false;
  state_.messages.end_status();
  return ::tvor::memo_create_prompt();
}

int SessionFileUi::memo_loss_prompt(uint32_t memos_cleared, bool offer_abort) {
  // 0 is the answer the prompt gives for any key but Ctrl-Esc, so the run goes on.
  if (state_.silent_batch) return 0;
  state_.messages.end_status();
  return ::tvor::memo_loss_prompt(memos_cleared, state_.memos_seen, offer_abort);
}

}  // namespace tvor
