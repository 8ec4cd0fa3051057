// The texts the session shows for the results of the data file steps. The
// datafile layer never shows them itself: it hands them to DataFileUi.
#pragma once

#include <string>
#include <string_view>

namespace tvor {

inline constexpr std::string_view MSG_INSUFFICIENT_MEMORY = "Insufficient memory";
inline constexpr std::string_view MSG_INPUT_NOT_FOUND = "Input file not found";
inline constexpr std::string_view MSG_INVALID_FILENAME = "Invalid filename";
inline constexpr std::string_view MSG_INVALID_DIRECTORY = "Invalid directory";
inline constexpr std::string_view MSG_NOTHING_TO_DISPLAY = "Nothing to display";
inline constexpr std::string_view MSG_FILE_NOT_FOUND = "File not found";
inline constexpr std::string_view MSG_OLD_FORMAT = "Old file format - use Varnel";
inline constexpr std::string_view MSG_WAS_LOCKED = "File was locked - is now unlocked";
// A plan unlocks nothing.
inline constexpr std::string_view MSG_IS_LOCKED = "File is locked - a run unlocks it";
inline constexpr std::string_view MSG_INVALID_OWNER = "Invalid owner ID";
inline constexpr std::string_view MSG_MEMO_NOT_FOUND = "Memo file not found";
inline constexpr std::string_view MSG_INVALID_MEMO = "Invalid Memo file";
inline constexpr std::string_view MSG_LOG_FOUND = "Log file found - Rollback needed";
inline constexpr std::string_view MSG_INVALID_FILE = "Invalid Talvora File";
inline constexpr std::string_view MSG_COMPRESSED = "File is compressed";
inline constexpr std::string_view MSG_WILL_REPLACE = "Existing file will be replaced";  // status text
inline constexpr std::string_view MSG_CREATE_MEMO_PROMPT = "Press Ctrl-Enter to Create Memo File";
inline constexpr std::string_view MSG_OWNER_TITLE = "Owner ID required for ";
inline constexpr std::string_view MSG_OWNER_LABEL = "Owner ID:";
inline constexpr std::string_view MSG_CANNOT_CREATE = "Cannot create data file";
inline constexpr std::string_view MSG_CANNOT_RENAME = "Cannot rename data file";
// "Input file C:\NOSUCH.DAT not found; C:\CUST.DAT (6 records) would be
// replaced by an empty file": silent batch refuses a create mode that a
// mistyped input name chose over an existing file.
inline constexpr std::string_view MSG_INPUT_FILE = "Input file ";
inline constexpr std::string_view MSG_NOT_FOUND_WOULD_EMPTY = " not found; ";
inline constexpr std::string_view MSG_WOULD_BE_EMPTIED = " would be replaced by an empty file";

// A rename journal that names files other than its family's work files going
// to their own final names: it is left as it is, and the family cannot be
// used while it is there. `use` says for what ("open", "write").
inline std::string damaged_journal_text(std::string_view journal, std::string_view use,
                                        std::string_view data_name) {
  return "damaged rename journal " + std::string(journal) + ": left as it is; move it away to " +
         std::string(use) + " " + std::string(data_name);
}

// A plan met a replacement that stopped halfway: it never finishes one.
inline std::string waiting_journal_text(std::string_view data_name, std::string_view journal_file) {
  return "an unfinished replacement of " + std::string(data_name) + " waits (" +
         std::string(journal_file) + "); a run or an opening finishes it";
}
// After the data file's full name: "C:\CUST.DAT is in use by another tvor run".
inline constexpr std::string_view MSG_IN_USE = " is in use by another tvor run";

}  // namespace tvor
