// A region of a file written front to back: the file holds exactly the bytes
// appended after the ones written before the region, whether the writes go
// straight to the disk in aligned blocks (behind, on their own thread) or
// through the cache, and a write that fails fails the stream.
#include "datafile/pipeline/stream_writer.h"

#include <gtest/gtest.h>

#include <vector>

#include "data_file_fixture.h"
#include "platform/host_io.h"

namespace tvor {
namespace {

class StreamWriterTest : public testing::TempDrive {};

// The real host, but no direct transfers: the plain path.
class PlainHostIo : public FaultyHostIo {
 public:
  int direct_transfers(int fd, bool on) override {
    return on ? -EOPNOTSUPP : FaultyHostIo::direct_transfers(fd, on);
  }
};

TEST_F(StreamWriterTest, TheFileHoldsTheHeadAndEveryByteAppended) {
  struct Case {
    const char* what;
    uint32_t head;         // bytes written before the region, which starts there
    uint32_t piece;        // bytes a call appends
    uint32_t total;        // bytes the region gets
    uint32_t buffer;       // the stream's buffer
  } cases[] = {
      {"unaligned start, pieces across many buffers", 490, 1031, 100000, 8192},
      {"aligned start, ending on a block", 4096, 512, 16384, 8192},
      {"start inside the second block, one short piece", 5000, 100, 100, 8192},
      {"nothing appended", 85, 0, 0, 8192},
      {"pieces larger than the buffer", 85, 30000, 95000, 8192},
  };
  PlainHostIo plain;
  for (bool direct : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (direct ? ", direct where it can" : ", plain"));
      std::vector<uint8_t> expected(c.head + c.total);
      for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<uint8_t>(i * 7 + i / 251);
      put_bytes("OUT.DAT", std::vector<uint8_t>(expected.begin(), expected.begin() + c.head));
      std::unique_ptr<ScopedHostIo> scope;
      if (!direct) scope = std::make_unique<ScopedHostIo>(plain);
      FileHandle handle = open_file("OUT.DAT", OPEN_READ_WRITE);
      ASSERT_NE(handle, NO_FILE);
      {
        StreamWriter stream;
        ASSERT_EQ(stream.start(handle, c.head, StreamWriter::Route::direct_where_possible, c.buffer),
                  0);
        if (!direct) {
          EXPECT_FALSE(stream.direct());
        }
        for (uint32_t at = 0; at < c.total;) {
          const uint32_t n = std::min(c.piece, c.total - at);
          ASSERT_EQ(stream.append(expected.data() + c.head + at, n), 0);
          at += n;
        }
        ASSERT_EQ(stream.finish(), 0);
      }
      // Direct transfers are off again: plain reads of any size work.
      uint8_t one = 0;
      if (c.head + c.total > 3) {
        EXPECT_EQ(read_at(handle, &one, 1, 3), 1);
        EXPECT_EQ(one, expected[3]);
      }
      close_file(handle);
      EXPECT_EQ(bytes_of("OUT.DAT"), expected);
    }
  }
}

TEST_F(StreamWriterTest, AFailedWriteFailsTheStream) {
  std::vector<uint8_t> bytes(200000, 'x');
  put_bytes("OUT.DAT", std::vector<uint8_t>(490, 'h'));
  FaultyHostIo faulty;
  faulty.fail_write_at = 3;
  ScopedHostIo scope(faulty);
  FileHandle handle = open_file("OUT.DAT", OPEN_READ_WRITE);
  ASSERT_NE(handle, NO_FILE);
  int result = 0;
  {
    StreamWriter stream;
    ASSERT_EQ(stream.start(handle, 490, StreamWriter::Route::direct_where_possible, 8192), 0);
    for (uint32_t at = 0; at < bytes.size() && result == 0; at += 1000)
      result = stream.append(bytes.data() + at, 1000);
    if (result == 0) result = stream.finish();
  }
  close_file(handle);
  EXPECT_EQ(result, -1);
}

}  // namespace
}  // namespace tvor
