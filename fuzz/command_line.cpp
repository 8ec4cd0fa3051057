// fuzz-layer: tvor_session
// Any command tail gives at most 18 arguments or the refusal, and slots within their limits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "session/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string tail(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  if (tvor::tokenise_command_tail(tail, args) == 0 && args.size() > 18) std::abort();
  tvor::CommandSlots slots;
  if (tvor::parse_command_tail(tail, slots) == 0) {
    for (int s = 0; s < tvor::SLOT_COUNT; ++s)
      if (slots.value[s].size() > (s == tvor::SLOT_P ? tvor::OWNER_ID_MAX : tvor::SLOT_VALUE_MAX)) std::abort();
    tvor::StartValues start;
    tvor::take_over_slots(slots, start);
    if (start.label.size() > tvor::LABEL_MAX) std::abort();
  }
  return 0;
}
