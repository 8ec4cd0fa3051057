// What the data file steps need from the screen: the message line, the file
// selection dialog and three prompts. The session plugs in its screens and
// decides where they go; this layer only says which field or file they are
// for. The silent batch answers every prompt without drawing: an owner ID that
// is missing or wrong, or a missing memo file, fails the step, and the
// memo-loss prompt is never shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/format/file_control.h"

namespace tvor {

// The form field a file name comes from.
enum class NameField { input, output };

class DataFileUi {
 public:
  virtual ~DataFileUi() = default;
  virtual bool silent_batch() const = 0;
  // Message line: an error (error colour and tone) or a status text (blinking).
  virtual void show_error(std::string_view text) = 0;
  virtual void show_status(std::string_view text) = 0;
  virtual void clear_message() = 0;
  // The file selection dialog for the input or the output file's name:
  // completes `name`; returns the codes of select_file (runtime/widgets/file_select.h).
  virtual int select_file(std::string& name, std::string_view default_ext, NameField field) = 0;
  // Owner-ID prompt for the input file: 0 when an owner ID was entered (the
  // owner key is then prepared in `file`), -1 when the user left it.
  virtual int owner_id_prompt(FileControl& file) = 0;
  // "Press Ctrl-Enter to Create Memo File": true on Ctrl-Enter.
  virtual bool memo_create_prompt() = 0;
  // Memo-loss prompt after a conversion cleared memos: 0 go on, -1 abort
  // (abort is offered only when `offer_abort`).
  virtual int memo_loss_prompt(uint32_t memos_cleared, bool offer_abort) = 0;
};

// The silent batch: nothing drawn, every prompt declined. Messages are kept
// (in order) for the session's exit code and for tests.
class SilentBatchUi : public DataFileUi {
 public:
  bool silent_batch() const override { return true; }
  void show_error(std::string_view text) override { messages.emplace_back(text); }
  void show_status(std::string_view text) override { messages.emplace_back(text); }
  void clear_message() override {}
  int select_file(std::string& name, std::string_view default_ext, NameField field) override;
  int owner_id_prompt(FileControl&) override { return -1; }
  bool memo_create_prompt() override { return false; }
  int memo_loss_prompt(uint32_t, bool) override { return 0; }

  std::vector<std::string> messages;
};

}  // namespace tvor
