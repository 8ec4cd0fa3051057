/*
 * Checks the fault-injecting host installed through ScopedHostIo. A space budget yields one short
 * write, then ENOSPC. Per-kind counters fail just the chosen call with EIO, and the scope puts the
 * real host back when it ends.
 */
#include <fcntl.h>

#include <gtest/gtest.h>

#include "platform/host_io.h"
#include "temp_tree.h"

namespace tvor {
namespace {

TEST(FaultyHostIo, RunsOutOfSpaceWithAShortWriteThenEnospc) {
  testing::TempTree t;
  FaultyHostIo faulty;
  faulty.space_left = 60;
  ScopedHostIo scope(faulty);
  int fd = host_io().open(t.host("f"), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  char buf[100] = {};
  // With 60 bytes left, the first write moves only 60 of its 100; every later write, pwrite
  // included, gets -ENOSPC.
  EXPECT_EQ(host_io().write(fd, buf, 100), 60);
  EXPECT_EQ(host_io().write(fd, buf, 40), -ENOSPC);
  EXPECT_EQ(host_io().pwrite(fd, buf, 1, 0), -ENOSPC);
  host_io().close(fd);
  EXPECT_EQ(t.read("f").size(), 60u);
}

TEST(FaultyHostIo, FailsTheNthCallOfAKind) {
  testing::TempTree t;
  t.file("a");
  FaultyHostIo faulty;
  faulty.fail_write_at = 2;
  faulty.fail_fsync_at = 1;
  faulty.fail_rename_at = 1;
  ScopedHostIo scope(faulty);
  int fd = host_io().open(t.host("b"), O_RDWR | O_CREAT, 0644);
  char c = 'x';
  // write and pwrite share one counter, so the pwrite is call 2 and fails. Only the first fsync
  // and the first rename fail, and the failed rename leaves "a" in place.
  EXPECT_EQ(host_io().write(fd, &c, 1), 1);
  EXPECT_EQ(host_io().pwrite(fd, &c, 1, 1), -EIO);
  EXPECT_EQ(host_io().write(fd, &c, 1), 1);
  EXPECT_EQ(host_io().fsync(fd), -EIO);
  EXPECT_EQ(host_io().fsync(fd), 0);
  host_io().close(fd);
  EXPECT_EQ(host_io().rename(t.host("a"), t.host("c")), -EIO);
  EXPECT_TRUE(t.exists("a"));
  EXPECT_EQ(host_io().rename(t.host("a"), t.host("c")), 0);
  EXPECT_TRUE(t.exists("c"));
}

TEST(FaultyHostIo, ScopeRestoresTheRealHost) {
  FaultyHostIo faulty;
  {
    ScopedHostIo scope(faulty);
    EXPECT_EQ(&host_io(), &faulty);
  }
  EXPECT_EQ(&host_io(), &real_host_io());
}

}  // namespace
}  // namespace tvor
