// The manifest of a backup folder: which data file families a run kept
// there, what each member held before the run (the copies in the folder)
// and what the run left in place, so that a later restore puts the old
// family back only over files nobody has changed since.
//
// A text file, MANIFEST in the backup folder, lines ending in LF, fields
// separated by one blank. A text field that may hold anything (host folders)
// comes last on its line with every byte below "!", above "~" and "%"
// itself written as "%XX" (two upper-case hex digits).
//
//   manifest = "TVOR-BACKUP 1" LF
//              "time " date "T" time LF        the run's clock: 2026-12-13T13:53:03
//              family+
//              "check " hex16 LF               FNV-1a 64 of every byte before this line
//   family   = "family " folder " " dos-name LF   the copies' sub-folder, the data file's DOS name
//              "drive " letter " " host-path LF   the host folder of the name's drive then
//              "folder " host-path LF             the host folder the family lies in
//              ("old " member " " size " " hex16 LF)*   each member before the run
//              ("new " member " " size " " hex16 LF)*   each member after it
//              "end" LF
//   member   = a file name of the family, upper case (CUST.DAT, CUST.MEM, CUST.K01, CUST.BLD)
//   size     = decimal bytes; hex16 = the FNV-1a 64 sum of the file, 16 lower-case hex digits
//
// No owner ID is written: the copies are the files' own bytes, scrambled as
// they were. A family without "old" lines had no file before the run (it was
// created); one without "new" lines has none after it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_file_copy.h"

namespace tvor {

// The manifest's file name in a backup folder.
constexpr const char BACKUP_MANIFEST_NAME[] = "MANIFEST";

struct BackupMember {
  std::string name;  // the member's DOS file name, "CUST.K01"
  FileDigest digest;
  bool operator==(const BackupMember&) const = default;
};

struct BackupFamily {
  std::string folder;       // sub-folder of the backup folder holding the old members
  std::string dos_name;     // the data file as the run named it, "C:\DATA\CUST.DAT"
  char drive = 'C';         // the drive of dos_name
  std::string drive_root;   // that drive's host folder at the time of the run
  std::string host_folder;  // the host folder of the family
  std::vector<BackupMember> old_members;
  std::vector<BackupMember> new_members;
  bool operator==(const BackupFamily&) const = default;
};

struct BackupManifest {
  std::string time;  // "2026-12-13T13:53:03"
  std::vector<BackupFamily> families;
  bool operator==(const BackupManifest&) const = default;
};

std::string encode_backup_manifest(const BackupManifest& manifest);

// False, with `why` ("line 7: a member line outside a family"), when `text`
// is not a whole manifest.
bool decode_backup_manifest(const std::string& text, BackupManifest& out, std::string& why);

}  // namespace tvor
