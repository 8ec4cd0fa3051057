// Sound and timing: tones on the terminal bell, pauses in timer ticks
// (18.2 a second of the monotonic clock).
#pragma once

#include <cstdint>

namespace tvor {

// The runtime's timer tick count (plus the idle time a script let pass).
uint32_t ticks_now();
// Lets `ticks` pass on the runtime's clock without waiting (scripts only).
void advance_ticks(uint32_t ticks);

// Whole ticks of a duration in hundredths of a second (d x 10 / 55).
uint32_t duration_ticks(uint32_t hundredths);

// Waits until `ticks` timer ticks have passed.
void wait_ticks(uint32_t ticks);

// Plays a tone of `frequency` Hz for `hundredths` (the terminal bell), or
// pauses silently when the frequency is below 100. With `sound_on` off a tone
// returns at once; a pause still waits.
void sound(unsigned frequency, unsigned hundredths);

// The error tone: sound(150, 16).
void error_tone();

// How many tones (frequency 100 Hz or above) were asked for since the start,
// whether sound is on or not: lets tests see the error tone.
uint32_t tones_requested();

}  // namespace tvor
