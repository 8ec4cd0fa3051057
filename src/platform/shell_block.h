// The ShellBlock: the parameter block a parent development shell shares with
// the program. The shell owns it; the program finds it (platform/shell_area.h),
// reads it at start, and writes into it the names it compiles and accepts.
// Numbers are little-endian; the bytes not listed are the shell's and are
// never touched.
//
//   offset  width          what                                    direction
//   0       16-bit         signature 0x4E35                        read
//   2       16-bit         result of the last shell callback       written
//   4       16-bit         program number (saved, 9 written)       read, written
//   6       79 bytes       source file name, zero-terminated       read, written
//   164     79 bytes       output file name, blank-padded to 78    written
//   243     79 bytes       product directory, zero-terminated,     read
//                          ending in a path separator
//   322     38 bytes       colour and display settings, as         read
//                          COLORS.CTL holds them; byte 322 is
//                          also the window style of pick lists
//   360     8-bit          insert mode of text entry               read, written
//   361     16-bit         idle time-out of the screen blanker,    read
//                          in timer ticks
//   363     8-bit          sound on (non-zero) or off              read
//   365     8-bit          NumLock handled (non-zero) or not       read
//   434     17 bytes       label, zero-terminated                  written
//   700     8-bit          1 when the shell is to take over the    written
//                          source and label
//   701     far pointer    the shell callback                      called
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace tvor {

constexpr uint16_t SHELL_BLOCK_SIGNATURE = 0x4E35;
constexpr size_t SHELL_BLOCK_MIN_SIZE = 705;

constexpr size_t SHELL_SIGNATURE_OFFSET = 0;
constexpr size_t SHELL_RESULT_OFFSET = 2;
constexpr size_t SHELL_PROGRAM_OFFSET = 4;
constexpr size_t SHELL_SOURCE_OFFSET = 6;
constexpr size_t SHELL_OUTPUT_OFFSET = 164;
constexpr size_t SHELL_PRODUCT_DIR_OFFSET = 243;
constexpr size_t SHELL_COLOURS_OFFSET = 322;
constexpr size_t SHELL_INSERT_MODE_OFFSET = 360;
constexpr size_t SHELL_IDLE_TIMEOUT_OFFSET = 361;
constexpr size_t SHELL_SOUND_OFFSET = 363;
constexpr size_t SHELL_NUMLOCK_OFFSET = 365;
constexpr size_t SHELL_LABEL_OFFSET = 434;
constexpr size_t SHELL_TAKE_OVER_OFFSET = 700;
constexpr size_t SHELL_CALLBACK_OFFSET = 701;

// The widths of the texts, terminating zero included.
constexpr size_t SHELL_NAME_SIZE = 79;  // source, output name and product directory
constexpr size_t SHELL_LABEL_SIZE = 17;

static_assert(SHELL_SOURCE_OFFSET + SHELL_NAME_SIZE <= SHELL_OUTPUT_OFFSET);
static_assert(SHELL_OUTPUT_OFFSET + SHELL_NAME_SIZE == SHELL_PRODUCT_DIR_OFFSET);
static_assert(SHELL_PRODUCT_DIR_OFFSET + SHELL_NAME_SIZE == SHELL_COLOURS_OFFSET);
static_assert(SHELL_CALLBACK_OFFSET + 4 == SHELL_BLOCK_MIN_SIZE);

// The product directory, to which "TVOR.HLP" and "COLORS.CTL" are appended.
inline std::string shell_product_dir(const uint8_t* block) {
  const char* dir = reinterpret_cast<const char*>(block + SHELL_PRODUCT_DIR_OFFSET);
  return std::string(dir, strnlen(dir, SHELL_NAME_SIZE));
}

}  // namespace tvor
