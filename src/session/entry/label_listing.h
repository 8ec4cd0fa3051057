// `tvor SOURCE --labels`: the FILE labels a source program declares, one per
// line on standard output, for shell completion and scripts. Nothing is
// written but that: no error file, no screen.
#pragma once

#include <string>
#include <vector>

namespace tvor {

// The FILE labels `source` declares, in source order (the mapping file's
// sections are checked against them). Nothing is written and nothing shown.
// 0, or -1 when the source cannot be read. The runtime must be started.
int source_file_labels(const std::string& source, std::vector<std::string>& labels);

// Compiles `source` (".TAL" added when it has no extension) for its labels
// and prints them. 0 when it declares at least one; EXIT_SESSION_FAILED (4)
// with a line on standard error when the source cannot be read or declares
// none. The runtime must be started.
int list_file_labels(const std::string& source);

}  // namespace tvor
