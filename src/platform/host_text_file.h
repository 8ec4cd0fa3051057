// Whole text files at host paths that the user names for scripts (the report
// of a run), as opposed to the DOS names of the data files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tvor {

// Creates (or replaces) the host file `path` holding `text`, flushed to disk.
// 0, or -errno.
int write_host_text_file(const std::string& path, std::string_view text);

// Reads the whole host file `path` into `text`: a regular file of at most
// `max_bytes`. 0, or -errno (-EFBIG when it is larger).
int read_host_text_file(const std::string& path, uint64_t max_bytes, std::string& text);

// Replaces (or creates) the host file `path` with `text` in one rename: the
// text goes to a work file beside it first, flushed, so a failure half way
// leaves the old file as it was. 0, or -errno (the work file is removed).
int replace_host_text_file(const std::string& path, std::string_view text);

// Whether `path` can be written as such a file, tried without changing it: an
// existing file is opened for writing and left as it is, a missing one is
// created and deleted again. 0, or -errno.
int probe_host_text_file(const std::string& path);

}  // namespace tvor
