// The national-language block: collation table, alphabets, month names,
// critical-error texts, help messages and the AM/PM texts.
//
// The program carries a built-in block; start-up replaces it from OPTIONS.CTL
// when that file is found and carries the signature. The runtime keeps exactly
// one instance, reached through options_block().
//
// OPTIONS.CTL (little-endian):
//
//   offset  size  content
//   ------  ----  ---------------------------------------------
//   0       4     signature 0x0000A786 (bytes 86 A7 00 00)
//   4       1359  OptionsBlock image (layout below)
//
// OptionsBlock image (every text zero-terminated inside its slot, rest zero):
//
//   offset  size    field                 default
//   ------  ------  --------------------  -----------------------------------
//   0       256     collation             identity (byte n holds n)
//   256     51      upper_alphabet        "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
//   307     51      lower_alphabet        "abcdefghijklmnopqrstuvwxyz"
//   358     12x4    month_abbrev          "JAN" .. "DEC"
//   406     12x13   month_name            "January" .. "December"
//   562     8       action_text           "Action:"
//   570     13      during_text           " during "
//   583     11      read_text             "read"
//   594     11      write_text            "write"
//   605     26      disk_error_text       "Error on disk "
//   631     41      device_error_text     "Error on "
//   672     9x50    critical_error_text   "General failure" .. "Printer out of paper"
//   1122    4x36    critical_choice_text  "(A)bort  - End this program!" ..
//   1266    4       response_letters      "ARIF" (no terminator)
//   1270    21      no_help_text          "No help is available"
//   1291    26      no_help_file_text     "Help file cannot be found"
//   1317    36      no_help_topic_text    "No help for this topic can be found"
//   1353    3       am_text               "AM"
//   1356    3       pm_text               "PM"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tvor {

constexpr size_t OPTIONS_BLOCK_SIZE = 1359;
constexpr uint32_t OPTIONS_SIGNATURE = 0x0000A786u;
constexpr size_t OPTIONS_SIGNATURE_SIZE = 4;
constexpr size_t ALPHABET_MAX = 50;  // letters; the slot holds one more byte

// Offsets of the fields inside the block image.
constexpr size_t OPT_COLLATION = 0;
constexpr size_t OPT_UPPER_ALPHABET = 256;
constexpr size_t OPT_LOWER_ALPHABET = 307;
constexpr size_t OPT_MONTH_ABBREV = 358;
constexpr size_t OPT_MONTH_NAME = 406;
constexpr size_t OPT_ACTION_TEXT = 562;
constexpr size_t OPT_DURING_TEXT = 570;
constexpr size_t OPT_READ_TEXT = 583;
constexpr size_t OPT_WRITE_TEXT = 594;
constexpr size_t OPT_DISK_ERROR_TEXT = 605;
constexpr size_t OPT_DEVICE_ERROR_TEXT = 631;
constexpr size_t OPT_CRITICAL_ERROR_TEXT = 672;
constexpr size_t OPT_CRITICAL_CHOICE_TEXT = 1122;
constexpr size_t OPT_RESPONSE_LETTERS = 1266;
constexpr size_t OPT_NO_HELP_TEXT = 1270;
constexpr size_t OPT_NO_HELP_FILE_TEXT = 1291;
constexpr size_t OPT_NO_HELP_TOPIC_TEXT = 1317;
constexpr size_t OPT_AM_TEXT = 1353;
constexpr size_t OPT_PM_TEXT = 1356;

// The fields of the image; encoded and decoded field by field at the OPT_
// offsets above (options_block.cpp).
struct OptionsBlock {
  uint8_t collation[256];
  char upper_alphabet[51];
  char lower_alphabet[51];
  char month_abbrev[12][4];
  char month_name[12][13];
  char action_text[8];
  char during_text[13];
  char read_text[11];
  char write_text[11];
  char disk_error_text[26];
  char device_error_text[41];
  char critical_error_text[9][50];
  char critical_choice_text[4][36];
  char response_letters[4];
  char no_help_text[21];
  char no_help_file_text[26];
  char no_help_topic_text[36];
  char am_text[3];
  char pm_text[3];
};

// The block the program carries.
const OptionsBlock& default_options_block();

// The runtime's one block (the built-in defaults until start-up replaces it).
const OptionsBlock& options_block();

// The same block for start-up and for tests that install national tables.
OptionsBlock& mutable_options_block();

// Puts the built-in defaults back.
void reset_options_block();

// Encodes a block into its 1359-byte image.
void encode_options_block(const OptionsBlock& block, uint8_t* image);

// Lays the first min(size, 1359) bytes of an image over `block`; the rest of
// the block keeps its contents (a short file replaces only its leading part).
void overlay_options_image(OptionsBlock& block, const uint8_t* image, size_t size);

// Applies the bytes of an OPTIONS.CTL file to the runtime's block: when the
// first four bytes hold the signature, the bytes after them are laid over the
// block (as overlay_options_image). Returns 0 when applied, -1 (block untouched)
// when the file is shorter than four bytes or the signature is wrong.
int apply_options_file(const uint8_t* bytes, size_t size);

// Month texts for 0..12: entry 0 is three blanks, 1..12 come from the runtime's
// block, cut at their terminator or at the end of their slot (a damaged file
// cannot make them run on); any other month gives entry 0.
std::string_view month_abbreviation(int month);
std::string_view month_full_name(int month);

// The AM and PM texts of the runtime's block, two characters at most.
std::string_view am_text();
std::string_view pm_text();

}  // namespace tvor
