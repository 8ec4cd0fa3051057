// runtime/dos: The DOS file services: files, folders, names, searches, locks,
// owned handles, the critical-error dialog.
//
// DOS file and path services: the program's thin layer over files, folders
// and drives. The small text operations that names and fixed-width fields
// need are in runtime/text/text_ops.h.
//
// Every operation that touches the host sets the `last DOS error` to 0 first
// and, on failure, to the DOS error code (platform/dos_namespace.h: 2 file not
// found, 3 path not found, 4 too many open files, 5 access denied or short
// write, 6 invalid handle, 13 rename onto itself, 15 invalid drive, 18 no
// more files, 19/21/31 device errors) and returns -1. No operation shows a
// message. All host access goes through platform/host_io.h.
//
// Names are DOS names (platform/dos_namespace.h). Name arguments may carry
// trailing blanks (fixed-width fields); they are cut before use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_namespace.h"
#include "runtime/memory/record_list.h"

namespace tvor {

using FileHandle = int;  // a host descriptor; fits 16 bits in practice
constexpr FileHandle NO_FILE = -1;

// Access modes of open_file (the DOS mode byte; sharing bits 0x70 are accepted
// and ignored).
constexpr int OPEN_READ = 0;
constexpr int OPEN_WRITE = 1;
constexpr int OPEN_READ_WRITE = 2;

// Attribute bits (create_file, FindRecord).
constexpr uint8_t ATTR_READ_ONLY = 0x01;
constexpr uint8_t ATTR_HIDDEN = 0x02;
constexpr uint8_t ATTR_SYSTEM = 0x04;
constexpr uint8_t ATTR_VOLUME = 0x08;
constexpr uint8_t ATTR_DIRECTORY = 0x10;
constexpr uint8_t ATTR_ARCHIVE = 0x20;

// The code of the last failed operation (0 after a success).
int last_dos_error();
void set_last_dos_error(int code);

// Why the last operation on a file failed, as the host tells it: beside the
// `last DOS error` (which says little: a full disk and a read-only folder are
// both "access denied"), the host's errno and the DOS name of the file. The
// runtime's own refusals take the errno that says the same (ENOENT for a
// missing file or folder, EISDIR for a folder opened as a file, ENOSPC for a
// write the disk took only part of). Unlike the last DOS error it outlives the
// calls that succeed after the failure (the closing and deleting on the way
// out of it) until the next failure or forget_file_failure(), and it is one
// for the whole process: a worker thread's failure reaches the session too.
// Deleting a name that is not there records nothing.
enum class FileAction : uint8_t { none, read, write, rename, remove };
struct FileFailure {
  FileAction action = FileAction::none;
  int host_errno = 0;
  std::string name;      // full DOS name ("C:\CUST.T00")
  std::string new_name;  // a rename's new name
};
FileFailure last_file_failure();
void forget_file_failure();
// "cannot write C:\CUST.T00: read-only file system": what could not be done
// to which file and the host's reason (its text for the errno, lower-cased
// as the host's tools write it); "" when nothing failed.
std::string file_failure_text(const FileFailure& failure);
// The host path a DOS name stands for (a missing last component as it would
// be created); "" when the name does not resolve.
std::string host_path_of(std::string_view dos_name);

// The host's text for an errno, lower-cased ("no space left on device").
std::string host_reason(int host_errno);

// Device errors (19 write-protected, 21 not ready, 31 general failure) are
// offered to this handler while the operation runs; it answers
// CRITICAL_RETRY to try again or CRITICAL_FAIL to fail with that code.
// Abort and Ignore are the handler's own business (Abort ends the program).
// Without a handler the operation fails.
constexpr int CRITICAL_IGNORE = 0;
constexpr int CRITICAL_RETRY = 1;
constexpr int CRITICAL_ABORT = 2;
constexpr int CRITICAL_FAIL = 3;
using CriticalErrorHandler = std::function<int(int dos_error, char drive)>;
void set_critical_error_handler(CriticalErrorHandler handler);
// Called first on a worker thread: its device errors fail the call at once
// instead of reaching the handler (which talks to the user on the screen).
void decline_critical_errors_on_this_thread();

// ---- file operations ----

// Opens an existing file; mode & 7 is 0 read, 1 write, 2 read/write.
// The handle, or -1.
FileHandle open_file(std::string_view name, int mode);
// Creates (or truncates) a file, opened read/write; ATTR_READ_ONLY makes it
// read-only for later opens. The handle, or -1.
FileHandle create_file(std::string_view name, uint8_t attributes);
// 0; -1 on failure; handle -1 is accepted and does nothing.
int close_file(FileHandle handle);
// The bytes read (fewer at the end, 0 at the end), or -1.
int32_t read_file(FileHandle handle, void* buffer, uint32_t count);
// 0 when all count bytes were written; -1 otherwise (error 5 for a short write).
int write_file(FileHandle handle, const void* buffer, uint32_t count);
// The text's length, or -1 (error 5 for a short write). Handle 1 is standard output.
int32_t write_text(FileHandle handle, std::string_view text);
// origin 0 start, 1 current, 2 end: the new position, or -1.
int64_t seek_file(FileHandle handle, int64_t offset, int origin);
// 0 or -1.
int delete_file(std::string_view name);
// Puts the file `old_name` in place of `new_name` with one atomic rename after
// the file has been flushed to disk, so that one of the two is always there.
// 0; -1 with error 13 when both names are the same (after cutting and
// upper-casing) or lead to the same file; -1 with the host's error otherwise.
int rename_replace(std::string_view old_name, std::string_view new_name);

// Positioned access for record-level work (no shared file position; the
// position of seek_file is not moved). Same error convention as above.
// The bytes read (fewer at the end, 0 past it), or -1.
int32_t read_at(FileHandle handle, void* buffer, uint32_t count, int64_t offset);
// 0 when all count bytes were written; -1 otherwise (error 5 for a short write).
int write_at(FileHandle handle, const void* buffer, uint32_t count, int64_t offset);
// Flushes the file's data to disk: 0 or -1.
int flush_file(FileHandle handle);
// Starts writing the range to disk without waiting, so that the flush_file
// that must follow finds less to do. A hint: nothing is reported and the
// last error stays as it was.
void start_flush(FileHandle handle, int64_t offset, int64_t length);
// Switches direct transfers (disk to memory past the host's file cache) on
// or off for an open file; nothing is reported. On: the alignment that
// every offset, length and buffer address of its reads and writes must keep
// from then on (> 0), or 0 when its file system has none.
int direct_transfers(FileHandle handle, bool on);
// Flushes the entries of the folder that holds the file or folder `name` (a
// rename, creation or deletion there) to disk: 0 or -1.
int flush_folder(std::string_view name);
// Sets the file's length: 0 or -1.
int set_file_size(FileHandle handle, int64_t length);
// The file's length, or -1.
int64_t file_size(FileHandle handle);

// The MS-DOS find-first record: the attribute, DOS time and date, size and
// the 8.3 name (upper case, zero-terminated). The search state is kept here
// in place of the 21 reserved bytes.
struct FindRecord {
  uint8_t attribute = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t size = 0;
  char name[13] = {};
  // search state
  std::string host_folder;
  std::string pattern;                  // 11-character FCB form
  std::vector<std::string> matches;     // DOS names still to report
  std::vector<std::string> host_names;  // their host names ("" for "." and "..")
  uint32_t next = 0;
};

// pattern may hold * and ? in its last component. Hidden, system and
// directory entries are included, and outside a drive's root "." and ".."
// come first. 0 and the first match, or -1 (18 when nothing matches a
// wildcard pattern, 2 when a plain name is missing, 3 for a bad folder).
int find_first(std::string_view pattern, FindRecord& record);
// 0 and the next match, or -1 with error 18 when there are no more.
int find_next(FindRecord& record);

// ---- drives and directories ----

// letter in either case: 0; -1 with error 15 when it did not become current.
int select_drive(char letter);
// Cuts trailing blanks from `path` (for good) and makes it the current
// directory (its drive current when it has one). 0 or -1.
int change_dir(std::string& path);
// drive 0: the current drive. 0 and the directory without drive and leading
// "\" ("" for the root) in `out`; -1 (error 15).
int get_dir(char drive, std::string& out);
// Moves `name` left and upper-cases it in place, then resolves it to the full
// path in `out` ("C:\DIR\FILE.EXT"; a directory or bare drive ends in "\").
// 0; -1 when its directory does not exist. Current drive and directories are
// the same afterwards.
int full_path(std::string& name, std::string& out);
// 1 an existing entry that is not a plain directory; 0 a plain directory
// (attribute exactly 0x10); -1 invalid path, unresolvable or nothing found.
int file_exists(std::string_view name);
// Opens a configuration or help file: `name` as given, then its name part in
// the current directory, then in each element of `path_list` (";"-separated,
// at most 500 characters). The handle and the name opened in `found`, or -1
// with "" in `found`.
FileHandle find_on_path(std::string_view path_list, std::string_view name, int mode,
                        std::string& found);
// 0 and the variable's value (at most size - 1 characters, trailing blanks,
// tabs, LF, CR and backspaces removed) in `out`; -1 with `out` empty when it
// does not exist, with `out` untouched when size is 0. "PATH" reads the
// program's PATH (TVOR_PATH, default "Z:\").
int get_env_text(const char* variable, std::string& out, size_t size);

// ---- names ----
// Operations that change a name keep its length: a shorter result is
// blank-padded back to the length on entry (a longer one grows the text).

// 1 when the path's syntax is valid for a file name, else 0.
int valid_path(std::string_view path);
// 1 when the component (optionally followed by blanks) is a valid 8.3 name.
int valid_name(std::string_view component);
// The name and extension (no drive, no directory).
std::string name_part(std::string_view path);
// The drive and directory (up to and including the last separator).
std::string dir_part(std::string_view path);
// Adds `ext` (with or without its ".") when the name has a name part and no
// extension.
void default_ext(std::string& name, std::string_view ext);
// Replaces any extension by `ext` when the name has a name part.
void force_ext(std::string& name, std::string_view ext);

// Binary search over a record list sorted by the key field at `offset`:
// compares `length` bytes through the 256-byte `collation` table (nullptr:
// identity). The first node whose key is not below `key` (found set when
// equal), or NO_NODE when every key is below it or the list is empty.
ListNode search_list(const FixedList& list, const void* key, uint32_t offset, uint32_t length,
                     bool& found, const uint8_t* collation = nullptr);

}  // namespace tvor
