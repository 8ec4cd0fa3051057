/*
 * Tests the DOS-style file services over a temporary host tree that acts as drive C:. They cover
 * handles, positioned and sequential reads and writes, and DOS error codes, plus renaming,
 * searching, path resolution, environment lookup, deletion and the record of the last failure.
 * Faults come from a FaultyHostIo made active by ScopedHostIo for the length of its scope. Device
 * failures go through a critical-error handler, set with set_critical_error_handler and reset to
 * nullptr at the end of each test that sets it.
 */
#include "runtime/dos/file_services.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "../platform/temp_tree.h"
#include "platform/host_io.h"

namespace tvor {
namespace {

using testing::TempTree;

// After 11 bytes and then 2, the file holds 13. Seeking to 6 leaves the 7 bytes "world!!" to read.
// write_file returns 0 on success, while write_text returns the count.
TEST(FileServices, ReadWriteSeekAndTheirErrors) {
  TempTree t;
  FileHandle h = create_file("C:\\OUT.DAT", 0);
  ASSERT_NE(h, NO_FILE);
  EXPECT_TRUE(t.exists("OUT.DAT"));
  EXPECT_EQ(write_file(h, "hello world", 11), 0);
  EXPECT_EQ(write_text(h, "!!"), 2);
  EXPECT_EQ(seek_file(h, 6, 0), 6);
  char buf[16] = {};
  EXPECT_EQ(read_file(h, buf, 16), 7);
  EXPECT_STREQ(buf, "world!!");
  // A read at the end returns 0 and leaves the last DOS error at 0.
  EXPECT_EQ(read_file(h, buf, 16), 0);  // at the end: 0, not -1
  EXPECT_EQ(last_dos_error(), 0);
  EXPECT_EQ(seek_file(h, 0, 2), 13);
  EXPECT_EQ(write_at(h, "J", 1, 0), 0);
  EXPECT_EQ(read_at(h, buf, 5, 0), 5);
  EXPECT_EQ(std::string(buf, 5), "Jello");
  // read_at past the end returns 0 bytes rather than failing.
  EXPECT_EQ(read_at(h, buf, 5, 100), 0);
  EXPECT_EQ(file_size(h), 13);
  // Cutting the size to 4 leaves "Jell" on the host once the file is closed.
  EXPECT_EQ(set_file_size(h, 4), 0);
  EXPECT_EQ(flush_file(h), 0);
  EXPECT_EQ(close_file(h), 0);
  EXPECT_EQ(t.read("OUT.DAT"), "Jell");

  // Closing NO_FILE succeeds, but reading or writing through it fails with DOS_INVALID_HANDLE.
  EXPECT_EQ(close_file(NO_FILE), 0);
  EXPECT_EQ(read_file(NO_FILE, buf, 1), -1);
  EXPECT_EQ(last_dos_error(), DOS_INVALID_HANDLE);
  EXPECT_EQ(write_file(NO_FILE, buf, 1), -1);
  EXPECT_EQ(last_dos_error(), DOS_INVALID_HANDLE);

  struct Case {
    const char* name;
    int mode;
    int error;
  } opens[] = {
      {"C:\\MISSING.DAT", OPEN_READ, DOS_FILE_NOT_FOUND},
      {"C:\\NODIR\\X.DAT", OPEN_READ, DOS_PATH_NOT_FOUND},
      {"Q:\\X.DAT", OPEN_READ, DOS_INVALID_DRIVE},
      {"C:\\", OPEN_READ, DOS_ACCESS_DENIED},
      {"C:\\OUT.DAT", 7, 12},
  };
  // Each failed open returns NO_FILE and sets its DOS code. A missing file, a missing directory
  // and an unknown drive each have their own code; a directory opened as a file is access denied.
  for (const auto& c : opens) {
    EXPECT_EQ(open_file(c.name, c.mode), NO_FILE) << c.name;
    EXPECT_EQ(last_dos_error(), c.error) << c.name;
  }
  // The lower-case, blank-padded name still finds OUT.DAT. A handle opened for reading refuses
  // writes as an invalid handle.
  h = open_file("out.dat   ", OPEN_READ);
  ASSERT_NE(h, NO_FILE);
  EXPECT_EQ(write_file(h, "x", 1), -1);
  EXPECT_EQ(last_dos_error(), DOS_INVALID_HANDLE);
  close_file(h);
}

// Both write forms share one loop, so they report failures alike.
TEST(FileServices, WriteFailuresAreReportedAlikeByBothForms) {
  struct Case {
    const char* what;
    int64_t space_left;  // -1: unlimited
    int fail_write_at;   // 0: none
    int expected_error;
  };
  // With room for 60 bytes, a 100-byte write is cut short and then finds no room; both that and a
  // full disk report access denied. A device failure answered with Fail reports a general failure.
  const Case cases[] = {
      {"full part-way: a short write, then no room", 60, 0, DOS_ACCESS_DENIED},
      {"full before the first byte", 0, 0, DOS_ACCESS_DENIED},
      {"device failure answered with Fail", -1, 1, DOS_GENERAL_FAILURE},
  };
  // The handler always answers Fail, so the device failure is not retried.
  set_critical_error_handler([](int, char) { return CRITICAL_FAIL; });
  for (const Case& c : cases) {
    for (bool positioned : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (positioned ? " (write_at)" : " (write_file)"));
      // A fresh tree for each run means each file starts empty on an unfaulted host.
      TempTree t;
      FileHandle h = create_file("FULL.DAT", 0);
      FaultyHostIo faulty;
      faulty.space_left = c.space_left;
      faulty.fail_write_at = c.fail_write_at;
      ScopedHostIo scope(faulty);
      char buf[100] = {};
      EXPECT_EQ(positioned ? write_at(h, buf, 100, 0) : write_file(h, buf, 100), -1);
      EXPECT_EQ(last_dos_error(), c.expected_error);
      close_file(h);
    }
  }
  set_critical_error_handler(nullptr);
}

TEST(FileServices, DeviceErrorsGoToTheCriticalHandler) {
  TempTree t;
  FaultyHostIo faulty;
  faulty.fail_write_at = 1;  // EIO: a general failure
  ScopedHostIo scope(faulty);
  FileHandle h = create_file("DEV.DAT", 0);
  int calls = 0;
  // The handler gets the DOS code and the drive letter. Retry makes the same write run again, and
  // it succeeds after one call.
  set_critical_error_handler([&](int code, char drive) {
    EXPECT_EQ(code, DOS_GENERAL_FAILURE);
    EXPECT_EQ(drive, 'C');
    ++calls;
    return CRITICAL_RETRY;
  });
  EXPECT_EQ(write_file(h, "abc", 3), 0);  // retried once, then written
  EXPECT_EQ(calls, 1);
  // Pointing fail_write_at one past the writes so far makes the very next host write fail.
  faulty.fail_write_at = faulty.writes + 1;
  set_critical_error_handler([](int, char) { return CRITICAL_FAIL; });
  EXPECT_EQ(write_file(h, "abc", 3), -1);
  EXPECT_EQ(last_dos_error(), DOS_GENERAL_FAILURE);
  set_critical_error_handler(nullptr);
  close_file(h);
  // Only the first "abc" is on disk: the second write, answered with Fail, added nothing.
  EXPECT_EQ(t.read("DEV.DAT"), "abc");
}

// The new contents replace the old file under its existing host spelling, cust.dat, so no second
// CUST.DAT appears.
TEST(FileServices, RenameReplaceIsAtomicAndRefusesItself) {
  TempTree t;
  t.file("NEW.T00", "new contents");
  t.file("cust.dat", "old contents");
  EXPECT_EQ(rename_replace("NEW.T00", "CUST.DAT"), 0);
  EXPECT_FALSE(t.exists("NEW.T00"));
  EXPECT_FALSE(t.exists("CUST.DAT"));  // the existing host spelling was replaced
  EXPECT_EQ(t.read("cust.dat"), "new contents");

  struct Case {
    const char* from;
    const char* to;
    int error;
  } refused[] = {
      {"cust.dat   ", "CUST.DAT", DOS_INVALID_DATA},
      {"C:\\CUST.DAT", "CUST.DAT", DOS_INVALID_DATA},  // one file, two names
      {"MISSING.DAT", "CUST.DAT", DOS_FILE_NOT_FOUND},
      {"CUST.DAT", "NODIR\\CUST.DAT", DOS_PATH_NOT_FOUND},
  };
  // The same file under two spellings or two paths is refused as invalid data. A missing source is
  // file-not-found, and a missing target directory is path-not-found.
  for (const auto& c : refused) {
    EXPECT_EQ(rename_replace(c.from, c.to), -1) << c.from;
    EXPECT_EQ(last_dos_error(), c.error) << c.from;
  }
  EXPECT_EQ(t.read("cust.dat"), "new contents");

  // A failing fsync or rename leaves both files as they were.
  t.file("NEXT.T00", "next");
  // Case 0 fails the first fsync and case 1 the first rename. In both, the source and the target
  // keep their contents.
  for (int which = 0; which < 2; ++which) {
    FaultyHostIo faulty;
    (which == 0 ? faulty.fail_fsync_at : faulty.fail_rename_at) = 1;
    ScopedHostIo scope(faulty);
    EXPECT_EQ(rename_replace("NEXT.T00", "CUST.DAT"), -1);
    EXPECT_EQ(t.read("NEXT.T00"), "next");
    EXPECT_EQ(t.read("cust.dat"), "new contents");
  }
}

TEST(FileServices, FindFirstAndNextListVisibleEntries) {
  TempTree t;
  t.file("Data/a.tal", "12345");
  t.file("Data/B.TAL");
  t.file("Data/c.dat");
  t.file("Data/long-name-file.tal");
  t.dir("Data/Sub");
  // Gathers every name find_first and find_next return for a pattern, each followed by a blank.
  auto names = [](const char* pattern) {
    std::string out;
    FindRecord r;
    for (int rc = find_first(pattern, r); rc == 0; rc = find_next(r))
      out += std::string(r.name) + " ";
    return out;
  };
  EXPECT_EQ(names("C:\\DATA\\*.TAL"), "A.TAL B.TAL ");
  // Only DOS-form names are listed, so the long name is left out. A subdirectory lists . and ..,
  // while the root lists neither.
  EXPECT_EQ(names("C:\\DATA\\*.*"), ". .. A.TAL B.TAL C.DAT SUB ");
  EXPECT_EQ(names("C:\\*.*"), "DATA ");
  EXPECT_EQ(names("C:\\DATA\\?.DAT"), "C.DAT ");
  FindRecord r;
  // A single name, given in lower case, is found; its size is filled in and it has no directory
  // bit. No second match follows.
  ASSERT_EQ(find_first("data\\a.tal", r), 0);
  EXPECT_EQ(r.size, 5u);
  EXPECT_EQ(r.attribute & ATTR_DIRECTORY, 0);
  EXPECT_EQ(find_next(r), -1);
  EXPECT_EQ(last_dos_error(), DOS_NO_MORE_FILES);
  // A directory named exactly reports ATTR_DIRECTORY alone. No match reports no-more-files, and a
  // missing directory reports path-not-found.
  ASSERT_EQ(find_first("DATA\\SUB", r), 0);
  EXPECT_EQ(r.attribute, ATTR_DIRECTORY);
  EXPECT_EQ(find_first("DATA\\*.XYZ", r), -1);
  EXPECT_EQ(last_dos_error(), DOS_NO_MORE_FILES);
  EXPECT_EQ(find_first("NODIR\\*.*", r), -1);
  EXPECT_EQ(last_dos_error(), DOS_PATH_NOT_FOUND);
}

TEST(FileServices, DirectoriesAndFullPaths) {
  TempTree t;
  t.file("Data/cust.dat");
  t.file("Data/Sub/x.dat");
  t.file("top.dat");
  std::string dir;
  std::string p = "C:\\DATA\\SUB\\   ";
  // change_dir trims the trailing blanks from its argument in place.
  ASSERT_EQ(change_dir(p), 0);
  EXPECT_EQ(p, "C:\\DATA\\SUB\\");
  ASSERT_EQ(get_dir(0, dir), 0);
  // get_dir gives the path without the drive or the leading backslash; the drive letter may be
  // either case.
  EXPECT_EQ(dir, "DATA\\SUB");
  EXPECT_EQ(get_dir('c', dir), 0);
  EXPECT_EQ(get_dir('Q', dir), -1);
  EXPECT_EQ(last_dos_error(), DOS_INVALID_DRIVE);
  EXPECT_EQ(select_drive('q'), -1);
  EXPECT_EQ(last_dos_error(), DOS_INVALID_DRIVE);
  EXPECT_EQ(select_drive('c'), 0);
  p = "C:\\NOPE";
  EXPECT_EQ(change_dir(p), -1);
  EXPECT_EQ(last_dos_error(), DOS_PATH_NOT_FOUND);

  struct Case {
    const char* name;
    int result;
    const char* full;
  } cases[] = {
      {"", 0, "C:\\DATA\\SUB\\"},
      {"C:", 0, "C:\\DATA\\SUB\\"},
      {"x.dat", 0, "C:\\DATA\\SUB\\X.DAT"},
      {"  ..\\CUST.DAT  ", 0, "C:\\DATA\\CUST.DAT"},
      {"..", 0, "C:\\DATA\\"},
      {"C:\\DATA\\.", 0, "C:\\DATA\\"},
      {"\\", 0, "C:\\"},
      {"C:\\..\\..\\TOP.DAT", 0, "C:\\TOP.DAT"},
      {"\\DATA\\SUB", 0, "C:\\DATA\\SUB\\"},
      {"\\DATA\\NEW.DAT", 0, "C:\\DATA\\NEW.DAT"},
      {"\\DATA\\*.DAT", 0, "C:\\DATA\\*.DAT"},
      {"\\NODIR\\X.DAT", -1, nullptr},
      {"Q:\\X.DAT", -1, nullptr},
  };
  // full_path uppercases and resolves against DATA\SUB. Empty or bare "C:" gives the directory
  // with a trailing backslash, and .. above the root stays at the root. Wildcards and
  // not-yet-existing files resolve, while a missing directory or drive gives -1. The name keeps
  // its length, and the directory and drive are unchanged.
  for (const auto& c : cases) {
    std::string name = c.name, out;
    EXPECT_EQ(full_path(name, out), c.result) << c.name;
    if (c.full != nullptr) {
      EXPECT_EQ(out, c.full) << c.name;
    }
    EXPECT_EQ(name.size(), std::string(c.name).size()) << c.name;
    ASSERT_EQ(get_dir(0, dir), 0);
    EXPECT_EQ(dir, "DATA\\SUB") << c.name;
    EXPECT_EQ(current_drive(), 'C');
  }
  // The name is left-aligned and uppercased in place at its length: "  a.b  " of 7 becomes "A.B
  // ".
  std::string moved = "  a.b  ", out;
  full_path(moved, out);
  EXPECT_EQ(moved, "A.B    ");

  // file_exists returns 1 for a file and 0 for a directory. It returns -1 for a missing name, a
  // trailing backslash, or the 11-character LONGNAME123, which is longer than a DOS name.
  EXPECT_EQ(file_exists("\\DATA\\CUST.DAT"), 1);
  EXPECT_EQ(file_exists("\\DATA"), 0);
  EXPECT_EQ(file_exists("\\DATA\\MISSING.DAT"), -1);
  EXPECT_EQ(file_exists("\\DATA\\"), -1);
  EXPECT_EQ(file_exists("\\DATA\\LONGNAME123.DAT"), -1);
}

TEST(FileServices, FindOnPathAndEnvironment) {
  TempTree t;
  t.file("Conf/OPTIONS.CTL", "opt");
  t.file("Data/x.txt");
  t.file("COLORS.CTL", "col");
  std::string found;
  // Each ;-separated directory is tried in turn, and found receives the full name opened.
  FileHandle h = find_on_path("C:\\NONE;C:\\CONF\\", "OPTIONS.CTL", OPEN_READ, found);
  EXPECT_NE(h, NO_FILE);
  EXPECT_EQ(found, "C:\\CONF\\OPTIONS.CTL");
  close_file(h);
  // With an empty path, only the name part is opened, in the current directory.
  h = find_on_path("", "C:\\ELSEWHERE\\COLORS.CTL", OPEN_READ, found);
  EXPECT_NE(h, NO_FILE);
  EXPECT_EQ(found, "COLORS.CTL");  // its name part, in the current directory
  close_file(h);
  // When nothing is found, found is cleared.
  EXPECT_EQ(find_on_path("C:\\CONF;C:\\DATA", "MISSING.CTL", OPEN_READ, found), NO_FILE);
  EXPECT_EQ(found, "");

  // A FIFO is not a file: it is refused (access denied) and the search goes on.
  ASSERT_EQ(::mkfifo(t.host("OPTIONS.CTL").c_str(), 0644), 0);
  EXPECT_EQ(open_file("C:\\OPTIONS.CTL", OPEN_READ), NO_FILE);
  EXPECT_EQ(last_dos_error(), DOS_ACCESS_DENIED);
  EXPECT_EQ(create_file("C:\\OPTIONS.CTL", 0), NO_FILE);
  EXPECT_EQ(last_dos_error(), DOS_ACCESS_DENIED);
  // With the FIFO refused, the search goes on to C:\CONF. Searching only C:\DATA finds nothing.
  h = find_on_path("C:\\CONF", "OPTIONS.CTL", OPEN_READ, found);
  EXPECT_NE(h, NO_FILE);
  EXPECT_EQ(found, "C:\\CONF\\OPTIONS.CTL");
  close_file(h);
  EXPECT_EQ(find_on_path("C:\\DATA", "OPTIONS.CTL", OPEN_READ, found), NO_FILE);
  EXPECT_EQ(found, "");

  // get_env_text drops trailing blanks, tabs, CR and LF. A limit of 0 fails and leaves v as it
  // was, and a limit of 3 keeps 2 characters. An unset name fails and clears v.
  setenv("TVOR_TEST_VALUE", "abc \t\r\n", 1);
  std::string v = "untouched";
  EXPECT_EQ(get_env_text("TVOR_TEST_VALUE", v, 0), -1);
  EXPECT_EQ(v, "untouched");
  EXPECT_EQ(get_env_text("TVOR_TEST_VALUE", v, 80), 0);
  EXPECT_EQ(v, "abc");
  EXPECT_EQ(get_env_text("TVOR_TEST_VALUE", v, 3), 0);
  EXPECT_EQ(v, "ab");
  EXPECT_EQ(get_env_text("TVOR_TEST_NOT_SET", v, 80), -1);
  EXPECT_EQ(v, "");
  // PATH is read from TVOR_PATH and is "Z:\" when that is unset.
  unsetenv("TVOR_PATH");
  EXPECT_EQ(get_env_text("PATH", v, 255), 0);
  EXPECT_EQ(v, "Z:\\");
  setenv("TVOR_PATH", "C:\\CONF;Z:\\", 1);
  EXPECT_EQ(get_env_text("PATH", v, 255), 0);
  EXPECT_EQ(v, "C:\\CONF;Z:\\");
  unsetenv("TVOR_PATH");
}

TEST(FileServices, DeleteFile) {
  TempTree t;
  t.file("gone.dat");
  t.dir("KEEP");
  // A second delete finds nothing to delete. A directory is refused as access denied and stays in
  // place.
  EXPECT_EQ(delete_file("GONE.DAT"), 0);
  EXPECT_FALSE(t.exists("gone.dat"));
  EXPECT_EQ(delete_file("GONE.DAT"), -1);
  EXPECT_EQ(last_dos_error(), DOS_FILE_NOT_FOUND);
  EXPECT_EQ(delete_file("KEEP"), -1);
  EXPECT_EQ(last_dos_error(), DOS_ACCESS_DENIED);
  EXPECT_TRUE(t.exists("KEEP"));
}


// The record of the last failure names the file in full and gives the host's
// reason, where the DOS error alone says "access denied" for most of them.
TEST(FileServices, TheLastFailureNamesTheFileAndTheHostsReason) {
  struct Case {
    const char* what;
    std::function<void(FaultyHostIo&)> fault;
    std::function<void()> call;
    std::string expected;
  };
  // Each record reads "cannot <verb> C:\<full name>: <host reason>". Opening for read-write counts
  // as a write. Deleting a missing name records nothing.
  const Case cases[] = {
      {"a missing file opened", [](FaultyHostIo&) {},
       [] { EXPECT_EQ(open_file("MISSING.DAT", OPEN_READ), NO_FILE); },
       "cannot read C:\\MISSING.DAT: no such file or directory"},
      {"a file created in a missing folder", [](FaultyHostIo&) {},
       [] { EXPECT_EQ(create_file("C:\\NODIR\\NEW.DAT", 0), NO_FILE); },
       "cannot write C:\\NODIR\\NEW.DAT: no such file or directory"},
      {"a folder opened as a file", [](FaultyHostIo&) {},
       [] { EXPECT_EQ(open_file("SUB", OPEN_READ_WRITE), NO_FILE); },
       "cannot write C:\\SUB: is a directory"},
      {"a file created on a read-only file system",
       [](FaultyHostIo& f) { f.read_only = true; },
       [] { EXPECT_EQ(create_file("sub\\new.t00", 0), NO_FILE); },
       "cannot write C:\\SUB\\NEW.T00: read-only file system"},
      {"an existing file opened for writing there", [](FaultyHostIo& f) { f.read_only = true; },
       [] { EXPECT_EQ(open_file("OLD.DAT", OPEN_READ_WRITE), NO_FILE); },
       "cannot write C:\\OLD.DAT: read-only file system"},
      {"a disk that fills part-way through a write",
       [](FaultyHostIo& f) { f.space_left = 60; },
       [] {
         FileHandle h = open_file("OLD.DAT", OPEN_READ_WRITE);
         char buf[100] = {};
         EXPECT_EQ(write_file(h, buf, 100), -1);
         EXPECT_EQ(last_dos_error(), DOS_ACCESS_DENIED);
         EXPECT_EQ(close_file(h), 0);  // the success after it keeps the reason
       },
       "cannot write C:\\OLD.DAT: no space left on device"},
      {"a full disk met by a positioned write", [](FaultyHostIo& f) { f.space_left = 0; },
       [] {
         FileHandle h = open_file("OLD.DAT", OPEN_READ_WRITE);
         EXPECT_EQ(write_at(h, "x", 1, 5), -1);
         close_file(h);
       },
       "cannot write C:\\OLD.DAT: no space left on device"},
      {"a failing flush", [](FaultyHostIo& f) { f.fail_fsync_at = 1; },
       [] {
         FileHandle h = open_file("OLD.DAT", OPEN_READ_WRITE);
         EXPECT_EQ(flush_file(h), -1);
         close_file(h);
       },
       "cannot write C:\\OLD.DAT: input/output error"},
      {"a rename on a read-only file system", [](FaultyHostIo& f) { f.read_only = true; },
       [] { EXPECT_EQ(rename_replace("OLD.DAT", "NEW.DAT"), -1); },
       "cannot rename C:\\OLD.DAT to C:\\NEW.DAT: read-only file system"},
      {"a rename onto itself", [](FaultyHostIo&) {},
       [] { EXPECT_EQ(rename_replace("OLD.DAT", "old.dat  "), -1); },
       "cannot rename C:\\OLD.DAT to C:\\OLD.DAT: invalid argument"},
      {"a deletion refused", [](FaultyHostIo& f) { f.fail_unlink_ending = ".DAT"; },
       [] { EXPECT_EQ(delete_file("OLD.DAT"), -1); },
       "cannot delete C:\\OLD.DAT: permission denied"},
      {"a missing name deleted: nothing to say", [](FaultyHostIo&) {},
       [] { EXPECT_EQ(delete_file("GONE.DAT"), -1); }, ""},
      {"a failure on a worker thread", [](FaultyHostIo& f) { f.read_only = true; },
       [] {
         // A failure recorded on a worker thread is seen on the main thread after join.
         std::thread worker([] { EXPECT_EQ(create_file("SORT.KTP", 0), NO_FILE); });
         worker.join();
       },
       "cannot write C:\\SORT.KTP: read-only file system"},
  };
  set_critical_error_handler([](int, char) { return CRITICAL_FAIL; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree t;
    t.file("OLD.DAT", "old");
    t.dir("SUB");
    // Clearing the record first means each case sees only its own failure.
    forget_file_failure();
    FaultyHostIo faulty;
    c.fault(faulty);
    {
      ScopedHostIo scope(faulty);
      c.call();
    }
    EXPECT_EQ(file_failure_text(last_file_failure()), c.expected);
    // Later successes keep it; only forgetting clears it.
    FileHandle h = open_file("OLD.DAT", OPEN_READ);
    EXPECT_EQ(close_file(h), 0);
    EXPECT_EQ(file_failure_text(last_file_failure()), c.expected);
    forget_file_failure();
    EXPECT_EQ(file_failure_text(last_file_failure()), "");
  }
  set_critical_error_handler(nullptr);
}

}  // namespace
}  // namespace tvor
