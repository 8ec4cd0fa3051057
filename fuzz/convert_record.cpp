// fuzz-layer: tvor_datafile
// The per-record conversion planned from two arbitrary (damaged) layouts:
// fields and array elements outside a record, huge or zero array counts,
// missing pictures. Never reads or writes outside the two records and
// always ends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "datafile/convert/record_convert.h"

using namespace tvor;

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  uint16_t word() {
    uint16_t lo = byte();
    return static_cast<uint16_t>(lo | (byte() << 8));
  }
};

const char* const pictures[] = {"N3", "N6.2", "D1", "T1", "S5", "Q", "P##-##P", "E9.2", "N-9.2"};

RecordLayout layout(Input& in) {
  RecordLayout l;
  l.data_length = in.word() % 400;
  for (const char* p : pictures) l.pictures.emplace_back(p);
  const int arrays = in.byte() % 3;
  for (int a = 0; a < arrays; ++a) {
    ArrayDescriptor d;
    d.total_dims = static_cast<uint16_t>(in.byte() % 5);  // 0: damaged
    d.own_dims = d.total_dims;
    for (uint16_t k = 0; k < std::min<uint16_t>(d.total_dims, MAX_ARRAY_DIMS); ++k) {
      d.dims[k].count = in.word();
      d.dims[k].stride = in.word();
    }
    l.arrays.push_back(d);
  }
  const int fields = in.byte() % 9;
  for (int f = 0; f < fields; ++f) {
    FieldDescriptor d;
    d.field_type = in.byte();
    d.field_offset = in.word();
    d.field_length = in.word() % 512;
    d.int_digits = in.byte();
    d.decimal_places = in.byte();
    d.dim_index = in.byte() % 4;
    d.picture_number = in.byte() % 11;
    l.fields.push_back(d);
  }
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const RecordLayout input = layout(in);
  const RecordLayout output = layout(in);
  std::vector<uint16_t> sources;
  for (size_t i = 0; i < output.fields.size(); ++i) sources.push_back(in.byte() % 10);
  RecordPlan plan;
  build_record_plan(input, output, sources, plan);
  if (plan.cleared.size() != output.data_length) __builtin_trap();
  // Records of exactly their data lengths, so any overrun is caught.
  std::vector<uint8_t> record(input.data_length);
  for (uint8_t& b : record) b = in.byte();
  std::vector<uint8_t> result(output.data_length);
  convert_record_data(plan, record.data(), result.data());
  return 0;
}
