// The file selection dialog's handling of a typed file name: default
// extension, directory names, validity and the full path. The list of
// directories and files is shown by the caller's ShowFileList.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tvor {

// Result codes of select_file.
constexpr int SELECT_CHOSEN = 1;         // chosen with Enter, or the name names an existing file
constexpr int SELECT_CHOSEN_CTRL = -2;   // chosen from the list with Ctrl-Enter
constexpr int SELECT_LEFT = -1;          // the user left the list
constexpr int SELECT_NO_MEMORY = 0;      // no memory for the list
constexpr int SELECT_NOT_FOUND = 2;      // the typed name names no existing file
constexpr int SELECT_INVALID = 3;        // not a valid file name, or a list needed with the screen off
constexpr int SELECT_BAD_DIRECTORY = 4;  // the directory part cannot be made a full path
constexpr int SELECT_EMPTY_LIST = 5;     // the list would be empty

// True for the results after which the name is no longer the one typed: the
// file's full path (1, -2), or the name rebuilt as a full path (2, with the
// default extension added; 3, as far as it could be formed). After the
// others the name is the one given.
constexpr bool name_completed(int result) {
  return result == SELECT_CHOSEN || result == SELECT_CHOSEN_CTRL || result == SELECT_NOT_FOUND ||
         result == SELECT_INVALID;
}

// Shows the list for `pattern` (a name pattern such as "*.TAL") in the
// current directory, which the dialog has set; on a choice puts the full path
// of the file into `chosen`. Returns 1, -2, -1, 0 or 5 as above.
using ShowFileList = std::function<int(const std::string& pattern, std::string& chosen)>;

// Completes and checks the file name in `name` (a blank-padded field; on
// return upper case and padded back to its length). `default_ext` is one or
// more extensions each starting with "." (".TAL"). When a list is needed and
// `show_list` is empty (the screen is off), the result is 3.
// The current drive and directories are the same after the call.
int select_file(std::string& name, std::string_view default_ext,
                const ShowFileList& show_list = {});

}  // namespace tvor
