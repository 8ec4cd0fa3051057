// tvdump's printing of an open data file as a table or as JSON.
#pragma once

#include <cstdio>

#include "datafile/file_control.h"

namespace tvor {

// Prints header, descriptors and records (fields decoded by type, deleted
// records marked, memo text when the memo file is open).
void dump_text(const FileControl& file, std::FILE* out);
void dump_json(const FileControl& file, std::FILE* out);

}  // namespace tvor
