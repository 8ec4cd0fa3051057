// Key value bytes for each component type, against hand-worked values.
#include "datafile/keys/key_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tvor {
namespace {

using Bytes = std::vector<uint8_t>;

// Numbers come out big-endian with their sign flipped, so that byte order follows value order.
// LONG 1 (01 00 00 00) gives 80 00 00 01 and LONG -2 gives 7F FF FF FE. REAL 0 gains the sign bit
// and REAL -1 has every bit inverted. A DECIMAL follows its sign nibble: 81 23 45 becomes 7E DC
// BA, while 01 23 45 becomes 81 23 45.
TEST(KeyShapeBytes, EachTypeAndLength) {
  // As a collation, the table maps byte i to 255 - i and is applied after upper-casing, so 'a'
  // ends as 255 - 'A'.
  uint8_t reversed[256];
  for (int i = 0; i < 256; ++i) reversed[i] = static_cast<uint8_t>(255 - i);
  // 260 bytes of 'q' in a 255-byte part under a 250-byte key: the key takes the first 250 bytes,
  // upper-cased by KEY_NOCASE.
  Bytes long_text(260, 'q');
  Bytes cut(250, 'Q');
  struct Case {
    const char* what;
    uint8_t type, flags, key_length;
    Bytes record;  // data; the component starts at offset 0
    uint8_t field_length;
    const uint8_t* table;
    Bytes expected;
  } cases[] = {
      {"long 1", FT_LONG, 0, 4, {1, 0, 0, 0}, 4, nullptr, {0x80, 0, 0, 1}},
      {"long -2", FT_LONG, 0, 4, {0xFE, 0xFF, 0xFF, 0xFF}, 4, nullptr, {0x7F, 0xFF, 0xFF, 0xFE}},
      {"short -1", FT_SHORT, 0, 2, {0xFF, 0xFF}, 2, nullptr, {0x7F, 0xFF}},
      {"real 0", FT_REAL, 0, 8, Bytes(8, 0), 8, nullptr, {0x80, 0, 0, 0, 0, 0, 0, 0}},
      {"real -1",
       FT_REAL,
       0,
       8,
       {0, 0, 0, 0, 0, 0, 0xF0, 0xBF},
       8,
       nullptr,
       {0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"decimal -123.45", FT_DECIMAL, 0, 3, {0x81, 0x23, 0x45}, 3, nullptr, {0x7E, 0xDC, 0xBA}},
      {"decimal 123.45", FT_DECIMAL, 0, 3, {0x01, 0x23, 0x45}, 3, nullptr, {0x81, 0x23, 0x45}},
      {"byte", FT_BYTE, 0, 1, {0xFE}, 1, nullptr, {0xFE}},
      {"nocase", FT_STRING, KEY_NOCASE, 3, {'a', 'B', '1'}, 3, nullptr, {'A', 'B', '1'}},
      {"case kept", FT_PICTURE, 0, 3, {'a', 'B', '1'}, 3, nullptr, {'a', 'B', '1'}},
      {"collation after upper case",
       FT_GROUP,
       KEY_NOCASE,
       2,
       {'a', 'b'},
       2,
       reversed,
       {255 - 'A', 255 - 'B'}},
      {"text cut at 250", FT_STRING, KEY_NOCASE, 250, long_text, 255, nullptr, cut},
      {"past the record end", FT_LONG, 0, 4, {5, 0}, 4, nullptr, {0x80, 0, 0, 5}},
      {"key longer than its part", FT_BYTE, 0, 3, {7}, 1, nullptr, {7, 0, 0}},
      {"key shorter than its part", FT_STRING, 0, 2, {'x', 'y', 'z'}, 3, nullptr, {'x', 'y'}},
  };
  for (const Case& c : cases) {
    KeyDescriptor key;
    key.part_count = 1;
    key.key_flags = c.flags;
    key.key_length = c.key_length;
    const KeyPart part{c.type, 1, 0, c.field_length};
    KeyCollation collation;
    collation.table = c.table;
    const KeyShape shape(key, &part, collation);
    // Filled with 0xEE, so any byte that build leaves unwritten shows up. The "key longer than its
    // part" case expects zero padding instead.
    Bytes out(c.key_length, 0xEE);
    // The record length is passed, so bytes past the end read as zero: {5, 0} taken as a LONG
    // gives 80 00 00 05.
    shape.build(c.record.data(), static_cast<uint32_t>(c.record.size()), out.data());
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

// Texts are mapped several bytes at a time where they can be: every length,
// every byte at every place (letters, their neighbours '@' '[' '`' '{', bytes
// from 0x80 on) must come out as the byte-by-byte map gives it.
TEST(KeyShapeBytes, TextsOfEveryLengthMapByteForByte) {
  uint8_t reversed[256];
  for (int i = 0; i < 256; ++i) reversed[i] = static_cast<uint8_t>(255 - i);
  struct Collation {
    const char* what;
    uint8_t flags;
    KeyCollation collation;
  } collations[] = {
      {"nocase, ASCII upper case", KEY_NOCASE, {}},
      {"nocase, the runtime's upper case", KEY_NOCASE, builder_collation(nullptr)},
      {"nocase, a collation table", KEY_NOCASE, {reversed, nullptr}},
      {"case kept", 0, {}},
  };
  // The edge bytes sit just outside and inside 'A'..'Z' and 'a'..'z'. Blank, digit, 0x7F and bytes
  // from 0x80 on are added, and ASCII upper-casing leaves all of these alone.
  const uint8_t edges[] = {'@', 'A', 'Z', '[', '`', 'a', 'm', 'z', '{', ' ', '0', 0x7F, 0x80, 0xE4, 0xFF};
  for (const Collation& k : collations) {
    // The byte-by-byte reference: upper-case through the collation's function if it has one (else
    // a-z minus 32), then map through the table if there is one.
    auto one_byte = [&k](uint8_t c) {
      if (k.flags & KEY_NOCASE)
        c = k.collation.upper ? k.collation.upper(c) : (c >= 'a' && c <= 'z' ? c - 32 : c);
      return k.collation.table ? k.collation.table[c] : c;
    };
    // Lengths 1 to 40, with the edge byte at every position, cover each chunk width and every tail
    // left after whole chunks.
    for (uint8_t length = 1; length <= 40; ++length) {
      KeyDescriptor key;
      key.part_count = 1;
      key.key_flags = k.flags;
      key.key_length = length;
      const KeyPart part{FT_STRING, 1, 0, length};
      const KeyShape shape(key, &part, k.collation);
      for (uint8_t edge : edges) {
        for (uint8_t at = 0; at < length; ++at) {
          Bytes text(length);
          // The base text cycles through 11 characters mixing both cases, a blank and digits.
          for (uint8_t i = 0; i < length; ++i) text[i] = "aBcXyZ mn09"[i % 11];
          text[at] = edge;
          Bytes expected(length), out(length, 0xEE);
          for (uint8_t i = 0; i < length; ++i) expected[i] = one_byte(text[i]);
          shape.build(text.data(), length, out.data());
          ASSERT_EQ(out, expected) << k.what << ", length " << int(length) << ", byte "
                                   << int(edge) << " at " << int(at);
        }
      }
    }
  }
}

// The parts are declared out of offset order: the LONG at offset 2 leads the key, then the text at
// 0, then the DECIMAL at 6. That gives 80 00 00 03, 'h' 'i', 80 10.
TEST(KeyShapeBytes, CompositeKeepsDeclarationOrderAndNullRule) {
  KeyDescriptor key;
  key.part_count = 3;
  key.key_length = 4 + 2 + 2;
  const KeyPart parts[3] = {{FT_LONG, 2, 2, 4}, {FT_STRING, 1, 0, 2}, {FT_DECIMAL, 3, 6, 2}};
  const KeyShape shape(key, parts, {});
  const uint8_t data[8] = {'h', 'i', 3, 0, 0, 0, 0x00, 0x10};
  Bytes out(8);
  shape.build(data, 8, out.data());
  EXPECT_EQ(out, (Bytes{0x80, 0, 0, 3, 'h', 'i', 0x80, 0x10}));
  // Null needs every part empty: text of blanks, or text whose first byte is 0, with zero numbers.
  // A DECIMAL with its sign bit set or a non-zero LONG makes the key not null.
  struct Case {
    Bytes data;
    bool null;
  } cases[] = {
      {{' ', ' ', 0, 0, 0, 0, 0, 0}, true},
      {{0, 'x', 0, 0, 0, 0, 0, 0}, true},
      {{' ', ' ', 0, 0, 0, 0, 0x80, 0}, false},  // DECIMAL -0 is not null
      {{' ', ' ', 0, 0, 0, 1, 0, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shape.is_null(c.data.data(), 8), c.null) << int(c.data[0]) << int(c.data[6]);
  }
}

}  // namespace
}  // namespace tvor
