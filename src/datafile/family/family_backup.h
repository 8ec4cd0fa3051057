// Keeping the old family of every data file a run changes, before the first
// rename, in a backup folder the user names (a host path): the data file,
// its memo file, its key files and its duplicate report, byte for byte, with
// a manifest (datafile/family/backup_manifest.h) that a restore goes by.
//
// One backup folder holds one run: every family that run changes, each in a
// sub-folder of its own ("1-CUST.DAT", "2-ORDERS.DAT"), so families of one
// name from different folders never meet. A folder that holds a manifest
// already is refused before anything is written: it is the only way back
// to the files as they were before that earlier run.
//
// A member that the new family replaces by a rename is kept by a hard link
// where the backup folder is on the same file system: the rename takes the
// old file out of the family, and the link is then its only name. Every
// other member (one that stays in place, which programs go on writing to)
// and every member on another file system is copied and flushed. The
// manifest records each member's size and sum before the run and after it;
// the sums after are those of the work files that will bear the final names,
// taken before the first rename, so the manifest is whole before anything
// changes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datafile/family/backup_manifest.h"
#include "datafile/family/rename_journal.h"

namespace tvor {

class FamilyBackup {
 public:
  // `folder`: the backup folder, a host path.
  explicit FamilyBackup(std::string folder);

  // Before a run writes anything: 0, or -1 with why() when the folder is a
  // file or already holds a backup. A folder that is not there is fine (it
  // is made by the first keep).
  int check();

  // Keeps the family of `data_name` (a DOS name) as it is now, and records
  // what `renames` (complete, flushed work files over their final names, as
  // DOS names) and `removals` (members the cut-over deletes, DOS names) will
  // leave. Call it for every family before its first rename. 0, or -1 with
  // why(); what this call made is gone again, earlier families stay.
  int keep(std::string_view data_name, const std::vector<FamilyRename>& renames,
           const std::vector<std::string>& removals = {});

  // Writes the manifest and flushes it with the folder: after the last keep,
  // before the first rename. 0, or -1 with why().
  int finish();

  // Deletes everything keep and finish made (the folder too when it made
  // it): for a run that renamed nothing after all. Best effort.
  void discard();

  const std::string& folder() const { return folder_; }
  const std::string& why() const { return why_; }
  const BackupManifest& manifest() const { return manifest_; }

 private:
  int fail(const std::string& what, int result);

  std::string folder_;
  std::string why_;
  BackupManifest manifest_;
  bool folder_made_ = false;          // this backup created the folder
  std::vector<std::string> folders_;  // family sub-folders made, in order
  std::vector<std::string> files_;    // files made, in order
  bool manifest_written_ = false;
};

}  // namespace tvor
