/*
 * Tests the mapping from DOS names to host paths inside a temporary tree. Lookups ignore case and
 * hide host names that are not 8.3, a zero byte ends a name, and ".." never climbs above the
 * drive's root. Directory listings give each DOS name once. The drive table is read from a
 * setting, each drive keeps its own current directory, and host errno values turn into DOS error
 * numbers.
 */
#include "platform/dos_namespace.h"

#include <gtest/gtest.h>

#include "platform/host_io.h"
#include "temp_tree.h"

namespace tvor {
namespace {

using testing::TempTree;

// Expected host paths are relative to the tree and are made full with t.host. Long host names stay
// hidden even under a "~1" short form, and a doubled separator, a tab, a second dot, a name part
// over 8 characters or a wildcard is a path error rather than a missing file.
TEST(DosNamespace, ResolvesCaseInsensitivelyAndHidesNon83Names) {
  TempTree t;
  t.file("Data/cust.dat");
  t.file("Data/long-name-file.txt");
  t.file("readme");
  struct Case {
    const char* dos;
    ResolveMode mode;
    int error;
    const char* host;  // relative to the tree
  } cases[] = {
      {"C:\\DATA\\CUST.DAT", ResolveMode::existing, DOS_OK, "Data/cust.dat"},
      {"c:/data/Cust.Dat", ResolveMode::existing, DOS_OK, "Data/cust.dat"},
      {"\\DATA\\..\\DATA\\.\\CUST.DAT", ResolveMode::existing, DOS_OK, "Data/cust.dat"},
      {"README", ResolveMode::existing, DOS_OK, "readme"},
      {"C:\\DATA", ResolveMode::directory, DOS_OK, "Data"},
      {"C:\\DATA\\LONG-NAME-FILE.TXT", ResolveMode::existing, DOS_FILE_NOT_FOUND, nullptr},
      {"C:\\DATA\\LONG-N~1.TXT", ResolveMode::existing, DOS_FILE_NOT_FOUND, nullptr},
      {"C:\\DATA\\NEW.DAT", ResolveMode::existing, DOS_FILE_NOT_FOUND, nullptr},
      {"C:\\NOPE\\CUST.DAT", ResolveMode::existing, DOS_PATH_NOT_FOUND, nullptr},
      {"C:\\DATA\\CUST.DAT\\X", ResolveMode::existing, DOS_PATH_NOT_FOUND, nullptr},
      {"C:\\DATA\\CUST.DAT", ResolveMode::directory, DOS_PATH_NOT_FOUND, nullptr},
      {"C:\\DATA\\NEW.DAT", ResolveMode::create, DOS_OK, "Data/NEW.DAT"},
      {"C:\\DATA\\cust.k01", ResolveMode::create, DOS_OK, "Data/cust.k01"},
      {"C:\\DATA\\CUST.MEM", ResolveMode::create, DOS_OK, "Data/cust.mem"},
      {"C:\\DATA\\CUST.TXT", ResolveMode::create, DOS_OK, "Data/CUST.TXT"},
      // ".." stops at the drive's root: never outside the drive's folder.
      {"C:\\..\\..\\..\\DATA\\CUST.DAT", ResolveMode::existing, DOS_OK, "Data/cust.dat"},
      {"..\\..\\ETC", ResolveMode::create, DOS_OK, "ETC"},
      {"Q:\\X", ResolveMode::existing, DOS_INVALID_DRIVE, nullptr},
      {"1:\\X", ResolveMode::existing, DOS_INVALID_DRIVE, nullptr},
      {"C:\\DATA\\\\CUST.DAT", ResolveMode::existing, DOS_PATH_NOT_FOUND, nullptr},
      {"C:\\DA\tTA\\CUST.DAT", ResolveMode::existing, DOS_PATH_NOT_FOUND, nullptr},
      {"C:\\DATA\\CUST.DAT.X", ResolveMode::create, DOS_PATH_NOT_FOUND, nullptr},
      {"C:\\VERYLONGNAME.DAT", ResolveMode::create, DOS_PATH_NOT_FOUND, nullptr},
      {"C:\\A*.DAT", ResolveMode::create, DOS_PATH_NOT_FOUND, nullptr},
  };
  for (const auto& c : cases) {
    std::string host;
    int r = resolve_dos_path(c.dos, c.mode, host);
    EXPECT_EQ(r, c.error) << c.dos;
    // The host path is compared only when a success is expected and the call succeeded, so a wrong
    // result code is not reported twice.
    if (c.host != nullptr && r == DOS_OK) {
      EXPECT_EQ(host, t.host(c.host)) << c.dos;
    }
  }
}

TEST(DosNamespace, ZeroByteEndsTheName) {
  TempTree t;
  t.file("CUST.DAT");
  std::string host;
  // The explicit length of 26 keeps the '\0' and the text after it inside the string, which is 8
  // name bytes, the zero, then 17 more; resolution must stop at the zero and give plain CUST.DAT.
  std::string name("CUST.DAT\0/../../etc/passwd", 26);
  EXPECT_EQ(resolve_dos_path(name, ResolveMode::existing, host), DOS_OK);
  EXPECT_EQ(host, t.host("CUST.DAT"));
}

TEST(DosNamespace, ListingShowsOnlyValid83NamesOncePerDosName) {
  TempTree t;
  t.file("b.txt");
  t.file("B.TXT");
  t.file(".hidden");
  t.file("two.dots.txt");
  t.file("toolongname.txt");
  t.file("lower");
  t.dir("Sub");
  std::vector<DosDirEntry> entries;
  ASSERT_EQ(list_dos_dir(t.root(), entries), DOS_OK);
  // Of the seven entries only three are left: b.txt and B.TXT share one DOS name and show once,
  // under host name B.TXT. The dot-first, two-dot and too-long names are dropped, "lower" and the
  // Sub folder are listed upper-cased, and the listing comes in name order.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].dos_name, "B.TXT");
  EXPECT_EQ(entries[0].host_name, "B.TXT");
  EXPECT_EQ(entries[1].dos_name, "LOWER");
  EXPECT_EQ(entries[2].dos_name, "SUB");
  EXPECT_TRUE(entries[2].is_dir);
}

TEST(DosNamespace, DriveTableFromSetting) {
  // In the setting, spaces around ';' are allowed, a lowercase letter works and a trailing '/' is
  // dropped. The relative X entry and the malformed "bad" entry are ignored, and the C entry wins
  // over the first argument.
  init_drive_table("/work/here", "/opt/share", "D=/srv/data; e=/mnt/old/;X=relative;bad;C=/other");
  EXPECT_EQ(drive_folder('C'), "/other");
  EXPECT_EQ(drive_folder('D'), "/srv/data");
  EXPECT_EQ(drive_folder('E'), "/mnt/old");
  EXPECT_EQ(drive_folder('Z'), "/opt/share");
  EXPECT_EQ(drive_folder('X'), "");
  EXPECT_EQ(current_drive(), 'C');
  // Only drives with a folder can become current; lowercase is accepted and reported upper-cased.
  EXPECT_EQ(set_current_drive('q'), DOS_INVALID_DRIVE);
  EXPECT_EQ(set_current_drive('d'), DOS_OK);
  EXPECT_EQ(current_drive(), 'D');
}

TEST(DosNamespace, RelativeNamesStartAtTheDrivesCurrentDirectory) {
  TempTree t;
  t.file("Data/Sub/x.dat");
  // Plain relative names, names starting with "..", and the drive-relative "C:" form are all
  // resolved from C's current directory.
  set_drive_current_dir('C', "DATA");
  std::string host;
  EXPECT_EQ(resolve_dos_path("SUB\\X.DAT", ResolveMode::existing, host), DOS_OK);
  EXPECT_EQ(host, t.host("Data/Sub/x.dat"));
  EXPECT_EQ(resolve_dos_path("..\\DATA\\SUB\\X.DAT", ResolveMode::existing, host), DOS_OK);
  EXPECT_EQ(resolve_dos_path("C:SUB\\X.DAT", ResolveMode::existing, host), DOS_OK);
}

TEST(DosNamespace, ErrnoMapsToDosErrors) {
  struct Case {
    int host_errno;
    int dos;
  } cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {EACCES, 5}, {ENOSPC, 5},
               {EBADF, 6},  {EROFS, 19},  {EIO, 31},   {EEXIST, 80}};
  // ENOSPC and EACCES both map to the same DOS number.
  for (const auto& c : cases) EXPECT_EQ(dos_error_from_errno(c.host_errno), c.dos) << c.host_errno;
}

}  // namespace
}  // namespace tvor
