// Putting back the families a backup kept (datafile/family/family_backup.h),
// all of them or none, through the same cut-over that puts a set of new
// families in place (datafile/family/family_set.h).
//
// Each family is locked as a run locks it, and a replacement of it that
// stopped halfway is finished first, as an opening would. Its members are
// then compared with what the run left (the manifest's "new" members):
// a family changed since (a member added, gone, or holding other bytes) is
// refused unless forced, a family that already is as the backup has it is
// left alone. The copies in the backup are checked against their sums, then
// copied (never linked: the restored files are written on again, the backup
// must not be) under the family's work names, flushed, and put in place
// together with the deletion of the members the old family did not have.
// A family the run created (no member before it) is deleted afterwards,
// its data file first, since the cut-over never deletes a data file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "datafile/family/backup_manifest.h"

namespace tvor {

// One family to put back: what the manifest kept, and the DOS name its data
// file bears now (on a drive that reaches the family's folder).
struct RestoreTarget {
  const BackupFamily* kept = nullptr;
  std::string data_name;
};

constexpr int RESTORE_DONE = 0;
// Every family already is as the backup has it: nothing was written.
constexpr int RESTORE_NOTHING_TO_DO = 1;
// Refused before anything was written (a family changed, in use, a damaged
// backup or journal): `why` says which and why.
constexpr int RESTORE_REFUSED = -1;
// Failed while putting back: every family is still as it was, or the
// cut-over was committed and the next opening of any file finishes it;
// `why` says which.
constexpr int RESTORE_FAILED = -2;

struct RestoreResult {
  int code = RESTORE_DONE;
  std::string why;
  // RESTORE_FAILED because `stop` asked for it before the cut-over: every
  // work file is gone and every family as it was.
  bool stopped = false;
  // Families restored over members changed since the backup (with force):
  // "C:\CUST.DAT had changed since the backup (CUST.K01 holds other bytes)".
  std::vector<std::string> forced;
  // Families that needed nothing.
  std::vector<std::string> already;
};

// Restores `targets` from the backup folder `backup_folder` (a host path).
// With `force` a family changed since the backup is restored all the same.
// `stop` (when set) is asked before each kept file is copied and before the
// cut-over; once the cut-over begins it is no longer asked.
RestoreResult restore_families(const std::string& backup_folder,
                               const std::vector<RestoreTarget>& targets, bool force,
                               const std::function<bool()>& stop = {});

}  // namespace tvor
