// Which failure the final stage reports when the conversion and the key
// collection beside it both fail: the conversion's own failure is reported
// as the conversion's (convert_records fails: "Cannot write to data file");
// only a conversion that stopped because the collection had failed leaves
// it to the key build ("Cannot create key file").
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "../datafile/data_file_fixture.h"
#include "../datafile/ruled_host_io.h"
#include "platform/host_io.h"
#include "runtime/memory/far_pool.h"
#include "runtime/startup/runtime_settings.h"
#include "session/steps/session_state.h"
#include "session/steps/session_steps.h"

namespace tvor {
namespace {

using testing::RuledHostIo;

// A pool this small gives the collection's sort area room for a few
// thousand entries: it writes runs to NEW.KTP within the first block.
constexpr uint64_t SMALL_POOL = 256u * 1024;
// Records the conversion moves in one block (1 MiB of 85-byte records).
constexpr uint32_t BLOCK_RECORDS = (1u << 20) / 85;

bool is_sort_file(const std::string& path) {
  return path.size() > 4 && RuledHostIo::names(path.substr(path.size() - 4), ".KTP");
}

class FinalStageFailure : public testing::TempDrive {
 protected:
  void SetUp() override {
    TempDrive::SetUp();
    runtime_settings() = RuntimeSettings{};
    runtime_settings().screen_off = true;
    state.silent_batch = true;
  }
  void TearDown() override {
    runtime_settings() = RuntimeSettings{};
    TempDrive::TearDown();
  }

  struct Results {
    int converted = 0;  // convert_records
    int keys = 0;       // build_key_files, when the conversion succeeded
  };
  // CUST.DAT with `records` records converted into NEW.DAT, whose one KEY is
  // the second key of CUST.DAT (the first is an INDEX there), then the key
  // build, as the final stage runs them. From the conversion on, reads and
  // writes go by `rule`; `data_offset` is set to CUST.DAT's before.
  Results convert_and_build(uint32_t records, const RuledHostIo::Rule& rule, int64_t& data_offset) {
    testing::write_sample_file("CUST.DAT", 0, nullptr, records);
    EXPECT_EQ(init_far_pool(SMALL_POOL), 0);
    std::atomic<bool> armed{false};  // read on the collection's threads
    RuledHostIo io([&](const RuledHostIo::Call& call) -> int64_t {
      return armed ? rule(call) : static_cast<int64_t>(call.count);
    });
    ScopedHostIo scope(io);  // before the files are opened: it names them
    Results results;
    RunSteps steps;
    steps.files().input.name = "C:\\CUST.DAT";
    steps.files().output_name = "C:\\NEW.DAT";
    EXPECT_EQ(steps.check_input_file(state), 1);
    data_offset = steps.files().input.header.data_offset;
    FileControl& out = steps.files().output;
    testing::sample_layout(out, 0);
    KeyDescriptor first = decode_key(list_element(out.key_list, out.key_list.first));
    first.key_flags |= 1;  // INDEX
    uint8_t bytes[KEY_DESCRIPTOR_SIZE];
    encode_key(first, bytes);
    list_overwrite(out.key_list, out.key_list.first, bytes);
    EXPECT_EQ(steps.accept_output_file(state), 1);
    EXPECT_EQ(steps.automatic_mapping(state), 0);
    EXPECT_EQ(steps.mapping_screen(state), MAPPING_CONVERT);
    EXPECT_EQ(steps.create_output_files(state, false), 0);
    armed = true;
    results.converted = steps.convert_records(state);
    if (results.converted == 0) results.keys = steps.build_key_files(state);
    armed = false;
    steps.clean_up(state);
    steps.release_layout(state);
    EXPECT_FALSE(exists("NEW.KTP"));
    return results;
  }

  SessionState state;
};

// The input fails to read at its second block while the collection, which
// took the first block, fails to write a run (held until then, so that the
// conversion does not meet the collection's failure first): the
// conversion's failure is the one reported.
TEST_F(FinalStageFailure, TheConversionsOwnFailureWins) {
  std::mutex mutex;
  std::condition_variable changed;
  bool read_failed = false;
  int64_t data_offset = 0;
  const Results results = convert_and_build(
      BLOCK_RECORDS + 500,
      [&](const RuledHostIo::Call& call) -> int64_t {
        std::unique_lock<std::mutex> lock(mutex);
        if (!call.write && RuledHostIo::names(call.path, "CUST.DAT") && call.offset > data_offset) {
          read_failed = true;
          changed.notify_all();
          return -5;  // EIO
        }
        if (call.write && is_sort_file(call.path)) {
          // Bounded only so that a wrong order fails the test instead of hanging it.
          changed.wait_for(lock, std::chrono::seconds(60), [&] { return read_failed; });
          return -5;
        }
        return static_cast<int64_t>(call.count);
      },
      data_offset);
  EXPECT_EQ(results.converted, -1) << "reported as a key file failure";
}

// The collection fails to write its first run and the conversion runs into
// the failed pipe (five blocks: more than the pipe holds ahead of the
// collection): the key build reports it; the conversion did nothing wrong.
TEST_F(FinalStageFailure, AConversionStoppedForTheCollectionLeavesItToTheKeyBuild) {
  int64_t data_offset = 0;
  const Results results = convert_and_build(
      4 * BLOCK_RECORDS + 1,
      [](const RuledHostIo::Call& call) -> int64_t {
        return call.write && is_sort_file(call.path) ? -5 : static_cast<int64_t>(call.count);
      },
      data_offset);
  EXPECT_EQ(results.converted, 0);
  EXPECT_EQ(results.keys, -1);
}

}  // namespace
}  // namespace tvor
