/*
 * Keeps the runtime's tick clock, 18.2 ticks a second of the monotonic clock plus an offset that
 * scripts push forward, and makes tones by ringing the terminal bell and then waiting out the
 * duration in ticks. A counter records every tone asked for, even with sound off.
 */
#include "runtime/screen/sound.h"

#include <chrono>
#include <thread>

#include "platform/terminal.h"
#include "runtime/screen/screen.h"
#include "runtime/startup/runtime_settings.h"

namespace tvor {

namespace {

uint32_t g_tick_offset = 0;  // idle time let pass by scripts
uint32_t g_tones = 0;        // tones asked for

uint32_t clock_ticks() {
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // 1000 ms gives 1000 * 182 / 10000 = 18 ticks.
  return static_cast<uint32_t>(static_cast<uint64_t>(ms) * 182 / 10000);
}

}  // namespace

uint32_t ticks_now() { return clock_ticks() + g_tick_offset; }
void advance_ticks(uint32_t ticks) { g_tick_offset += ticks; }

// 16 hundredths gives 160 / 55 = 2 ticks.
uint32_t duration_ticks(uint32_t hundredths) { return hundredths * 10 / 55; }

void wait_ticks(uint32_t ticks) {
  // The unsigned difference stays right when the count wraps.
  uint32_t start = ticks_now();
  while (ticks_now() - start < ticks) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void sound(unsigned frequency, unsigned hundredths) {
  RuntimeSettings& settings = runtime_settings();
  if (frequency >= 100) {
    // Counted before the sound_on check, so tests see tones with sound off.
    ++g_tones;
    if (!settings.sound_on) return;
    if (!settings.screen_off && terminal_is_set_up()) {
      screen_refresh();
      terminal_write("\a");
    }
  } else {
    // A pause refreshes so the screen is current while it waits.
    screen_refresh();
  }
  wait_ticks(duration_ticks(hundredths));
}

void error_tone() { sound(150, 16); }

uint32_t tones_requested() { return g_tones; }

}  // namespace tvor
