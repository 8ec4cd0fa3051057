// fuzz-layer: tvor_datafile
// The header and descriptor reader on arbitrary data files: every input must
// give a status, never a crash, an overrun or a hang. Files that open are
// walked record by record, verified, and written out again.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "datafile/file_verify.h"
#include "datafile/format/data_file_open.h"
#include "datafile/format/record_access.h"
#include "platform/dos_namespace.h"
#include "runtime/memory/far_pool.h"

namespace {

const std::string& folder() {
  static const std::string path = [] {
    char pattern[] = "/tmp/tvor-fuzz-header-XXXXXX";
    std::string made = mkdtemp(pattern) ? pattern : "/tmp";
    tvor::init_drive_table(made, made, "");
    tvor::init_far_pool(16u << 20);
    return made;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = folder();
  {
    std::ofstream out(dir + "/F.DAT", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  tvor::FileControl file;
  file.name = "F.DAT";
  file.owner_id = "OWNER";
  if (tvor::open_data_file(file) != tvor::STATUS_GOOD) return 0;
  tvor::RecordReader reader(file, 1, 4096);
  while (reader.next() != nullptr) {
  }
  std::string problem;
  tvor::verify_records(file, problem);
  tvor::verify_key_files(file, problem);
  // Write the layout out again as a new file.
  tvor::FileControl copy;
  tvor::make_descriptor_lists(copy);
  copy.header = file.header;
  copy.owner_key = file.owner_key;
  for (const auto& f : tvor::field_descriptors(file)) tvor::add_field(copy, f);
  for (const auto& p : tvor::picture_entries(file))
    tvor::add_picture(copy, std::string(reinterpret_cast<const char*>(p.text), p.length ? p.length - 1 : 0));
  copy.handle.reset(tvor::create_file("G.DAT", 0));
  tvor::write_header_and_descriptors(copy);
  return 0;
}
