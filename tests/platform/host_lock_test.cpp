// Host locks: two open file descriptions of one process conflict as two
// processes do, so the tests take both locks here.
#include "platform/host_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>

#include "temp_tree.h"

extern char** environ;

namespace tvor {
namespace {

constexpr HostLockKind SH = HostLockKind::shared;
constexpr HostLockKind EX = HostLockKind::exclusive;

TEST(HostLock, SecondLockOnTheSameFileByKind) {
  struct Case {
    HostLockKind first, second;
    int result;
  } cases[] = {
      {SH, SH, 0},
      {SH, EX, -EWOULDBLOCK},
      {EX, SH, -EWOULDBLOCK},
      {EX, EX, -EWOULDBLOCK},
  };
  testing::TempTree t;
  t.file("CUST.DAT", "data");
  for (const Case& c : cases) {
    const int row = static_cast<int>(&c - cases);
    HostLock first, second;
    ASSERT_EQ(take_host_lock(t.host("CUST.DAT"), c.first, false, first), 0) << row;
    EXPECT_EQ(take_host_lock(t.host("CUST.DAT"), c.second, false, second), c.result) << row;
    EXPECT_EQ(second.held(), c.result == 0) << row;
  }
}

TEST(HostLock, ReleasedOnReleaseAndOnDestruction) {
  testing::TempTree t;
  t.file("CUST.DAT");
  HostLock other;
  {
    HostLock held;
    ASSERT_EQ(take_host_lock(t.host("CUST.DAT"), EX, false, held), 0);
    ASSERT_EQ(take_host_lock(t.host("CUST.DAT"), SH, false, other), -EWOULDBLOCK);
    held.release();
    EXPECT_FALSE(held.held());
    ASSERT_EQ(take_host_lock(t.host("CUST.DAT"), EX, false, held), 0) << "after release";
    HostLock moved(std::move(held));
    EXPECT_FALSE(held.held());
    EXPECT_EQ(take_host_lock(t.host("CUST.DAT"), SH, false, other), -EWOULDBLOCK) << "moved";
  }
  EXPECT_EQ(take_host_lock(t.host("CUST.DAT"), EX, false, other), 0) << "after destruction";
}

TEST(HostLock, MissingFileAndCreation) {
  testing::TempTree t;
  HostLock lock;
  EXPECT_EQ(take_host_lock(t.host("NONE.DAT"), EX, false, lock), -ENOENT);
  EXPECT_FALSE(t.exists("NONE.DAT"));
  EXPECT_EQ(take_host_lock(t.host("NODIR/NONE.DAT"), EX, true, lock), -ENOENT);
  EXPECT_FALSE(lock.held());

  ASSERT_EQ(take_host_lock(t.host("NEW.T00"), EX, true, lock), 0);
  EXPECT_EQ(t.read("NEW.T00"), "") << "made empty";
  // An existing file is locked as it is: the caller truncates once it holds it.
  t.file("OLD.T00", "old contents");
  HostLock old;
  ASSERT_EQ(take_host_lock(t.host("OLD.T00"), EX, true, old), 0);
  EXPECT_EQ(t.read("OLD.T00"), "old contents");
  HostLock again;
  EXPECT_EQ(take_host_lock(t.host("OLD.T00"), EX, true, again), -EWOULDBLOCK);
  EXPECT_EQ(t.read("OLD.T00"), "old contents");
}

// The lock is on the inode the name names when it is taken: a file renamed
// over the name is a new file, free until someone locks it.
TEST(HostLock, FollowsTheNameToTheFileItNamesNow) {
  testing::TempTree t;
  t.file("CUST.DAT", "old");
  t.file("CUST.T00", "new");
  HostLock old_file, new_file, third;
  ASSERT_EQ(take_host_lock(t.host("CUST.DAT"), EX, false, old_file), 0);
  ASSERT_EQ(::rename(t.host("CUST.T00").c_str(), t.host("CUST.DAT").c_str()), 0);
  ASSERT_EQ(take_host_lock(t.host("CUST.DAT"), EX, false, new_file), 0);
  struct stat st;
  ASSERT_EQ(::stat(t.host("CUST.DAT").c_str(), &st), 0);
  EXPECT_EQ(new_file.inode(), static_cast<uint64_t>(st.st_ino));
  EXPECT_NE(old_file.inode(), new_file.inode());
  EXPECT_EQ(take_host_lock(t.host("CUST.DAT"), SH, false, third), -EWOULDBLOCK);
}

// A file the caller holds already is shared, not refused; the lock then
// lasts until the last handle goes.
TEST(HostLock, OwnLockIsSharedAndLastsUntilTheLastHandle) {
  testing::TempTree t;
  t.file("CUST.DAT");
  t.file("OTHER.DAT");
  HostLock input, output, other, outsider;
  ASSERT_EQ(take_host_lock(t.host("OTHER.DAT"), EX, false, other), 0);
  ASSERT_EQ(take_host_lock(t.host("CUST.DAT"), EX, false, input), 0);
  const HostLock* own[] = {&other, &input};
  ASSERT_EQ(take_host_lock(t.host("CUST.DAT"), EX, false, output, own), 0);
  EXPECT_EQ(output.inode(), input.inode());
  input.release();
  EXPECT_EQ(take_host_lock(t.host("CUST.DAT"), SH, false, outsider), -EWOULDBLOCK)
      << "still held through the shared handle";
  output.release();
  EXPECT_EQ(take_host_lock(t.host("CUST.DAT"), SH, false, outsider), 0);
}

// A program started while the lock is held must not keep it alive.
TEST(HostLock, NotInheritedByAProgramStartedMeanwhile) {
  testing::TempTree t;
  t.file("CUST.DAT");
  HostLock held, after;
  ASSERT_EQ(take_host_lock(t.host("CUST.DAT"), EX, false, held), 0);
  pid_t child = 0;
  char sleep_name[] = "sleep";
  char seconds[] = "60";
  char* argv[] = {sleep_name, seconds, nullptr};
  ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
  held.release();
  EXPECT_EQ(take_host_lock(t.host("CUST.DAT"), EX, false, after), 0);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace tvor
