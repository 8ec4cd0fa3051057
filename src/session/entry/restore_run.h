// `tvor --restore=DIR [--force]`: puts back the families a run with
// --backup=DIR kept there (datafile/family/family_restore.h), all or none.
// Each family is found in the host folder its manifest names, under the DOS
// name the run used when its drive still reaches that folder, else on a free
// drive letter.
#pragma once

#include <string>

namespace tvor {

// Runs the restore with the runtime started and the screen off. Exit codes:
// 0 restored (or nothing to do), 4 refused with nothing written (no or a
// damaged backup, a family changed since without `force`, a family in
// use), 5 failed while putting back (all old still, or finished at the next
// opening). One line on standard error for each failure or warning; one line
// on standard output per family.
int restore_backup(const std::string& folder, bool force);

}  // namespace tvor
