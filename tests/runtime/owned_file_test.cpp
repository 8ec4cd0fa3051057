// The self-closing file handle: it closes what it holds on every way out, and
// a close on a way out leaves the DOS error of the failure that caused it.
#include "runtime/dos/owned_file.h"

#include <gtest/gtest.h>

#include "../platform/temp_tree.h"

namespace tvor {
namespace {

using testing::TempTree;

TEST(OwnedFile, ClosesOnEveryWayOutAndKeepsTheFailureError) {
  TempTree t;
  FileHandle held = NO_FILE;
  {
    OwnedFile file(create_file("A.DAT", 0));
    ASSERT_TRUE(file.is_open());
    held = file.get();
    // A failure inside the scope: its error must survive the close at the end.
    EXPECT_EQ(open_file("MISSING.DAT", OPEN_READ), NO_FILE);
    EXPECT_EQ(last_dos_error(), DOS_FILE_NOT_FOUND);
  }
  EXPECT_EQ(last_dos_error(), DOS_FILE_NOT_FOUND);
  EXPECT_EQ(close_file(held), -1);  // already closed by the handle
  EXPECT_EQ(last_dos_error(), DOS_INVALID_HANDLE);

  // An empty handle (the open failed) changes nothing when it goes or is reset.
  {
    OwnedFile file(open_file("MISSING.DAT", OPEN_READ));
    EXPECT_FALSE(file.is_open());
    file.reset(open_file("MISSING.DAT", OPEN_READ));
    EXPECT_EQ(last_dos_error(), DOS_FILE_NOT_FOUND);
  }
  EXPECT_EQ(last_dos_error(), DOS_FILE_NOT_FOUND);
}

TEST(OwnedFile, ExplicitCloseReportsAndReleaseHandsOver) {
  TempTree t;
  OwnedFile file(create_file("B.DAT", 0));
  ASSERT_TRUE(file.is_open());
  EXPECT_EQ(write_file(file.get(), "abc", 3), 0);
  EXPECT_EQ(file.close(), 0);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(t.read("B.DAT"), "abc");

  OwnedFile other(open_file("B.DAT", OPEN_READ));
  const FileHandle raw = other.release();
  EXPECT_FALSE(other.is_open());
  char byte = 0;
  EXPECT_EQ(read_file(raw, &byte, 1), 1);  // still open: released, not closed
  EXPECT_EQ(close_file(raw), 0);
}

}  // namespace
}  // namespace tvor
