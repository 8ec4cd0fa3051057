/*
 * Runs the program's start-up and its fatal exits. start_runtime reads OPTIONS.CTL, then registers
 * the exit handler while the banner is held off. It then claims the parent shell's block, sets the
 * display class and reads the colours. Next it records and hides the cursor, sizes and takes the
 * memory pool, and installs the critical-error handler; only then does the banner setting come
 * back. Configuration files are found on PATH by read_config_file, and failures go through
 * fatal_startup, whose std::exit(255) runs the registered handler.
 */
#include "runtime/startup/startup.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/coding.h"
#include "platform/host_env.h"
#include "platform/shell_area.h"
#include "platform/shell_block.h"
#include "platform/terminal.h"
#include "runtime/dos/critical_error.h"
#include "runtime/dos/file_services.h"
#include "runtime/dos/owned_file.h"
#include "runtime/memory/far_pool.h"
#include "runtime/screen/colour_settings.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/startup/exit_handler.h"
#include "runtime/startup/options_block.h"
#include "runtime/startup/runtime_settings.h"

namespace tvor {

namespace {

// Reads up to `size` bytes of a configuration file found on the program's
// PATH (read through a buffer of `path_size` characters). The byte count, or
// -1 when the file was not found; `found` gets the name opened.
int32_t read_config_file(const char* name, size_t path_size, uint8_t* buffer, uint32_t size,
                         std::string& found) {
  std::string path;
  get_env_text("PATH", path, path_size);
  OwnedFile file(find_on_path(path, name, OPEN_READ, found));
  if (!file.is_open()) return -1;
  int32_t total = 0;
  // Reading stops when size bytes are in or read_file returns 0 or less. A longer file is cut and
  // an empty one gives 0; -1 means only that no file was found.
  while (static_cast<uint32_t>(total) < size) {
    int32_t n = read_file(file.get(), buffer + total, size - static_cast<uint32_t>(total));
    if (n <= 0) break;
    total += n;
  }
  return total;
}

// Offers the dialog to the file services for their device errors.
void install_critical_error_handler() {
  set_critical_error_handler([](int dos_error, char drive) -> int {
    CriticalError error;
    error.disk = true;
    // Letters of either case become 0-based drive numbers, so 'C' and 'c' both give 2.
    error.drive = (drive >= 'a' ? drive - 'a' : drive - 'A') & 0x1F;
    // Error 19 becomes write-protected and a write, 21 becomes not ready, and any other error
    // becomes a general failure.
    switch (dos_error) {
      case 19: error.code = CRITICAL_WRITE_PROTECTED; error.writing = true; break;
      case 21: error.code = CRITICAL_NOT_READY; break;
      default: error.code = CRITICAL_GENERAL_FAILURE; break;
    }
    ErrorAction action = critical_error_dialog(error);
    // Retry and Ignore pass through; every other choice is returned as CRITICAL_FAIL.
    switch (action) {
      case ErrorAction::Retry: return CRITICAL_RETRY;
      case ErrorAction::Ignore: return CRITICAL_IGNORE;
      default: return CRITICAL_FAIL;
    }
  });
}


}  // namespace

namespace {

void write_all(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, text, length);
    // A failed or zero-length write ends the loop and the rest of the text is dropped.
    if (n <= 0) break;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

// Why the pool could not be had, with the numbers.
std::string pool_shortage(uint64_t bytes) {
  // (0x640 + 0x500) x 16 = 46080 bytes. Below that the message gives the size, naming
  // TVOR_POOL_BYTES when it is set; at or above it, the allocation itself failed.
  const uint64_t needed = (POOL_RESERVE_PARAGRAPHS + POOL_MINIMUM_PARAGRAPHS) * 16;
  const bool set = host_env("TVOR_POOL_BYTES").has_value();
  if (bytes < needed)
    return "not enough memory to run: " + std::string(set ? "TVOR_POOL_BYTES gives " : "the host has ") +
           std::to_string(bytes) + " bytes, the program needs " + std::to_string(needed);
  return "not enough memory to run: a memory pool of " + std::to_string(bytes) +
         " bytes could not be allocated";
}

}  // namespace

[[noreturn]] void fatal_startup(const char* text, const std::string& why) {
  write_all(STDOUT_FILENO, text, std::strlen(text));
  if (!why.empty()) {
    const std::string line = "tvor: " + why + "\n";
    write_all(STDERR_FILENO, line.data(), line.size());
  }
  // std::exit runs the atexit handlers, exit_handler among them once start_runtime has registered
  // it.
  std::exit(255);
}

int64_t pool_paragraphs(uint64_t free_paragraphs) {
  // The reserve is checked before subtracting so the unsigned difference cannot wrap. 10000 free
  // paragraphs leave 8400, while 2000 leave 400, under the 1280 minimum, so the result is -1.
  if (POOL_RESERVE_PARAGRAPHS > free_paragraphs) return -1;
  uint64_t available = free_paragraphs - POOL_RESERVE_PARAGRAPHS;
  if (POOL_MINIMUM_PARAGRAPHS > available) return -1;
  if (available > POOL_MAXIMUM_PARAGRAPHS) available = POOL_MAXIMUM_PARAGRAPHS;
  return static_cast<int64_t>(available);
}

int read_options_file() {
  // The buffer holds the signature plus one image, 4 + 1359 = 1363 bytes, and a longer file is
  // read only that far.
  uint8_t bytes[OPTIONS_SIGNATURE_SIZE + OPTIONS_BLOCK_SIZE];
  std::string found;
  int32_t n = read_config_file("OPTIONS.CTL", 300, bytes, sizeof bytes, found);
  if (n < 0) return -1;
  return apply_options_file(bytes, static_cast<size_t>(n));
}

void detect_display() {
  RuntimeSettings& settings = runtime_settings();
  settings.screen_columns = 80;
  settings.screen_rows = 25;
  settings.video_page = 0;
  // A terminal without colours is the black-and-white text mode: monochrome attributes.
  settings.display_class = 0;
  // Only a terminal on standard output that reports no colours gets MONO_ATTRIBUTES; redirected
  // output keeps class 0.
  if (terminal_output_is_tty() && !terminal_has_colours()) settings.display_class = MONO_ATTRIBUTES;
  std::string talvsc;
  if (get_env_text("TALVSC", talvsc, 3) == 0 && !talvsc.empty() &&
      (talvsc[0] == 'Y' || talvsc[0] == 'y')) {
    settings.display_class &= static_cast<uint8_t>(~RETRACE_WAIT);
  }
}

void read_colour_settings() {
  RuntimeSettings& settings = runtime_settings();
  if (uint8_t* block = settings.shell_block) {
    // The colour file name is built from the block's product directory even though the colours
    // come from the block.
    settings.colour_file_name = shell_product_dir(block) + "COLORS.CTL";
    take_colour_file(block + SHELL_COLOURS_OFFSET, COLOUR_SETTINGS_SIZE);
    settings.insert_mode = block[SHELL_INSERT_MODE_OFFSET] != 0;
    settings.idle_timeout = get_u16(block + SHELL_IDLE_TIMEOUT_OFFSET);
    settings.sound_on = block[SHELL_SOUND_OFFSET] != 0;
    settings.numlock_managed = block[SHELL_NUMLOCK_OFFSET] != 0;
  } else {
    // The buffer holds one byte more than the settings, so take_colour_file can tell a longer file
    // from one of exact size.
    uint8_t bytes[COLOUR_SETTINGS_SIZE + 1];
    std::string found;
    int32_t n = read_config_file("COLORS.CTL", 255, bytes, sizeof bytes, found);
    settings.colour_file_name = n < 0 ? "" : found;
    if (n >= 0) take_colour_file(bytes, static_cast<size_t>(n));
  }
  std::string value;
  // This runs after either source, so NOLOCKS overrides the shell block's Num Lock setting too.
  if (get_env_text("NOLOCKS", value, 2) == 0) settings.numlock_managed = false;
}

void start_runtime(int program_number) {
  RuntimeSettings& settings = runtime_settings();
  read_options_file();
  // A fatal exit before the banner is restored at the end shows no version window.
  bool banner = settings.exit_banner;
  settings.exit_banner = false;
  register_exit_handler();

  settings.shell_block = find_shell_block();
  if (uint8_t* block = settings.shell_block) {
    // The block's old number is kept first. Program 4 started from program 5 leaves the 5 in
    // place.
    settings.shell_program_number = get_u16(block + SHELL_PROGRAM_OFFSET);
    if (!(program_number == 4 && settings.shell_program_number == 5))
      put_u16(block + SHELL_PROGRAM_OFFSET, static_cast<uint16_t>(program_number));
  }
  detect_display();
  read_colour_settings();

  // exit_handler puts this shape back.
  settings.startup_cursor = cursor_shape();
  cursor_hidden();
  settings.startup_drive = 'C';
  settings.dos_version = 0x0500;
  if ((settings.dos_version >> 8) < 2) fatal_startup(DOS_VERSION_TEXT);

  const uint64_t pool_bytes = default_pool_bytes();
  int64_t paragraphs = pool_paragraphs(pool_bytes / 16);
  if (paragraphs < 0 || init_far_pool(static_cast<uint64_t>(paragraphs) * 16) != 0)
    fatal_startup(NOT_ENOUGH_MEMORY_TEXT, pool_shortage(pool_bytes));
  // The size is kept in 32 bits, clamped to 0xFFFFFFFF.
  settings.pool_bytes = static_cast<uint32_t>(std::min<uint64_t>(
      static_cast<uint64_t>(paragraphs) * 16, 0xFFFFFFFFu));

  install_critical_error_handler();
  settings.console_wanted = true;
  settings.exit_banner = banner;
}

}  // namespace tvor
