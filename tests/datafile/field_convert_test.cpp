/*
 * Checks the field converter against a table of cases, each giving an input field (type, length,
 * optional picture) with its raw bytes, an output field, and the bytes the output should hold. run
 * builds a FieldConversion plan from the two descriptors, clears an output buffer, then converts
 * into it, so every expected value starts from the cleared bytes. A second test checks what
 * clearing writes for each type. A third checks that every pairing the planner marks as a plain
 * copy writes exactly out_size bytes of the input unchanged. Integers are built little-endian with
 * put_u16 and put_u32.
 */
#include "datafile/convert/field_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/coding.h"

namespace tvor {
namespace {

using Bytes = std::vector<uint8_t>;

// Sets only the type, the length and the digit counts that DECIMAL uses; every other member keeps
// FieldDescriptor's defaults.
FieldDescriptor field(uint8_t type, uint16_t length, uint8_t int_digits = 0, uint8_t places = 0) {
  FieldDescriptor f;
  f.field_type = type;
  f.field_length = length;
  f.int_digits = int_digits;
  f.decimal_places = places;
  return f;
}
FieldDescriptor long_field() {
  return field(FT_LONG, 4);
}
FieldDescriptor real_field() {
  return field(FT_REAL, 8);
}
FieldDescriptor byte_field() {
  return field(FT_BYTE, 1);
}
FieldDescriptor short_field() {
  return field(FT_SHORT, 2);
}
FieldDescriptor string_field(uint16_t n) {
  return field(FT_STRING, n);
}
FieldDescriptor group_field(uint16_t n) {
  return field(FT_GROUP, n);
}
FieldDescriptor picture_field(uint16_t n) {
  return field(FT_PICTURE, n);
}
// The length is one sign nibble plus i+d digit nibbles, rounded up to bytes: (3,2) gives 5/2+1 = 3
// bytes and (2,1) gives 2. The table's bytes show the sign in the top nibble, 8 for negative,
// followed by the digits, so 0x81 0x23 0x45 is -123.45.
FieldDescriptor decimal_field(uint8_t i, uint8_t d) {
  return field(FT_DECIMAL, static_cast<uint16_t>((i + d) / 2 + 1), i, d);
}

Bytes long_bytes(int32_t v) {
  Bytes b(4);
  put_u32(b.data(), static_cast<uint32_t>(v));
  return b;
}
Bytes short_bytes(int16_t v) {
  Bytes b(2);
  put_u16(b.data(), static_cast<uint16_t>(v));
  return b;
}
Bytes real_bytes(double x) {
  Bytes b(8);
  std::memcpy(b.data(), &x, 8);  // the host is little-endian, as the files are
  return b;
}
Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// One table row. A null picture pointer means the field has none, and run passes it on as a null
// string pointer.
struct Case {
  const char* name;
  FieldDescriptor in;
  const char* in_picture;  // nullptr: none
  Bytes in_value;
  FieldDescriptor out;
  const char* out_picture;
  Bytes expected;  // the output field after conversion, starting from its cleared value
};

// Hex-dumps bytes so that a mismatch prints each byte readably. hex holds two digits, a blank and
// the terminating NUL.
std::string show(const Bytes& b) {
  std::string s;
  char hex[4];
  for (uint8_t c : b) {
    std::snprintf(hex, sizeof hex, "%02X ", c);
    s += hex;
  }
  return s;
}

Bytes run(const Case& c) {
  // The picture strings live here for the whole call because the planner is given their addresses.
  std::string in_pic = c.in_picture ? c.in_picture : "";
  std::string out_pic = c.out_picture ? c.out_picture : "";
  FieldConversion plan;
  prepare_field_conversion(c.in, c.in_picture ? &in_pic : nullptr, c.out,
                           c.out_picture ? &out_pic : nullptr, plan);
  // The buffer takes the larger of the stated length and field_value_size, so whatever
  // convert_value writes for the output type fits.
  Bytes out(std::max<uint32_t>(c.out.field_length, field_value_size(c.out)));
  // Clearing first is what lets the unknown-type and bad-picture rows expect the cleared bytes
  // back.
  clear_field_value(c.out, out.data());
  convert_value(plan, c.in_value.data(), out.data());
  return out;
}

// Narrowing keeps the low bits: 70000 - 65536 = 4464 for SHORT, and 300 - 256 = 44 for BYTE,
// whether the 300 comes from text, a LONG, a SHORT or a truncated 300.9. Text is read for at most
// 32 characters, so 31 blanks followed by "12345678" yield only the '1'.
TEST(FieldConvert, ConversionTable) {
  // LONG 1234 into DECIMAL(2,1) keeps 34.0 (0x03 0x40). 123.45 into DECIMAL(2,1) rounds to 123.5
  // and then keeps 23.5 (0x02 0x35). The same day number prints as " 7/05/1990" under D2 and "
  // 5/07/1990" under D6, with the first two numbers in the other order.
  const Case cases[] = {
      // text in
      {"STRING 12.50 to LONG", string_field(5), nullptr, text("12.50"), long_field(), nullptr,
       long_bytes(12)},
      {"STRING 12.50 to DECIMAL(3,2)",
       string_field(5),
       nullptr,
       text("12.50"),
       decimal_field(3, 2),
       nullptr,
       {0x00, 0x12, 0x50}},
      {"STRING ABC to LONG", string_field(5), nullptr, text("ABC  "), long_field(), nullptr,
       long_bytes(0)},
      {"STRING -7.9 to SHORT", string_field(5), nullptr, text("-7.9 "), short_field(), nullptr,
       short_bytes(-7)},
      {"STRING 300 to BYTE", string_field(3), nullptr, text("300"), byte_field(), nullptr, {44}},
      {"STRING 2.25 to REAL", string_field(4), nullptr, text("2.25"), real_field(), nullptr,
       real_bytes(2.25)},
      {"GROUP reads like STRING", group_field(4), nullptr, text("42  "), long_field(), nullptr,
       long_bytes(42)},
      {"STRING number after 32 chars is cut", string_field(40), nullptr,
       text(std::string(31, ' ') + "12345678"), long_field(), nullptr, long_bytes(1)},
      {"STRING 10 to STRING 4 keeps the first 4", string_field(10), nullptr, text("ABCDEFGHIJ"),
       string_field(4), nullptr, text("ABCD")},
      {"STRING 4 to STRING 10 is padded", string_field(4), nullptr, text("ABCD"), string_field(10),
       nullptr, text("ABCD      ")},
      {"STRING to PICTURE is not formatted, NULs as blanks",
       string_field(4),
       nullptr,
       {'1', 0, '2', 0},
       picture_field(6),
       "N6",
       text("1 2   ")},
      // integers in
      {"LONG 70000 to SHORT", long_field(), nullptr, long_bytes(70000), short_field(), nullptr,
       short_bytes(4464)},
      {"LONG 300 to BYTE", long_field(), nullptr, long_bytes(300), byte_field(), nullptr, {44}},
      {"LONG -5 to STRING(4)", long_field(), nullptr, long_bytes(-5), string_field(4), nullptr,
       text("-5  ")},
      {"LONG 123456 to STRING(3) cut on the right", long_field(), nullptr, long_bytes(123456),
       string_field(3), nullptr, text("123")},
      {"LONG -3 to REAL", long_field(), nullptr, long_bytes(-3), real_field(), nullptr,
       real_bytes(-3.0)},
      {"LONG 1234 to DECIMAL(2,1) drops high digits",
       long_field(),
       nullptr,
       long_bytes(1234),
       decimal_field(2, 1),
       nullptr,
       {0x03, 0x40}},
      {"LONG copied unchanged", long_field(), nullptr, long_bytes(-123456789), long_field(),
       nullptr, long_bytes(-123456789)},
      {"BYTE 200 to SHORT", byte_field(), nullptr, {200}, short_field(), nullptr, short_bytes(200)},
      {"BYTE 255 to LONG zero-extended",
       byte_field(),
       nullptr,
       {255},
       long_field(),
       nullptr,
       long_bytes(255)},
      {"BYTE 250 to STRING unsigned",
       byte_field(),
       nullptr,
       {250},
       string_field(4),
       nullptr,
       text("250 ")},
      {"BYTE 7 to @N3", byte_field(), nullptr, {7}, picture_field(3), "N3", text("  7")},
      {"SHORT -2 to LONG sign-extended", short_field(), nullptr, short_bytes(-2), long_field(),
       nullptr, long_bytes(-2)},
      {"SHORT 300 to BYTE", short_field(), nullptr, short_bytes(300), byte_field(), nullptr, {44}},
      {"SHORT -1 to DECIMAL(3,0)",
       short_field(),
       nullptr,
       short_bytes(-1),
       decimal_field(3, 0),
       nullptr,
       {0x80, 0x01}},
      // reals in
      {"REAL -0.5 to SHORT", real_field(), nullptr, real_bytes(-0.5), short_field(), nullptr,
       short_bytes(0)},
      {"REAL 2.7 to LONG truncates", real_field(), nullptr, real_bytes(2.7), long_field(), nullptr,
       long_bytes(2)},
      {"REAL -2.7 to LONG truncates", real_field(), nullptr, real_bytes(-2.7), long_field(),
       nullptr, long_bytes(-2)},
      {"REAL 300.9 to BYTE", real_field(), nullptr, real_bytes(300.9), byte_field(), nullptr, {44}},
      {"REAL 1234.5 to STRING(4)", real_field(), nullptr, real_bytes(1234.5), string_field(4),
       nullptr, text("1234")},
      {"REAL 1234.5 to STRING(8)", real_field(), nullptr, real_bytes(1234.5), string_field(8),
       nullptr, text("1234.5  ")},
      {"REAL 0.125 to DECIMAL(1,2) rounds half away",
       real_field(),
       nullptr,
       real_bytes(0.125),
       decimal_field(1, 2),
       nullptr,
       {0x00, 0x13}},
      {"REAL 12.5 to @N4", real_field(), nullptr, real_bytes(12.5), picture_field(4), "N4",
       text("  13")},
      // decimals in
      {"DECIMAL 123.45 to DECIMAL(2,1)",
       decimal_field(3, 2),
       nullptr,
       {0x01, 0x23, 0x45},
       decimal_field(2, 1),
       nullptr,
       {0x02, 0x35}},
      {"DECIMAL -123.45 to LONG",
       decimal_field(3, 2),
       nullptr,
       {0x81, 0x23, 0x45},
       long_field(),
       nullptr,
       long_bytes(-123)},
      {"DECIMAL -1.5 to STRING(6)",
       decimal_field(1, 1),
       nullptr,
       {0x81, 0x50},
       string_field(6),
       nullptr,
       text("-1.5  ")},
      {"DECIMAL 123.45 to REAL",
       decimal_field(3, 2),
       nullptr,
       {0x01, 0x23, 0x45},
       real_field(),
       nullptr,
       real_bytes(123.45)},
      // pictures in
      {"PICTURE @N3 to LONG", picture_field(3), "N3", text(" 42"), long_field(), nullptr,
       long_bytes(42)},
      {"PICTURE to STRING keeps the display text", picture_field(3), "N3", text(" 42"),
       string_field(5), nullptr, text(" 42  ")},
      {"PICTURE @N3 to @N5 is reformatted", picture_field(3), "N3", text("  7"), picture_field(5),
       "N5", text("    7")},
      {"date picture to LONG gives the day number", picture_field(8), "D1", text(" 7/05/90"),
       long_field(), nullptr, long_bytes(69220)},
      {"date picture into another date picture", picture_field(8), "D1", text(" 7/05/90"),
       picture_field(10), "D2", text(" 7/05/1990")},
      {"LONG day number into a date picture", long_field(), nullptr, long_bytes(69220),
       picture_field(10), "D6", text(" 5/07/1990")},
      {"equal pictures copy byte for byte", picture_field(3), "N3", text("a?c"), picture_field(3),
       "N3", text("a?c")},
      // pictures that do not compile
      {"bad input picture reads as plain text", picture_field(4), "Q", text("  42"), long_field(),
       nullptr, long_bytes(42)},
      {"bad output picture keeps the cleared value", long_field(), nullptr, long_bytes(7),
       picture_field(3), "Q", text("   ")},
      {"missing output picture keeps the cleared value", long_field(), nullptr, long_bytes(7),
       picture_field(3), nullptr, text("   ")},
      // unknown type codes convert nothing
      {"unknown input type", field(9, 4), nullptr, long_bytes(5), long_field(), nullptr,
       long_bytes(0)},
      {"unknown output type", long_field(), nullptr, long_bytes(5), field(0, 4), nullptr,
       long_bytes(0)},
  };
  // Every row gets its own plan and buffer, and the row's name is attached so that a failure says
  // which one it was.
  for (const Case& c : cases) {
    Bytes got = run(c);
    EXPECT_EQ(show(got), show(c.expected)) << c.name;
  }
}

TEST(FieldConvert, ClearedValues) {
  struct Clear {
    FieldDescriptor f;
    Bytes expected;
  };
  const Clear cases[] = {
      {string_field(3), text("   ")}, {picture_field(2), text("  ")},
      {group_field(2), text("  ")},   {real_field(), Bytes(8, 0)},
      {long_field(), Bytes(4, 0)},    {decimal_field(3, 2), Bytes(3, 0)},
  };
  for (const Clear& c : cases) {
    // The bytes are prefilled with 0xEE so that any byte clear_field_value leaves alone shows up
    // in the dump.
    Bytes b(c.expected.size(), 0xEE);
    clear_field_value(c.f, b.data());
    // The type is printed as an int because a uint8_t would stream as a character.
    EXPECT_EQ(show(b), show(c.expected)) << int(c.f.field_type);
  }
}

// A conversion marked as a plain copy is joined with its neighbours and run
// as one copy of bytes: whatever the pair of field kinds, a marked one must
// be exactly that.
TEST(FieldConvert, PlainCopiesAreCopies) {
  // Only this string's address is kept in Kind, so it has to outlive both loops.
  const std::string pic = "@N5";
  struct Kind {
    FieldDescriptor f;
    const std::string* picture;
  };
  // Every input kind is paired with every output kind, itself included; only the pairs the planner
  // marks get checked.
  const Kind kinds[] = {
      {long_field(), nullptr},     {short_field(), nullptr},       {byte_field(), nullptr},
      {real_field(), nullptr},     {decimal_field(5, 2), nullptr}, {string_field(4), nullptr},
      {string_field(6), nullptr},  {group_field(6), nullptr},      {picture_field(5), &pic},
      {picture_field(6), nullptr},
  };
  // Values a conversion other than a copy would change.
  const Bytes values[] = {text("12.5xy\x01\x80"), text("\xFF\xFF\xFF\xFF  -7"), text("00000000")};
  // Counts the marked pairs for the closing check.
  int marked = 0;
  for (const Kind& in : kinds) {
    for (const Kind& out : kinds) {
      FieldConversion plan;
      prepare_field_conversion(in.f, in.picture, out.f, out.picture, plan);
      if (!plan.plain_copy) continue;
      ++marked;
      for (const Bytes& value : values) {
        for (uint8_t fill : {uint8_t{0x00}, uint8_t{' '}, uint8_t{0xEE}}) {
          // Both buffers are longer than any field here and carry the same fill, so a plain copy
          // that writes more or fewer than out_size bytes shows as a difference. Each value has 8
          // bytes, enough for the widest kind, REAL.
          Bytes got(16, fill), want(16, fill);
          convert_value(plan, value.data(), got.data());
          // want is the value's first out_size bytes laid over the untouched fill.
          std::memcpy(want.data(), value.data(), plan.out_size);
          EXPECT_EQ(show(got), show(want))
              << int(in.f.field_type) << "/" << in.f.field_length << " to " << int(out.f.field_type)
              << "/" << out.f.field_length;
        }
      }
    }
  }
  // Same numbers, and texts into texts no longer than they are.
  EXPECT_GT(marked, 4);
}

}  // namespace
}  // namespace tvor
