// `tvor SOURCE --labels`: the FILE labels a source program declares, one per
// line on standard output, for shell completion and scripts. Nothing is
// written but that: no error file, no screen.
#pragma once

#include <string>

namespace tvor {

// Compiles `source` (".TAL" added when it has no extension) for its labels
// and prints them. 0 when it declares at least one; EXIT_SESSION_FAILED (4)
// with a line on standard error when the source cannot be read or declares
// none. The runtime must be started.
int list_file_labels(const std::string& source);

}  // namespace tvor
