// The texts the session shows for the results of the data file steps. The
// datafile layer never shows them itself: it hands them to DataFileUi.
#pragma once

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
// After the data file's full name: "C:\CUST.DAT is in use by another tvor run".
inline constexpr std::string_view MSG_IN_USE = " is in use by another tvor run";

}  // namespace tvor
