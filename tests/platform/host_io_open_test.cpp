// The host open refuses every name that is not a regular file, for every
// access mode, and never waits on a FIFO doing so.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/host_io.h"
#include "temp_tree.h"

namespace tvor {
namespace {

TEST(HostOpen, RefusesWhatIsNotARegularFileInEveryMode) {
  testing::TempTree t;
  ASSERT_EQ(::mkfifo(t.host("PIPE").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/null", t.host("DEVICE").c_str()), 0);
  t.dir("FOLDER");
  struct Case {
    const char* name;
    int flags;
    int expected;
  };
  const Case cases[] = {
      {"PIPE", O_RDONLY, HOST_NOT_REGULAR_FILE},  // would wait for a writer
      {"PIPE", O_WRONLY, HOST_NOT_REGULAR_FILE},  // would wait for a reader
      {"PIPE", O_RDWR, HOST_NOT_REGULAR_FILE},    // would stall at the first full write
      {"PIPE", O_RDWR | O_CREAT | O_TRUNC, HOST_NOT_REGULAR_FILE},
      {"PIPE", O_WRONLY | O_CREAT | O_TRUNC, HOST_NOT_REGULAR_FILE},
      {"DEVICE", O_RDONLY, HOST_NOT_REGULAR_FILE},
      {"DEVICE", O_RDWR | O_CREAT | O_TRUNC, HOST_NOT_REGULAR_FILE},
      {"FOLDER", O_RDONLY, -EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags));
    EXPECT_EQ(real_host_io().open(t.host(c.name), c.flags, 0644), c.expected);
  }
  struct stat st;
  ASSERT_EQ(::lstat(t.host("PIPE").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));  // refused, not replaced
  EXPECT_EQ(host_error_text(HOST_NOT_REGULAR_FILE), "not a regular file");
}

TEST(HostOpen, ARegularFileOpensAsABlockingDescriptor) {
  testing::TempTree t;
  t.file("OLD", "old");
  const struct {
    const char* name;
    int flags;
  } cases[] = {{"OLD", O_RDONLY}, {"OLD", O_RDWR}, {"NEW", O_RDWR | O_CREAT | O_TRUNC}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = real_host_io().open(t.host(c.name), c.flags, 0644);
    ASSERT_GE(fd, 0);
    const int status_flags = ::fcntl(fd, F_GETFL);
    EXPECT_EQ(status_flags & O_NONBLOCK, 0);
    EXPECT_EQ(status_flags & O_ACCMODE, c.flags & O_ACCMODE);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    real_host_io().close(fd);
  }
  EXPECT_EQ(t.read("OLD"), "old");
  EXPECT_TRUE(t.exists("NEW"));
}

}  // namespace
}  // namespace tvor
