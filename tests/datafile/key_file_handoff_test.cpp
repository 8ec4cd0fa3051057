// The hand-off of a build's key files between this thread and the helper:
// every key written once, announced in key order on this thread, only the
// marked keys ever on the helper; the first failure (a key, the helper's
// first step, a stop asked for) fails the run, stops a write in progress
// and keeps this thread from beginning the keys after it.
#include "datafile/keys/key_file_handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tvor {
namespace {

struct Record {
  explicit Record(size_t keys) : writes(keys), on_helper(keys) {}
  std::vector<std::atomic<int>> writes;
  std::vector<std::atomic<bool>> on_helper;
  std::vector<size_t> started, finished;  // this thread only
};

// Steps that note what happens; key `failing` (when in range) fails.
KeyFileHandoff::Steps noting(Record& record, size_t failing = SIZE_MAX) {
  const std::thread::id caller = std::this_thread::get_id();
  KeyFileHandoff::Steps steps;
  steps.write = [&record, caller, failing](size_t key, const std::atomic<bool>&) {
    record.writes[key].fetch_add(1);
    record.on_helper[key] = std::this_thread::get_id() != caller;
    return key == failing ? -1 : 0;
  };
  steps.on_start = [&record](size_t key) { record.started.push_back(key); };
  steps.on_written = [&record](size_t key) { record.finished.push_back(key); };
  return steps;
}

std::vector<size_t> first_keys(size_t n) {
  std::vector<size_t> keys;
  for (size_t i = 0; i < n; ++i) keys.push_back(i);
  return keys;
}

TEST(KeyFileHandoff, EveryKeyOnceAnnouncedInKeyOrder) {
  const std::vector<std::vector<bool>> cases = {
      {false, false, false, false, false},
      {true, true, true, true, true},
      {false, true, false, true, true},
      {true},
      {},
  };
  for (const auto& marked : cases) {
    Record record(marked.size());
    KeyFileHandoff handoff(marked);
    ASSERT_EQ(handoff.run(noting(record)), 0);
    EXPECT_EQ(record.started, first_keys(marked.size()));
    EXPECT_EQ(record.finished, first_keys(marked.size()));
    for (size_t i = 0; i < marked.size(); ++i) {
      EXPECT_EQ(record.writes[i].load(), 1) << "key " << i;
      EXPECT_EQ(handoff.written(i), 0);
      if (!marked[i]) {
        EXPECT_FALSE(record.on_helper[i].load()) << "key " << i;
      }
    }
  }
}

TEST(KeyFileHandoff, AFailedKeyFailsTheRunAndThisThreadBeginsNoLaterKey) {
  struct Case {
    std::vector<bool> marked;
    size_t failing;
  };
  const std::vector<Case> cases = {
      {{false, false, false, false}, 1},  // failing on this thread
      {{false, true, false, false}, 1},   // failing on either thread
      {{true, true, true, true}, 0},
  };
  for (const Case& c : cases) {
    Record record(c.marked.size());
    KeyFileHandoff handoff(c.marked);
    EXPECT_EQ(handoff.run(noting(record, c.failing)), -1);
    EXPECT_EQ(record.writes[c.failing].load(), 1);
    EXPECT_EQ(handoff.written(c.failing), -1);
    // Keys before it may be cut short by the failure too, but none after it
    // is done.
    EXPECT_LE(record.finished.size(), c.failing);
    EXPECT_EQ(record.finished, first_keys(record.finished.size()));
    for (size_t i = c.failing + 1; i < c.marked.size(); ++i)
      if (!c.marked[i]) {
        EXPECT_EQ(record.writes[i].load(), 0) << "key " << i;
      }
  }
}

TEST(KeyFileHandoff, AWriteInProgressSeesTheHelpersFailure) {
  // Key 0 (this thread) goes on until the helper's key 1 has failed.
  KeyFileHandoff handoff({false, true});
  KeyFileHandoff::Steps steps;
  steps.write = [](size_t key, const std::atomic<bool>& stop) {
    if (key == 1) return -1;
    while (!stop.load()) std::this_thread::yield();
    return -1;  // stopped between two pages
  };
  EXPECT_EQ(handoff.run(steps), -1);
  EXPECT_EQ(handoff.written(0), -1);
  EXPECT_EQ(handoff.written(1), -1);
}

TEST(KeyFileHandoff, TheHelpersFirstStepFailingStopsTheRun) {
  // No key may go to the helper; it fails once key 0 is being written, and
  // that write waits for the failure.
  Record record(3);
  KeyFileHandoff handoff({false, false, false});
  KeyFileHandoff::Steps steps = noting(record);
  steps.write = [&record](size_t key, const std::atomic<bool>& stop) {
    record.writes[key].fetch_add(1);
    while (!stop.load()) std::this_thread::yield();
    return -1;
  };
  steps.helper_first = [&record] {
    while (record.writes[0].load() == 0) std::this_thread::yield();
    return -1;
  };
  EXPECT_EQ(handoff.run(steps), -1);
  EXPECT_EQ(record.writes[0].load(), 1);
  EXPECT_EQ(record.writes[1].load() + record.writes[2].load(), 0);
  EXPECT_TRUE(record.finished.empty());
}

TEST(KeyFileHandoff, AStopAskedForEndsTheRunBeforeTheNextKey) {
  Record record(4);
  KeyFileHandoff handoff({false, false, false, false});
  KeyFileHandoff::Steps steps = noting(record);
  steps.stop_asked = [&record] { return record.finished.size() == 2; };
  EXPECT_EQ(handoff.run(steps), -1);
  EXPECT_EQ(record.started, first_keys(2));
  EXPECT_EQ(record.writes[2].load() + record.writes[3].load(), 0);
  EXPECT_EQ(handoff.written(2), -1);
}

}  // namespace
}  // namespace tvor
