#include "datafile/convert/field_convert.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/coding.h"
#include "values/decimal.h"
#include "values/format.h"
#include "values/numbers.h"
#include "values/read.h"

namespace tvor {
namespace {

// Numeric text read from a text field takes at most this many characters.
constexpr size_t FIELD_TEXT_MAX = 32;
// Room for any packed DECIMAL (255 + 255 digits) and any picture's display.
constexpr size_t SCRATCH_SIZE = 512;

uint8_t type_code(uint8_t field_type) {
  return field_type & 0x0F;
}

bool is_text_type(uint8_t type) {
  return type == FT_STRING || type == FT_PICTURE || type == FT_GROUP;
}
bool is_integer_type(uint8_t type) {
  return type == FT_LONG || type == FT_SHORT || type == FT_BYTE;
}

int64_t load_integer(uint8_t type, const uint8_t* in) {
  switch (type) {
    case FT_LONG:
      return static_cast<int32_t>(get_u32(in));
    case FT_SHORT:
      return static_cast<int16_t>(get_u16(in));
    default:
      return in[0];  // FT_BYTE, unsigned
  }
}

double load_real(const uint8_t* in) { return get_f64(in); }

void store_real(double x, uint8_t* out) { put_f64(out, x); }

// Text of at most `limit` characters from a fixed field: ends at a zero byte,
// trailing blanks removed.
std::string_view field_text(const uint8_t* in, size_t length, size_t limit) {
  size_t n = std::min(length, limit);
  const void* zero = std::memchr(in, 0, n);
  if (zero != nullptr) n = static_cast<size_t>(static_cast<const uint8_t*>(zero) - in);
  while (n > 0 && in[n - 1] == ' ') --n;
  return {reinterpret_cast<const char*>(in), n};
}

double read_number(std::string_view text) {
  if (text.size() > FIELD_TEXT_MAX) text = text.substr(0, FIELD_TEXT_MAX);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool error = false;
  double x = text_to_real(text, &error);
  return error ? 0.0 : x;
}

// Pads `text` with blanks (or cuts it) to exactly `length` characters at out.
void text_out(std::string_view text, uint8_t* out, size_t length) {
  size_t n = std::min(text.size(), length);
  std::memcpy(out, text.data(), n);
  std::memset(out + n, ' ', length - n);
}

void raw_copy(const uint8_t* in, size_t in_length, uint8_t* out, size_t out_length) {
  if (in_length >= out_length) {
    std::memcpy(out, in, out_length);
  } else {
    std::memset(out, ' ', out_length);
    std::memcpy(out, in, in_length);
  }
}

std::string_view integer_text(int64_t v, char* buffer, size_t size) {
  auto result = std::to_chars(buffer, buffer + size, v);
  return {buffer, static_cast<size_t>(result.ptr - buffer)};
}

// Formats number text with the output picture; the display goes to the output
// field, at most its length. An output picture that did not compile leaves the
// field as it was (cleared).
void picture_out(const FieldConversion& plan, std::string_view number, uint8_t* out) {
  if (!plan.out_picture_ok) return;
  char display[SCRATCH_SIZE];
  format_value(number, plan.out_picture, display);
  std::memcpy(out, display, std::min<size_t>(plan.out_picture.width, plan.out_length));
}

// Reads the display text of the input picture field as plain number text into
// `buffer` (READ_VALUE_OUTPUT_SIZE bytes). A picture that did not compile
// reads the display as free text.
std::string_view picture_in(const FieldConversion& plan, const uint8_t* in, char* buffer) {
  size_t length = plan.in_length;
  if (plan.in_picture_ok)
    length = std::min<size_t>(length, plan.in_picture.width);
  else
    length = std::min(length, READ_VALUE_MAX_INPUT);
  read_value(reinterpret_cast<const char*>(in), length,
             plan.in_picture_ok ? &plan.in_picture : nullptr, buffer);
  return {buffer, std::strlen(buffer)};
}

// Writes a number that arrived as a REAL into a numeric output field.
void store_real_as(const FieldConversion& plan, double x, uint8_t* out) {
  switch (plan.out_type) {
    case FT_LONG:
      put_u32(out, static_cast<uint32_t>(real_to_long(x)));
      break;
    case FT_REAL:
      store_real(x, out);
      break;
    case FT_BYTE:
      out[0] = real_to_byte(x);
      break;
    case FT_SHORT:
      put_u16(out, static_cast<uint16_t>(real_to_short(x)));
      break;
    case FT_DECIMAL: {
      // Packed in place unless the field is shorter than its digits.
      if (decimal_size(plan.out_int_digits, plan.out_decimal_places) == plan.out_size) {
        pack_decimal(x, out, plan.out_int_digits, plan.out_decimal_places);
        break;
      }
      uint8_t packed[SCRATCH_SIZE];
      pack_decimal(x, packed, plan.out_int_digits, plan.out_decimal_places);
      std::memcpy(out, packed, plan.out_size);
      break;
    }
    default:
      break;
  }
}

void convert_from_integer(const FieldConversion& plan, int64_t v, uint8_t* out) {
  char buffer[24];
  switch (plan.out_type) {
    case FT_LONG:
      put_u32(out, static_cast<uint32_t>(static_cast<int32_t>(v)));
      break;
    case FT_SHORT:
      put_u16(out, static_cast<uint16_t>(long_to_short(static_cast<int32_t>(v))));
      break;
    case FT_BYTE:
      out[0] = long_to_byte(static_cast<int32_t>(v));
      break;
    case FT_REAL:
    case FT_DECIMAL:
      store_real_as(plan, static_cast<double>(v), out);
      break;
    case FT_STRING:
    case FT_GROUP:
      text_out(integer_text(v, buffer, sizeof buffer), out, plan.out_length);
      break;
    case FT_PICTURE:
      picture_out(plan, integer_text(v, buffer, sizeof buffer), out);
      break;
    default:
      break;
  }
}

void convert_from_real(const FieldConversion& plan, double x, uint8_t* out) {
  char text[REAL_TEXT_SIZE];
  switch (plan.out_type) {
    case FT_STRING:
    case FT_GROUP:
      text_out({text, real_to_chars(x, text)}, out, plan.out_length);
      break;
    case FT_PICTURE:
      picture_out(plan, {text, real_to_chars(x, text)}, out);
      break;
    default:
      store_real_as(plan, x, out);
      break;
  }
}

void convert_from_text(const FieldConversion& plan, const uint8_t* in, uint8_t* out) {
  if (is_text_type(plan.out_type)) {
    if (plan.out_type != FT_PICTURE) {
      raw_copy(in, plan.in_length, out, plan.out_length);
    } else if (plan.in_type != FT_PICTURE) {
      // Text into a picture field is not formatted: the characters stand as
      // they are, zero bytes as blanks.
      const size_t n = std::min<size_t>(plan.in_length, plan.out_length);
      for (size_t i = 0; i < n; ++i) out[i] = in[i] == 0 ? ' ' : in[i];
      std::memset(out + n, ' ', plan.out_length - n);
    } else if (plan.same_picture) {
      raw_copy(in, plan.in_length, out, plan.out_length);
    } else {
      char number[READ_VALUE_OUTPUT_SIZE];
      picture_out(plan, picture_in(plan, in, number), out);
    }
    return;
  }
  double x;
  if (plan.in_type == FT_PICTURE) {
    char number[READ_VALUE_OUTPUT_SIZE];
    x = read_number(picture_in(plan, in, number));
  } else {
    x = read_number(field_text(in, plan.in_length, FIELD_TEXT_MAX));
  }
  store_real_as(plan, x, out);
}

}  // namespace

uint32_t field_value_size(const FieldDescriptor& field) {
  switch (type_code(field.field_type)) {
    case FT_LONG:
      return 4;
    case FT_REAL:
      return 8;
    case FT_BYTE:
      return 1;
    case FT_SHORT:
      return 2;
    case FT_DECIMAL:
      return decimal_bytes(field.int_digits, field.decimal_places);
    case FT_STRING:
    case FT_PICTURE:
    case FT_GROUP:
      return field.field_length;
    default:
      return 0;
  }
}

uint32_t field_write_size(const FieldDescriptor& field) {
  uint32_t size = field_value_size(field);
  if (type_code(field.field_type) == FT_DECIMAL)
    size = std::min<uint32_t>(size, field.field_length);
  return size;
}

void clear_field_value(const FieldDescriptor& field, uint8_t* value) {
  const uint32_t size = field_write_size(field);
  if (size > 0) std::memset(value, is_text_type(type_code(field.field_type)) ? ' ' : 0, size);
}

void prepare_field_conversion(const FieldDescriptor& in, const std::string* in_picture,
                              const FieldDescriptor& out, const std::string* out_picture,
                              FieldConversion& plan) {
  plan = FieldConversion{};
  plan.in_type = type_code(in.field_type);
  plan.out_type = type_code(out.field_type);
  plan.in_length = in.field_length;
  plan.out_length = out.field_length;
  plan.in_int_digits = in.int_digits;
  plan.in_decimal_places = in.decimal_places;
  plan.out_int_digits = out.int_digits;
  plan.out_decimal_places = out.decimal_places;
  plan.in_size = field_value_size(in);
  plan.out_size = field_write_size(out);
  plan.convertible = plan.in_size > 0 && plan.out_size > 0;
  if (plan.in_type == FT_PICTURE && in_picture != nullptr)
    plan.in_picture_ok = compile_picture(*in_picture, plan.in_picture) == 0;
  if (plan.out_type == FT_PICTURE && out_picture != nullptr)
    plan.out_picture_ok = compile_picture(*out_picture, plan.out_picture) == 0;
  plan.same_picture = plan.in_type == FT_PICTURE && plan.out_type == FT_PICTURE &&
                      in_picture != nullptr && out_picture != nullptr &&
                      *in_picture == *out_picture;
  // What convert_value does with these is a copy of the output's bytes: a
  // number of the same type, or text at least as long into a text field
  // (a picture only under the same picture).
  const bool same_number =
      plan.in_type == plan.out_type && !is_text_type(plan.in_type) && plan.in_type != FT_DECIMAL;
  const bool text_as_is = is_text_type(plan.in_type) && is_text_type(plan.out_type) &&
                          (plan.out_type != FT_PICTURE || plan.same_picture) &&
                          plan.in_length >= plan.out_length;
  plan.plain_copy = plan.convertible && (same_number || text_as_is);
}

void convert_value(const FieldConversion& plan, const uint8_t* in, uint8_t* out) {
  if (!plan.convertible) return;
  if (plan.in_type == plan.out_type && !is_text_type(plan.in_type) && plan.in_type != FT_DECIMAL) {
    std::memcpy(out, in, plan.out_size);  // same numeric type: bytes unchanged
    return;
  }
  if (is_integer_type(plan.in_type)) {
    convert_from_integer(plan, load_integer(plan.in_type, in), out);
  } else if (plan.in_type == FT_REAL) {
    convert_from_real(plan, load_real(in), out);
  } else if (plan.in_type == FT_DECIMAL) {
    convert_from_real(plan, unpack_decimal(in, plan.in_int_digits, plan.in_decimal_places), out);
  } else {
    convert_from_text(plan, in, out);
  }
}

}  // namespace tvor
