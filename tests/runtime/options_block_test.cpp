// The OPTIONS.CTL image against its byte table: where each field lies, and a
// short file replacing only the fields (or the part of a field) it reaches.
#include "runtime/startup/options_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tvor {
namespace {

struct Place {
  size_t offset;
  std::string bytes;  // as the table gives them, terminator included where it has one
};

// Fields of the built-in block at the offsets of the byte table.
const Place kDefaultPlaces[] = {
    {0, std::string("\x00\x01\x02\x03", 4)},
    {255, "\xFF"},
    {256, std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ\0", 27)},
    {307, std::string("abcdefghijklmnopqrstuvwxyz\0", 27)},
    {358, std::string("JAN\0FEB\0", 8)},
    {402, std::string("DEC\0", 4)},
    {406, std::string("January\0", 8)},
    {406 + 11 * 13, std::string("December\0", 9)},
    {562, std::string("Action:\0", 8)},
    {570, std::string(" during \0", 9)},
    {583, std::string("read\0", 5)},
    {594, std::string("write\0", 6)},
    {605, std::string("Error on disk \0", 15)},
    {631, std::string("Error on \0", 10)},
    {672, std::string("General failure\0", 16)},
    {672 + 8 * 50, std::string("Printer out of paper\0", 21)},
    {1122, std::string("(A)bort  - End this program!\0", 29)},
    {1122 + 3 * 36, std::string("(F)ail   - Return error to program\0", 35)},
    {1266, "ARIF"},
    {1270, std::string("No help is available\0", 21)},
    {1291, std::string("Help file cannot be found\0", 26)},
    {1317, std::string("No help for this topic can be found\0", 36)},
    {1353, std::string("AM\0PM\0", 6)},
};

TEST(OptionsBlockImage, FieldsLieWhereTheTableSays) {
  uint8_t image[OPTIONS_BLOCK_SIZE];
  uint8_t refilled[OPTIONS_BLOCK_SIZE];
  std::memset(image, 0xEE, sizeof image);
  std::memset(refilled, 0x11, sizeof refilled);
  encode_options_block(default_options_block(), image);
  encode_options_block(default_options_block(), refilled);
  for (const Place& p : kDefaultPlaces)
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image) + p.offset, p.bytes.size()), p.bytes)
        << "offset " << p.offset;
  // Every byte is some field's: whatever was there before is gone.
  for (size_t i = 0; i < sizeof image; ++i) EXPECT_EQ(image[i], refilled[i]) << "offset " << i;
}

TEST(OptionsBlockImage, ShortImageReplacesOnlyWhatItReaches) {
  struct Case {
    size_t size;           // bytes of image after the signature
    const char* response;  // the response letters afterwards
    const char* am;        // the AM text afterwards
    size_t upper_taken;    // leading upper-alphabet bytes taken from the image
  };
  const Case cases[] = {
      {OPTIONS_BLOCK_SIZE, "WXYZ", "xm", 51},
      {1355, "WXYZ", "xm", 51},  // the AM slot cut after its two letters
      {1270, "WXYZ", "AM", 51},
      {1268, "WXIF", "AM", 51},  // half of the response letters
      {260, "ARIF", "AM", 4},
      {0, "ARIF", "AM", 0},
  };
  uint8_t image[OPTIONS_BLOCK_SIZE];
  std::memset(image, 'q', sizeof image);
  std::memcpy(image + 1266, "WXYZ", 4);
  std::memcpy(image + 1353, "xm", 2);
  for (const Case& c : cases) {
    OptionsBlock block = default_options_block();
    overlay_options_image(block, image, c.size);
    SCOPED_TRACE(c.size);
    EXPECT_EQ(std::string(block.response_letters, 4), c.response);
    EXPECT_EQ(std::string(block.am_text, 2), c.am);
    for (size_t i = 0; i < sizeof block.upper_alphabet; ++i)
      EXPECT_EQ(block.upper_alphabet[i],
                i < c.upper_taken ? 'q' : default_options_block().upper_alphabet[i])
          << "upper_alphabet[" << i << "]";
  }
}

}  // namespace
}  // namespace tvor
