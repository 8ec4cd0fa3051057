// The data file steps' screen in a session: their messages go to the
// session's message line, and standard error's line for an error names the
// file the step is about and gives the host's reason where a host call
// failed; their file selections and prompts are the session's, and silent
// batch declines every prompt. A step makes one for the file it works on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "datafile/prompts.h"
#include "session/steps/session_state.h"

namespace tvor {

// The host's reason for the last failed file operation ("cannot write
// C:\CUST.T00: no space left on device"), with what the new files need when
// the disk was full and `space_needed` is known ("... (the new files need
// about 2097152 bytes)"); "" when none failed.
std::string host_failure_reason(uint64_t space_needed);

// The file selection dialog for a form field: "FILSEL" is the help topic
// while it runs, "VOREN" after. With the screen off no list can be shown.
// The codes of select_file (runtime/widgets/file_select.h).
int select_for_field(std::string& name, std::string_view default_ext, int field);

class SessionFileUi final : public DataFileUi {
 public:
  // `about`: the name of the file the step's messages are about, read when
  // a message is shown (the step completes it as it goes); null for none.
  // `space_needed`: bytes the final stage's new files need (0 outside it).
  SessionFileUi(SessionState& state, const std::string* about, uint64_t space_needed)
      : state_(state), about_(about), space_needed_(space_needed) {}

  bool silent_batch() const override;
  void show_error(std::string_view text) override;
  void show_status(std::string_view text) override;
  void clear_message() override;
  int select_file(std::string& name, std::string_view default_ext, NameField field) override;
  int owner_id_prompt(FileControl& file) override;
  bool memo_create_prompt() override;
  int memo_loss_prompt(uint32_t memos_cleared, bool offer_abort) override;

 private:
  SessionState& state_;
  const std::string* about_;
  uint64_t space_needed_;
};

}  // namespace tvor
