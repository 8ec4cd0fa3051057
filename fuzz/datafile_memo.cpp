// fuzz-layer: tvor_datafile
// The memo reader and writer on arbitrary memo files: broken, looping or
// out-of-range chains and free chains must end with a result, never a hang or
// an overrun. Input: 4 bytes first block, 2 bytes buffer size, then the file.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "datafile/format/memo_file.h"
#include "platform/coding.h"
#include "platform/dos_namespace.h"
#include "runtime/memory/far_pool.h"

namespace {

const std::string& folder() {
  static const std::string path = [] {
    char pattern[] = "/tmp/tvor-fuzz-memo-XXXXXX";
    std::string made = mkdtemp(pattern) ? pattern : "/tmp";
    tvor::init_drive_table(made, made, "");
    tvor::init_far_pool(4u << 20);
    return made;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const uint32_t link = tvor::get_u32(data);
  const uint32_t buffer_size = tvor::get_u16(data + 4) % 3000;
  const std::string& dir = folder();
  {
    std::ofstream out(dir + "/F.MEM", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 6), static_cast<std::streamsize>(size - 6));
  }
  tvor::FileHandle memo = tvor::open_file("F.MEM", tvor::OPEN_READ_WRITE);
  if (memo == tvor::NO_FILE) return 0;
  std::vector<uint8_t> text(buffer_size + 1);
  tvor::read_memo_text(memo, link, (link & 1) != 0, 0x5A3C, text.data(), buffer_size);
  uint8_t header[tvor::MEMO_HEADER_SIZE] = {};
  if (size >= 12) std::copy(data + 6, data + 12, header);
  std::vector<uint8_t> memo_text(buffer_size, 'q');
  uint32_t new_link = 0;
  if (tvor::write_memo_text(memo, header, false, 0, memo_text.data(), buffer_size, new_link) == 0 && new_link != 0)
    tvor::read_memo_text(memo, new_link, false, 0, text.data(), buffer_size);
  tvor::close_file(memo);
  return 0;
}
