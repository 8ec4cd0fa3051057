// The message line of the main window (row 4, columns 16 to 65) and the texts
// the session shows on it. Errors come in the error colour with the error tone,
// status texts blink in the window colour. In silent batch nothing is drawn and
// every error is written to standard error as one line instead, with the file
// and the host's reason where the step knows them ("tvor: Cannot write to
// data file: cannot write C:\CUST.T00: no space left on device"), so a
// failing batch job says why. An automatic run that nobody at a terminal can
// take over writes its last error's line when it ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvor {

// The texts the data file steps hand over as well ("Insufficient memory",
// "Cannot create data file", ...) are defined once, in datafile/messages.h.
namespace session_text {
// Errors.
inline constexpr std::string_view INVALID_LABEL = "Invalid label";
inline constexpr std::string_view NO_FILE_LABEL = "No file label found";
inline constexpr std::string_view SOURCE_ERRORS = "Source errors";
inline constexpr std::string_view CANNOT_WRITE = "Cannot write to data file";
inline constexpr std::string_view CANNOT_CREATE_KEY = "Cannot create key file";
inline constexpr std::string_view CANNOT_WRITE_MAPPING = "Cannot write mapping file";
// --backup: the old family could not be kept, so nothing was renamed.
inline constexpr std::string_view CANNOT_BACK_UP = "Cannot back up data file";
// Silent batch only, where no label pick list can follow: "File label X not
// found in SOURCE".
inline constexpr std::string_view LABEL_NOT_FOUND = "File label ";
inline constexpr std::string_view LABEL_NOT_FOUND_IN = " not found in ";
inline constexpr std::string_view OMIT_UNCLOSED = " (an OMIT block runs to the end of the source)";
// The final stage stopped for a break (not shown: the run ends with 255).
inline constexpr std::string_view INTERRUPTED = "interrupted";
// Warnings of a run that succeeded.
inline constexpr std::string_view IN_PLACE_UNFLUSHED =
    ": the new files are in place, but the last flush of their folder failed";
inline constexpr std::string_view NOT_DELETED = ": a work file of this run could not be deleted";
// Status texts.
inline constexpr std::string_view READING_SOURCE = "Reading source file";
inline constexpr std::string_view CREATING_FILE = "Creating file";
inline constexpr std::string_view CONVERTING_RECORDS = "Converting records";
inline constexpr std::string_view CONVERTING_RECORD_N = "Converting record #";
inline constexpr std::string_view BUILDING_KEY_FILE = "Building key file";
inline constexpr std::string_view MAPPING_WRITTEN = "Mapping written to ";
// The plan's pass over the input (the mapping screen's F3, --progress).
inline constexpr std::string_view READING_RECORDS = "Reading records";
// Layout verdicts.
inline constexpr std::string_view RECORDS_AND_MEMOS_CONVERTED =
    "Records and memos will be converted";
inline constexpr std::string_view RECORDS_CONVERTED = "Records will be converted";
inline constexpr std::string_view MEMOS_CONVERTED = "Memos will be converted";
inline constexpr std::string_view LAYOUT_UNCHANGED = "Record layout has not changed";
}  // namespace session_text

constexpr int MESSAGE_ROW = 4;
constexpr int MESSAGE_COLUMN = 16;
constexpr int MESSAGE_WIDTH = 50;

// Column where a message of `length` characters starts: centred in the 50
// columns, an odd leftover going to the left.
int message_start_column(int length);

class MessageLine {
 public:
  explicit MessageLine(bool silent_batch = false) : silent_batch_(silent_batch) {}

  void set_silent_batch(bool on) { silent_batch_ = on; }
  // Added in brackets to every error line of a silent batch.
  void set_hint(std::string hint) { hint_ = std::move(hint); }
  bool silent_batch() const { return silent_batch_; }
  // A program run (--all) writes each file's lines itself, naming the file:
  // in silent batch errors are only kept (last_why) and warnings gathered.
  void set_kept(bool on) { kept_ = on; }
  const std::vector<std::string>& kept_warnings() const { return kept_warnings_; }

  // Fills the line with blanks in the window colour.
  void clear();
  // Clears the line, writes the text centred in the error colour, sounds the
  // error tone; in silent batch writes "tvor: <why>" to standard error
  // instead. `why`: the line with the names and the host's reason the screen
  // has no room for; empty: the text itself.
  void error(std::string_view text, std::string_view why = {});
  // Clears the line and writes the text centred in the window colour, blinking.
  void status(std::string_view text);
  // Clears the line when it shows a status text: called before a prompt
  // waits for the user, so that nothing blinks as if the program were busy.
  // An error stays: it says why the prompt is there.
  void end_status();
  // Something the user should know although the run succeeded: in silent
  // batch "tvor: warning: <text>" on standard error, on the screen as an
  // error without the tone.
  void warning(std::string_view text);

  // The last error text shown (for tests); empty when none.
  const std::string& last_error() const { return last_error_; }
  // The standard-error line of the last error (its `why`, else its text).
  const std::string& last_why() const { return last_why_; }

 private:
  void draw(std::string_view text, unsigned char attribute);
  bool silent_batch_;
  bool kept_ = false;
  std::vector<std::string> kept_warnings_;
  std::string hint_;
  std::string last_error_;
  std::string last_why_;
  bool status_shown_ = false;
};

// Writes "tvor: <text>" and a line end to standard error in one write, so
// lines of concurrent jobs sharing a log stay whole.
void write_error_line(std::string_view text);

}  // namespace tvor
