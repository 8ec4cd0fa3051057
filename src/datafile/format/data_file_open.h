// Opening, closing and unlocking a data file through its FileControl.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "datafile/format/file_control.h"

namespace tvor {

// Opens the data file named in the FileControl with its owner ID: refuses a
// file with a ".LOG" beside it before opening anything, reads header and
// descriptors, opens and checks the memo file when the header has FILE_MEMO
// and allocates the memo buffer and the I/O buffer. Returns and stores the
// status 0, 1, 2, 4, 6, 11 to 17; on every status but 0 both files are closed.
// Key files are neither opened nor checked. An unfinished replacement of the
// family is completed first (finish_family_replacement; status 2 when it
// cannot be or its journal does not fit the family, which is then left as it
// is), and one of the memo file alone (finish_memo_replacement). `mode` is the access of
// both files: read/write for the steps, read-only for inspection.
int open_data_file(FileControl& file, int mode = OPEN_READ_WRITE);

// Completes a replacement that stopped between the data file and its memo
// file: a NAME.M00 with no NAME.T00 beside it is renamed over NAME.MEM.
// 0 (nothing to do, or done) or -1. Run by open_data_file before it opens the
// memo file, unless the file is opened read-only.
int finish_memo_replacement(std::string_view name);

// The live records (deleted ones apart) the header of an existing data file
// states, read without its owner ID; -1 when the file cannot be read, is no
// data file of this format, or its header is scrambled by an owner ID.
int64_t stored_live_records(std::string_view name);

// Clears FILE_LOCKED in the file on disk (the header image in the
// FileControl is the one read). 0, 2 (cannot open) or 6 (bad path).
int unlock_data_file(FileControl& file);

}  // namespace tvor
