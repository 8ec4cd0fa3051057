// Files worked on side by side (a program run writes its files so): every
// task runs once, the first failure stops the handing out and is the one
// reported, and key files built at once on several threads, their sort areas
// all taken from the one pool, are the bytes one thread builds.
// ThreadSanitizer runs these (make tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "data_file_fixture.h"
#include "datafile/keys/key_build.h"
#include "runtime/threads/side_by_side.h"

namespace tvor {
namespace {

TEST(SideBySide, EveryTaskRunsOnceAndTheFirstFailureStopsTheRest) {
  struct Case {
    unsigned jobs;
    size_t count;
    size_t failing;  // NO_TASK_FAILED: none
  } cases[] = {{1, 7, NO_TASK_FAILED}, {3, 40, NO_TASK_FAILED}, {8, 3, NO_TASK_FAILED},
               {1, 9, 4},              {4, 200, 0},             {3, 50, 49}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.jobs << " jobs, " << c.count << " tasks");
    std::vector<std::atomic<int>> runs(c.count);
    SideBySide side;
    const size_t failed = side.run(c.count, c.jobs, [&](size_t i) {
      runs[i].fetch_add(1);
      return i == c.failing ? -1 : 0;
    });
    EXPECT_EQ(failed, c.failing);
    EXPECT_EQ(side.stopped(), c.failing != NO_TASK_FAILED);
    EXPECT_LE(side.threads(), std::max<size_t>(1, std::min<size_t>(c.jobs, c.count)));
    for (size_t i = 0; i < c.count; ++i) {
      EXPECT_LE(runs[i].load(), 1) << i;
      if (c.failing == NO_TASK_FAILED) {
        EXPECT_EQ(runs[i].load(), 1) << i;
      }
    }
    // One thread takes the tasks in order: none after the failure.
    if (c.jobs == 1 && c.failing != NO_TASK_FAILED) {
      for (size_t i = c.failing + 1; i < c.count; ++i) EXPECT_EQ(runs[i].load(), 0) << i;
    }
  }
}

TEST(SideBySide, TheFirstFailureIsKeptWhenOthersFailLater) {
  SideBySide side;
  std::atomic<bool> first_failed{false};
  const size_t failed = side.run(2, 2, [&](size_t i) {
    if (i == 0) {
      first_failed = true;
      return -1;
    }
    while (!first_failed) std::this_thread::yield();
    return -1;  // fails too, but later
  });
  EXPECT_EQ(failed, 0u);
}

class SideBySideFiles : public testing::TempDrive {};

TEST_F(SideBySideFiles, KeyFilesBuiltAtOnceAreTheBytesOneThreadBuilds) {
  const uint32_t counts[] = {3000, 40, 1700, 0, 2500};
  const size_t files = std::size(counts);
  for (size_t f = 0; f < files; ++f)
    testing::write_sample_file("F" + std::to_string(f) + ".DAT", 0, nullptr, counts[f]);
  // A small sort area: the larger files spill runs and merge them.
  KeyBuildSettings settings;
  settings.sort_area_limit = 64 * 1024;
  auto build = [&](size_t f, const std::string& as) {
    FileControl file;
    file.name = "C:\\F" + std::to_string(f) + ".DAT";
    if (open_data_file(file) != STATUS_GOOD) return -1;
    DuplicateReport report;
    KeyBuildSettings mine = settings;
    mine.family_work_names = "C:\\" + as + std::to_string(f) + ".DAT";
    const int built = build_key_files(file, report, mine);
    close_data_file(file);
    return built;
  };
  for (size_t f = 0; f < files; ++f) ASSERT_EQ(build(f, "A"), 0) << f;
  SideBySide side;
  ASSERT_EQ(side.run(files, 3, [&](size_t f) { return build(f, "B"); }), NO_TASK_FAILED);
  for (size_t f = 0; f < files; ++f)
    for (const char* key : {".W01", ".W02"}) {
      const std::string a = "A" + std::to_string(f) + key;
      const std::string b = "B" + std::to_string(f) + key;
      ASSERT_TRUE(exists(a) && exists(b)) << a;
      EXPECT_EQ(bytes_of(a), bytes_of(b)) << b;
    }
}

}  // namespace
}  // namespace tvor
