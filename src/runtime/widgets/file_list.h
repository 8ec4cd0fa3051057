// The file selection list: the directories and matching files of the current
// directory in a window placed by the field anchor; the user walks into
// directories and up through ".." and picks a file. select_file
// (runtime/widgets/file_select.h) prepares the name and calls show_file_list.
#pragma once

#include <string>

#include "runtime/memory/record_list.h"

namespace tvor {

// Directory list elements: a marker (blank for a directory, "!" for a file)
// and up to 14 characters ("NAME\" or "NAME.EXT"; a file without extension
// "NAME.   "), zero-padded to 15 bytes.
constexpr uint32_t DIR_ENTRY_SIZE = 15;
constexpr char DIR_MARKER = ' ';
constexpr char FILE_MARKER = '!';

// Fills `list` (made empty first) with the directories (searched with "*.*";
// ".." when the search gives it, only plain directories) and the visible
// files matching `pattern` in the current directory, sorted by their first 14
// bytes in collation order. Returns 0, or -1 when memory ran out (the list is
// then released).
int build_directory_list(const std::string& pattern, FixedList& list);

// The ShowFileList of select_file: shows the list for `pattern`, walking
// directories, until a file is chosen (1 with Enter, -2 with Ctrl-Enter; the
// full path in `chosen`) or the list is left (-1); 0 when memory ran out, 5
// when the list would be empty.
int show_file_list(const std::string& pattern, std::string& chosen);

}  // namespace tvor
