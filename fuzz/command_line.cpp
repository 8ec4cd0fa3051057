// fuzz-layer: tvor_session
// Any command tail gives at most 18 arguments or the refusal, and slots within
// their limits; the places given for each argument's characters (by which the
// owner ID is wiped) hold exactly those characters, and every character of the
// P slot is among the places given for it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "session/entry/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string tail(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  std::vector<std::vector<size_t>> positions;
  if (tvor::tokenise_command_tail(tail, args, &positions) == 0) {
    if (args.size() > 18 || positions.size() != args.size()) std::abort();
    for (size_t a = 0; a < args.size(); ++a) {
      if (positions[a].size() != args[a].size()) std::abort();
      for (size_t k = 0; k < args[a].size(); ++k) {
        const char c = tail[positions[a][k]];
        // Control characters read as blanks, and a blank inside an argument came in quotes.
        if (c != args[a][k] && !(static_cast<unsigned char>(c) < 0x20 && args[a][k] == ' '))
          std::abort();
      }
    }
  }
  tvor::CommandSlots slots;
  std::vector<size_t> owner_positions;
  if (tvor::parse_command_tail(tail, slots, &owner_positions) == 0) {
    std::string given;
    for (size_t p : owner_positions)
      given += static_cast<unsigned char>(tail[p]) < 0x20 ? ' ' : tail[p];
    const std::string& owner = slots.value[tvor::SLOT_P];
    // " " is what a switch or an empty "P=" gives: no character of the line.
    if (owner != " " && given.find(owner) == std::string::npos) std::abort();
    for (int s = 0; s < tvor::SLOT_COUNT; ++s)
      if (slots.value[s].size() > (s == tvor::SLOT_P ? tvor::OWNER_ID_MAX : tvor::SLOT_VALUE_MAX)) std::abort();
    tvor::StartValues start;
    tvor::take_over_slots(slots, start);
    if (start.label.size() > tvor::LABEL_MAX) std::abort();
  }
  return 0;
}
