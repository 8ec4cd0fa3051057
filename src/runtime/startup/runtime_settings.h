// The runtime's settings: one instance for the whole run, made by start_runtime
// and read directly by the screen, keyboard and session code.
#pragma once

#include <cstdint>
#include <string>

namespace tvor {

// DisplayClass bits.
constexpr uint8_t MONO_ADAPTER = 1;     // a monochrome adapter; the video mode is never changed
constexpr uint8_t MONO_ATTRIBUTES = 2;  // every attribute goes through the monochrome mapping
constexpr uint8_t RETRACE_WAIT = 4;     // video access waits for the retrace (never set here)

// The key filter: gets every key code of 0x801 and above; returns a key code,
// or 0 to swallow the key.
using KeyFilter = uint16_t (*)(uint16_t key);

struct RuntimeSettings {
  uint8_t display_class = 0;
  uint8_t screen_columns = 80;
  uint8_t screen_rows = 25;
  uint8_t video_page = 0;
  bool screen_off = false;        // silent batch: nothing touches the terminal
  bool exit_banner = true;        // the version window at exit
  bool sound_on = true;
  bool insert_mode = false;
  uint16_t idle_timeout = 10920;  // timer ticks without a key before the screen blanks; 0 never
  bool numlock_managed = true;
  bool break_pending = false;
  char startup_drive = 'C';
  uint16_t dos_version = 0x0500;  // major x 256 + minor
  std::string colour_file_name;
  KeyFilter key_filter = nullptr;
  // The parent shell's parameter block found at start-up, or null (always null
  // on Linux unless a test installed one).
  uint8_t* shell_block = nullptr;
  uint16_t shell_program_number = 0;  // the block's word at offset 4 before start-up wrote ours
  bool console_set_up = false;        // start-up put the terminal into raw mode
  uint32_t pool_bytes = 0;            // the memory pool taken at start-up
  uint16_t startup_cursor = 0x0607;   // the cursor shape start-up found, put back at exit
  bool console_wanted = false;        // start_runtime ran: the terminal may be set up on first use
};

RuntimeSettings& runtime_settings();

}  // namespace tvor
