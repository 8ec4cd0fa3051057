// fuzz-layer: tvor_values
// Picture text, then a newline, then a value text. Compiles the picture and,
// when it is valid, formats the value, reads the display back and reads the
// raw text too; also feeds the value to the numeric readers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "values/format.h"
#include "values/numbers.h"
#include "values/picture.h"
#include "values/read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\n');
  const std::string_view picture_text = input.substr(0, split);
  const std::string_view value = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  bool error = false, literal = false;
  using namespace tvor;
  (void)text_to_long(value, &error);
  (void)real_to_long(text_to_real(value, &error, &literal));
  (void)read_value(value, nullptr);

  tvor::Picture p;
  if (tvor::compile_picture(picture_text, p) != 0) return 0;
  // A guard byte past the field catches a formatter that writes too far.
  std::string out(static_cast<size_t>(p.width) + 2, '\x7F');
  tvor::format_value(value, p, out.data());
  if (out[p.width] != '\0' || out[p.width + 1] != '\x7F') std::abort();
  if (std::strlen(out.c_str()) != p.width) std::abort();
  const std::string back = tvor::read_value(std::string_view(out.data(), p.width), &p);
  if (back.size() >= tvor::READ_VALUE_OUTPUT_SIZE) std::abort();
  const std::string raw = tvor::read_value(value, &p);
  if (raw.size() >= tvor::READ_VALUE_OUTPUT_SIZE) std::abort();
  return 0;
}
