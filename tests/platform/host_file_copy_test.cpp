// Whole host files copied and summed for backups: byte for byte over block
// edges, never over a file that is there unless told to, nothing half
// written left after a failure; folders made with their parents; links
// refused as between file systems or on a full disk where the fault hook
// says so.
#include "platform/host_file_copy.h"

#include <gtest/gtest.h>

#include "platform/host_io.h"
#include "temp_tree.h"

namespace tvor {
namespace {

FileDigest digest_of(const std::string& bytes) {
  return {bytes.size(),
          fnv1a64(FNV1A64_START, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())};
}

TEST(HostFileCopy, CopiesAndSumsByteForByte) {
  testing::TempTree t;
  std::string big((1u << 20) * 2 + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + i / 7);
  for (const std::string& content : {std::string(), std::string("abc"), big}) {
    SCOPED_TRACE(content.size());
    t.file("from", content);
    std::filesystem::remove(t.host("to"));
    FileDigest copied, read;
    ASSERT_EQ(copy_host_file(t.host("from"), t.host("to"), copied), 0);
    EXPECT_EQ(t.read("to"), content);
    EXPECT_EQ(copied, digest_of(content));
    ASSERT_EQ(digest_host_file(t.host("to"), read), 0);
    EXPECT_EQ(read, copied);
  }
  // FNV-1a 64 of "a", as published.
  EXPECT_EQ(digest_of("a").sum, 0xaf63dc4c8601ec8cull);
}

TEST(HostFileCopy, ANewFileNeverGoesOverOneThere) {
  testing::TempTree t;
  t.file("from", "new");
  t.file("to", "kept");
  FileDigest d;
  EXPECT_EQ(copy_host_file(t.host("from"), t.host("to"), d), -EEXIST);
  EXPECT_EQ(t.read("to"), "kept");
  EXPECT_EQ(copy_host_file(t.host("from"), t.host("to"), d, CopyTarget::replace), 0);
  EXPECT_EQ(t.read("to"), "new");
}

TEST(HostFileCopy, AFailedCopyLeavesNoFile) {
  testing::TempTree t;
  t.file("from", std::string(3u << 20, 'x'));
  for (uint64_t FaultyHostIo::*at : {&FaultyHostIo::fail_write_at, &FaultyHostIo::fail_fsync_at}) {
    FaultyHostIo faulty;
    faulty.*at = at == &FaultyHostIo::fail_write_at ? 2 : 1;
    ScopedHostIo scope(faulty);
    FileDigest d;
    EXPECT_EQ(copy_host_file(t.host("from"), t.host("to"), d), -EIO);
    EXPECT_FALSE(t.exists("to"));
  }
}

TEST(HostFileCopy, FoldersMadeWithTheirParents) {
  testing::TempTree t;
  EXPECT_EQ(make_host_folders(t.host("a/b/c")), 0);
  EXPECT_TRUE(std::filesystem::is_directory(t.host("a/b/c")));
  EXPECT_EQ(make_host_folders(t.host("a/b/c")), 0);
  t.file("f");
  EXPECT_EQ(make_host_folders(t.host("f/g")), -ENOTDIR);
  EXPECT_EQ(make_host_folders(t.host("f")), -ENOTDIR);
}

TEST(FaultyHostIo, LinksAcrossFileSystemsAndFullFolders) {
  testing::TempTree t;
  t.file("a");
  t.dir("full");
  FaultyHostIo faulty;
  faulty.full_under = t.host("full");
  ScopedHostIo scope(faulty);
  EXPECT_EQ(host_io().link(t.host("a"), t.host("b")), 0);
  EXPECT_EQ(host_io().link(t.host("a"), t.host("full/b")), -ENOSPC);
  EXPECT_EQ(host_io().mkdir(t.host("full/d"), 0755), -ENOSPC);
  EXPECT_EQ(host_io().open(t.host("full/c"), O_WRONLY | O_CREAT, 0644), -ENOSPC);
  // A folder whose name only begins alike is not on the full disk.
  EXPECT_EQ(host_io().mkdir(t.host("fuller"), 0755), 0);
  faulty.cross_device = true;
  EXPECT_EQ(host_io().link(t.host("a"), t.host("c")), -EXDEV);
  EXPECT_FALSE(t.exists("c"));
}

}  // namespace
}  // namespace tvor
