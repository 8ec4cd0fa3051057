/*
 * Holds the program's single options block: built-in defaults, a live copy the runtime reads, and
 * a way to overlay that copy from a signed file image. make_defaults builds the defaults at static
 * initialisation, g_block starts as a copy of them, and reset_options_block restores them.
 * apply_options_file checks a four-byte little-endian signature and copies the rest onto g_block
 * byte for byte, so a short file replaces only the leading fields. The text accessors return views
 * into g_block's fixed slots, whose contents change whenever the block is overlaid or edited.
 */
#include "runtime/options_block.h"

#include <algorithm>
#include <cstring>

namespace tvor {

namespace {

// The slot is zero-filled and at most N-1 bytes are copied, so at least one NUL remains. Example:
// with N = 4, "abcdef" is stored as "abc" followed by a NUL.
template <size_t N>
void put_text(char (&slot)[N], const char* text) {
  std::memset(slot, 0, N);
  std::memcpy(slot, text, std::min(std::strlen(text), N - 1));
}

OptionsBlock make_defaults() {
  OptionsBlock b;
  // Every byte not set below stays zero.
  std::memset(&b, 0, sizeof b);
  // The default collation maps each byte value to itself.
  for (int i = 0; i < 256; ++i) b.collation[i] = static_cast<uint8_t>(i);
  put_text(b.upper_alphabet, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  put_text(b.lower_alphabet, "abcdefghijklmnopqrstuvwxyz");
  static const char* const abbrev[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  static const char* const names[12] = {"January", "February", "March",     "April",
                                        "May",     "June",     "July",      "August",
                                        "September", "October", "November", "December"};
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
  static const char* const errors[9] = {"General failure",       "Printer off-line",
                                        "File allocation table", "Memory image corrupt",
                                        "Write to write protected disk", "Device not ready",
                                        "CRC data error",        "Sector not found",
                                        "Printer out of paper"};
  for (int i = 0; i < 9; ++i) put_text(b.critical_error_text[i], errors[i]);
  static const char* const choices[4] = {
      "(A)bort  - End this program!", "(I)gnore - Error is not important",
      "(R)etry  - After correcting error", "(F)ail   - Return error to program"};
  for (int i = 0; i < 4; ++i) put_text(b.critical_choice_text[i], choices[i]);
  // memcpy is used here rather than put_text: exactly four letters with no terminating NUL, one
  // per choice line above and in the same order.
  std::memcpy(b.response_letters, "ARIF", 4);
  put_text(b.no_help_text, "No help is available");
  put_text(b.no_help_file_text, "Help file cannot be found");
  put_text(b.no_help_topic_text, "No help for this topic can be found");
  put_text(b.am_text, "AM");
  put_text(b.pm_text, "PM");
  return b;
}

// kDefaults is defined before g_block in this file, so it is initialised first and g_block copies
// the finished defaults.
const OptionsBlock kDefaults = make_defaults();
OptionsBlock g_block = kDefaults;

template <size_t N>
std::string_view slot_text(const char (&slot)[N]) {
  // strnlen is bounded by N, so a slot filled without a NUL, for example from a file image, gives
  // at most N bytes.
  return std::string_view(slot, strnlen(slot, N));
}

}  // namespace

const OptionsBlock& default_options_block() { return kDefaults; }
const OptionsBlock& options_block() { return g_block; }
OptionsBlock& mutable_options_block() { return g_block; }
void reset_options_block() { g_block = kDefaults; }

// Every member is a byte array laid out in image order, so the object's bytes
// are the image; the static_assert in the header guards the size.
void encode_options_block(const OptionsBlock& block, uint8_t* image) {
  // image must have room for OPTIONS_BLOCK_SIZE bytes.
  std::memcpy(image, &block, OPTIONS_BLOCK_SIZE);
}

void overlay_options_image(OptionsBlock& block, const uint8_t* image, size_t size) {
  // A longer image is cut to the block size. A shorter one leaves the trailing fields as they
  // were, and size 0 changes nothing.
  if (size > OPTIONS_BLOCK_SIZE) size = OPTIONS_BLOCK_SIZE;
  if (size > 0) std::memcpy(&block, image, size);
}

int apply_options_file(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size < OPTIONS_SIGNATURE_SIZE) return -1;
  // The signature is assembled little-endian whatever the host byte order.
  uint32_t signature = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                       static_cast<uint32_t>(bytes[2]) << 16 |
                       static_cast<uint32_t>(bytes[3]) << 24;
  if (signature != OPTIONS_SIGNATURE) return -1;
  overlay_options_image(g_block, bytes + OPTIONS_SIGNATURE_SIZE, size - OPTIONS_SIGNATURE_SIZE);
  return 0;
}

std::string_view month_abbreviation(int month) {
  // Months are 1-based. Out-of-range values give three spaces rather than an empty view.
  if (month < 1 || month > 12) return "   ";
  return slot_text(g_block.month_abbrev[month - 1]);
}

std::string_view month_full_name(int month) {
  if (month < 1 || month > 12) return "   ";
  return slot_text(g_block.month_name[month - 1]);
}

std::string_view am_text() { return slot_text(g_block.am_text); }
std::string_view pm_text() { return slot_text(g_block.pm_text); }

}  // namespace tvor
