/*
 * Keeps the built-in block kDefaults, built once by make_defaults, and the working copy g_block
 * that the accessors, reset and apply_options_file use. Conversion to and from the byte image goes
 * through for_each_field, which pairs each member with its OPT_ offset, so encoding and overlaying
 * walk one list. The text readers return views into g_block cut at each slot's end, so they show
 * whatever the block holds when read.
 */
#include "runtime/startup/options_block.h"

#include <algorithm>
#include <cstring>

#include "platform/coding.h"

namespace tvor {

namespace {

// Zeroes the whole slot, then copies at most N - 1 bytes, so a terminator always follows and
// longer text is cut; a 3-byte slot given "AMX" keeps "AM".
template <size_t N>
void put_text(char (&slot)[N], const char* text) {
  std::memset(slot, 0, N);
  std::memcpy(slot, text, std::min(std::strlen(text), N - 1));
}

OptionsBlock make_defaults() {
  OptionsBlock b;
  // Zeroing first leaves every byte after each text zero, as the image layout expects.
  std::memset(&b, 0, sizeof b);
  for (int i = 0; i < 256; ++i) b.collation[i] = static_cast<uint8_t>(i);
  put_text(b.upper_alphabet, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  put_text(b.lower_alphabet, "abcdefghijklmnopqrstuvwxyz");
  static const char* const abbrev[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  static const char* const names[12] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  for (int m = 0; m < 12; ++m) {
    put_text(b.month_abbrev[m], abbrev[m]);
    put_text(b.month_name[m], names[m]);
  }
  put_text(b.action_text, "Action:");
  put_text(b.during_text, " during ");
  put_text(b.read_text, "read");
  put_text(b.write_text, "write");
  put_text(b.disk_error_text, "Error on disk ");
  put_text(b.device_error_text, "Error on ");
  static const char* const errors[9] = {"General failure",
                                        "Printer off-line",
                                        "File allocation table",
                                        "Memory image corrupt",
                                        "Write to write protected disk",
                                        "Device not ready",
                                        "CRC data error",
                                        "Sector not found",
                                        "Printer out of paper"};
  for (int i = 0; i < 9; ++i) put_text(b.critical_error_text[i], errors[i]);
  static const char* const choices[4] = {
      "(A)bort  - End this program!", "(I)gnore - Error is not important",
      "(R)etry  - After correcting error", "(F)ail   - Return error to program"};
  for (int i = 0; i < 4; ++i) put_text(b.critical_choice_text[i], choices[i]);
  // Four letters fill the slot exactly, with no terminator.
  std::memcpy(b.response_letters, "ARIF", 4);
  put_text(b.no_help_text, "No help is available");
  put_text(b.no_help_file_text, "Help file cannot be found");
  put_text(b.no_help_topic_text, "No help for this topic can be found");
  put_text(b.am_text, "AM");
  put_text(b.pm_text, "PM");
  return b;
}

// kDefaults is defined before g_block in this file, so g_block copies it after make_defaults has
// run.
const OptionsBlock kDefaults = make_defaults();
OptionsBlock g_block = kDefaults;

template <size_t N>
std::string_view slot_text(const char (&slot)[N]) {
  // strnlen stops at the slot's end, so an unterminated slot yields all N characters and never
  // more.
  return std::string_view(slot, strnlen(slot, N));
}

}  // namespace

const OptionsBlock& default_options_block() {
  return kDefaults;
}
const OptionsBlock& options_block() {
  return g_block;
}
OptionsBlock& mutable_options_block() {
  return g_block;
}
void reset_options_block() {
  g_block = kDefaults;
}

namespace {

// Calls visit(offset, bytes, size) for every field of the block, in image order.
template <class Block, class Visit>
void for_each_field(Block& b, Visit visit) {
  auto field = [&](size_t offset, auto& member) {
    // The pointer type follows Block's constness. sizeof member counts the whole member, for
    // example 12 x 4 = 48 bytes for month_abbrev.
    visit(offset, reinterpret_cast<decltype(&b.collation[0])>(&member), sizeof member);
  };
  field(OPT_COLLATION, b.collation);
  field(OPT_UPPER_ALPHABET, b.upper_alphabet);
  field(OPT_LOWER_ALPHABET, b.lower_alphabet);
  field(OPT_MONTH_ABBREV, b.month_abbrev);
  field(OPT_MONTH_NAME, b.month_name);
  field(OPT_ACTION_TEXT, b.action_text);
  field(OPT_DURING_TEXT, b.during_text);
  field(OPT_READ_TEXT, b.read_text);
  field(OPT_WRITE_TEXT, b.write_text);
  field(OPT_DISK_ERROR_TEXT, b.disk_error_text);
  field(OPT_DEVICE_ERROR_TEXT, b.device_error_text);
  field(OPT_CRITICAL_ERROR_TEXT, b.critical_error_text);
  field(OPT_CRITICAL_CHOICE_TEXT, b.critical_choice_text);
  field(OPT_RESPONSE_LETTERS, b.response_letters);
  field(OPT_NO_HELP_TEXT, b.no_help_text);
  field(OPT_NO_HELP_FILE_TEXT, b.no_help_file_text);
  field(OPT_NO_HELP_TOPIC_TEXT, b.no_help_topic_text);
  field(OPT_AM_TEXT, b.am_text);
  field(OPT_PM_TEXT, b.pm_text);
}

}  // namespace

void encode_options_block(const OptionsBlock& block, uint8_t* image) {
  for_each_field(block, [&](size_t offset, const uint8_t* bytes, size_t size) {
    // image must hold OPTIONS_BLOCK_SIZE bytes; pm_text, the last field, ends at 1356 + 3 = 1359.
    std::memcpy(image + offset, bytes, size);
  });
}

void overlay_options_image(OptionsBlock& block, const uint8_t* image, size_t size) {
  for_each_field(block, [&](size_t offset, uint8_t* bytes, size_t field_size) {
    // A field starting at or past size is skipped, and a field straddling size takes only the
    // bytes present. With size 300, collation takes all 256 bytes and upper_alphabet takes 44,
    // keeping its other 7 old bytes; the rest of the block is untouched.
    if (offset < size) std::memcpy(bytes, image + offset, std::min(field_size, size - offset));
  });
}

int apply_options_file(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size < OPTIONS_SIGNATURE_SIZE) return -1;
  // A file of exactly four correct bytes changes nothing yet still returns 0.
  if (get_u32(bytes) != OPTIONS_SIGNATURE) return -1;
  // The image is laid over g_block as it stands, not over fresh defaults.
  overlay_options_image(g_block, bytes + OPTIONS_SIGNATURE_SIZE, size - OPTIONS_SIGNATURE_SIZE);
  return 0;
}

std::string_view month_abbreviation(int month) {
  // The returned views point into g_block, so a later apply or reset changes what they show.
  if (month < 1 || month > 12) return "   ";
  return slot_text(g_block.month_abbrev[month - 1]);
}

std::string_view month_full_name(int month) {
  if (month < 1 || month > 12) return "   ";
  return slot_text(g_block.month_name[month - 1]);
}

std::string_view am_text() {
  return slot_text(g_block.am_text);
}
std::string_view pm_text() {
  return slot_text(g_block.pm_text);
}

}  // namespace tvor
