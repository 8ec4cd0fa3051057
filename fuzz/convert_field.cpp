// fuzz-layer: tvor_datafile
// Field value conversion between any two field descriptors, pictures and
// values: never reads or writes outside the value sizes it reports.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/convert/field_convert.h"

using namespace tvor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  FieldDescriptor in, out;
  in.field_type = data[0];
  out.field_type = data[1];
  in.field_length = static_cast<uint16_t>((data[2] | (data[3] << 8)) % 300);
  out.field_length = static_cast<uint16_t>((data[4] | (data[5] << 8)) % 300);
  in.int_digits = data[6];
  in.decimal_places = data[7];
  out.int_digits = data[8];
  out.decimal_places = data[9];
  size_t at = 12;
  auto take_text = [&](size_t length) {
    length = std::min(length, size - at);
    std::string text(reinterpret_cast<const char*>(data + at), length);
    at += length;
    return text;
  };
  const std::string in_picture = take_text(data[10] % 40);
  const std::string out_picture = take_text(data[11] % 40);
  FieldConversion plan;
  prepare_field_conversion(in, (data[10] & 0x80) ? nullptr : &in_picture, out,
                           (data[11] & 0x80) ? nullptr : &out_picture, plan);
  // Buffers of exactly the sizes the conversion reads and may write.
  std::vector<uint8_t> value(plan.in_size, ' ');
  if (!value.empty()) std::memcpy(value.data(), data + at, std::min<size_t>(value.size(), size - at));
  std::vector<uint8_t> result(std::max<uint32_t>(plan.out_size, 1), 0);
  if (plan.out_size > 0) clear_field_value(out, result.data());
  convert_value(plan, value.data(), result.data());
  return 0;
}
