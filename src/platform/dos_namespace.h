// DOS names over host folders.
//
// The program speaks DOS names (drive letter, "\" or "/", 8.3 components);
// this maps them onto host paths:
//   - a drive table maps letters to host folders: C: is the working folder at
//     start, Z: the program's data folder (share/tvor), TVOR_DRIVES
//     ("D=/srv/data;E=/mnt/old") adds or replaces drives;
//   - each drive has its own current directory; one drive is current;
//   - components match host entries case-insensitively, and only entries whose
//     upper-cased names are valid 8.3 names are visible;
//   - new entries are created upper case, unless a matching entry exists, or a
//     member of a data file's family (.MEM .Knn .T00 .M00 .KTP .BLD .LOG) is
//     created next to an existing data file, whose case it then takes;
//   - ".." never climbs above a drive's root, so no DOS name reaches outside
//     its drive's folder.
// The drive table and the current drive and directories are runtime state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvor {

// DOS error codes the services report (the `last DOS error`).
enum DosError : int {
  DOS_OK = 0,
  DOS_FILE_NOT_FOUND = 2,
  DOS_PATH_NOT_FOUND = 3,
  DOS_TOO_MANY_OPEN_FILES = 4,
  DOS_ACCESS_DENIED = 5,
  DOS_INVALID_HANDLE = 6,
  DOS_INSUFFICIENT_MEMORY = 8,
  DOS_INVALID_DATA = 13,
  DOS_INVALID_DRIVE = 15,
  DOS_NO_MORE_FILES = 18,
  DOS_WRITE_PROTECTED = 19,  // critical: read-only file system
  DOS_NOT_READY = 21,        // critical: medium missing
  DOS_GENERAL_FAILURE = 31,  // critical: I/O error
  DOS_FILE_EXISTS = 80,
};

// The DOS error for a host errno (positive). ENOENT gives 2; callers that know
// a folder was missing report 3 themselves.
int dos_error_from_errno(int host_errno);

// True for the three codes that the critical-error dialog handles.
bool is_critical_dos_error(int dos_error);

// ---- drive table ----

// Builds the drive table: C: = `working_folder`, Z: = `data_folder`, then
// TVOR_DRIVES entries (letter=folder, ";"-separated; bad entries are skipped).
// Makes C: current with "\" as every drive's current directory.
void init_drive_table(const std::string& working_folder, const std::string& data_folder,
                      std::string_view drives_setting);

// Builds the default table once from the process's working folder, the data
// folder and the TVOR_DRIVES variable (no-op when a table exists).
void ensure_drive_table();

// The program's data folder: share/tvor of the build tree when it exists,
// else of the installation.
std::string data_folder();

// Adds or replaces one drive (letter in either case). Tests use it.
void set_drive(char letter, const std::string& host_folder);

// The host folder of a drive, or "" when the letter names no drive.
std::string drive_folder(char letter);

// 'A'..'Z' of the current drive.
char current_drive();
// 0, or DOS_INVALID_DRIVE when the letter names no drive.
int set_current_drive(char letter);

// A drive's current directory in DOS form: upper case, components joined by
// "\", no drive and no leading "\" ("" for the root). drive 0: current drive.
std::string drive_current_dir(char letter);
// Sets it without checking; the caller has resolved the directory.
void set_drive_current_dir(char letter, const std::string& dos_dir);

// ---- names ----

// "\\" and "/" both separate the parts of a DOS path.
inline bool is_path_separator(char c) {
  return c == '\\' || c == '/';
}

// True for the characters an 8.3 name may hold besides its "." (upper-case
// letters, digits and ! # $ % & ' ( ) - _ ` { } @).
bool is_dos_name_char(unsigned char c);

// True when `name` is a valid 8.3 name as it stands (upper-case letters,
// digits, ! # $ % & ' ( ) - _ ` { } @, one optional "." with 1-8 before and
// up to 3 after). "." and ".." are not names.
bool is_dos_83_name(std::string_view name);

// A DOS path taken apart and made absolute on its drive.
struct DosPath {
  char drive = 0;                       // 'A'..'Z'
  std::vector<std::string> components;  // upper case, "." and ".." folded away
  bool trailing_separator = false;
};

// Splits `dos` (relative names start at the drive's current directory),
// upper-cases it and folds "." and ".." (".." at the root stays at the root).
// 0, or DOS_INVALID_DRIVE, or DOS_PATH_NOT_FOUND for a name with a control
// character or an empty (or invalid 8.3) directory component.
int parse_dos_path(std::string_view dos, DosPath& out);

// How resolve_dos_path treats the last component.
enum class ResolveMode {
  existing,   // it must exist
  create,     // it may be missing: then its host name is chosen for creation
  directory,  // it must be an existing directory
};

// The host path of a DOS name. Directory components must exist and be
// directories. 0, or a DOS error (2 missing file, 3 missing folder or bad
// name, 15 bad drive). `exists` tells whether the last component exists.
int resolve_dos_path(std::string_view dos, ResolveMode mode, std::string& host_path,
                     bool* exists = nullptr);

// The host path of a resolved DosPath (same rules).
int resolve_dos_path(const DosPath& path, ResolveMode mode, std::string& host_path,
                     bool* exists = nullptr);

// The DOS form of a drive and components: "C:\DIR\FILE.DAT" (root: "C:\").
std::string dos_path_text(char drive, const std::vector<std::string>& components);

// The DOS name of a host path that lies in a drive's folder (the drive with
// the longest such folder), each component upper-cased; "" when no drive
// holds it or a component is no 8.3 name.
std::string dos_name_of_host_path(const std::string& host_path);

// One visible entry of a host folder.
struct DosDirEntry {
  std::string dos_name;   // upper case 8.3
  std::string host_name;  // as on the host
  bool is_dir = false;
};

// The visible entries of a host folder (valid 8.3 names once upper-cased),
// sorted by DOS name; when two host names give one DOS name, the one spelled
// in upper case wins, else the first in host order. 0 or a DOS error.
int list_dos_dir(const std::string& host_folder, std::vector<DosDirEntry>& out);

// The host name for a new entry `dos_name` in `host_folder`: an existing
// case-insensitive match, else the family case rule, else upper case.
std::string host_name_for_new(const std::string& host_folder, const std::string& dos_name);

}  // namespace tvor
