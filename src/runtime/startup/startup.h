// runtime/startup: Start and end of the program: the runtime settings, the
// national-language block, start-up and the exit handler.
//
// start_runtime: the first thing the program does. Reads OPTIONS.CTL and
// COLORS.CTL (or the parent shell's colours), registers the exit handler,
// finds the shell's block, learns the display class from the terminal, sizes
// and takes the memory pool, and installs the critical-error handler. The
// terminal itself is set up on the first use of the screen or keyboard, so a
// silent batch run never touches it.
#pragma once

#include <cstdint>
#include <string>

namespace tvor {

constexpr int TVOR_PROGRAM_NUMBER = 9;

constexpr char DOS_VERSION_TEXT[] = "\r\nMust be DOS Version 2.00 or greater\r\n";
constexpr char NOT_ENOUGH_MEMORY_TEXT[] = "\r\nNot enough memory to run\r\n";

// Memory budget in 16-byte paragraphs. The maximum is what 32-bit far
// addresses reach on this platform.
constexpr uint64_t POOL_RESERVE_PARAGRAPHS = 0x0640;
constexpr uint64_t POOL_MINIMUM_PARAGRAPHS = 0x0500;
constexpr uint64_t POOL_MAXIMUM_PARAGRAPHS = 0x0FFFFFFF;

// Ends the program with a fatal start-up failure: `text` to standard output,
// `why` (when given) to standard error as "tvor: <why>", exit code 255.
[[noreturn]] void fatal_startup(const char* text, const std::string& why = {});

// Runs the start-up in order; ends the program itself (exit code 255) when
// the memory pool cannot be had.
void start_runtime(int program_number);

// The pool size in paragraphs for `free_paragraphs` of free memory, or -1
// when the reserve or the minimum cannot be met.
int64_t pool_paragraphs(uint64_t free_paragraphs);

// Reads OPTIONS.CTL from the program's PATH into the OptionsBlock.
// 0 when taken, -1 when missing or not an options file.
int read_options_file();

// Reads the colour settings: from the shell block when there is one (with
// insert mode, idle time-out, sound and Num Lock), else from COLORS.CTL (only
// a file of exactly 38 bytes is taken); then NOLOCKS.
void read_colour_settings();

// The display class for a terminal with or without colours, and TALVSC.
void detect_display();

}  // namespace tvor
