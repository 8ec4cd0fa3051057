// Structural checks of an open data file, its memo file and its key files,
// for tvdump --verify and for tests. Each check stops at the first problem and
// describes it in `problem`.
#pragma once

#include <string>

#include "datafile/file_control.h"

namespace tvor {

// Header fields that later reads rely on: a file with memos (FILE_MEMO) has
// room for memo text (memo_size > 0).
bool verify_header(const FileControl& file, std::string& problem);

// The header (verify_header), no rename journal waiting (a damaged one named as such), data_offset
// against the descriptor area, the file size against the record count, the
// deleted chain (links, loops, count) and the live-record bounds.
bool verify_records(const FileControl& file, std::string& problem);

// Every live record's memo chain: blocks inside the file, no loops, no block
// shared between chains, free chain sound, no unfinished replacement of the
// memo file. True when the file has no memos.
bool verify_memos(const FileControl& file, std::string& problem);

// Every KEY's key file (NAME.Knn) against the records: header, levels, page
// links and parents, entries in key order, and exactly the live records'
// entries (OPT keys leave out null ones). INDEX declarations have no file.
bool verify_key_files(const FileControl& file, std::string& problem);

}  // namespace tvor
