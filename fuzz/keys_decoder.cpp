// fuzz-layer: tvor_runtime
// Terminal input of any shape decodes to key codes without a crash, an
// overrun or a hang, fed whole and byte by byte as a slow terminal would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "runtime/screen/keyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<uint16_t> whole = tvor::keys_from_bytes(bytes);
  for (uint16_t code : whole) {
    if (code == 0) std::abort();  // dropped keys never reach the caller
  }
  // Byte by byte: every call either waits for more or uses bytes.
  tvor::DecoderOptions options;
  std::string pending;
  for (size_t i = 0; i < size; ++i) {
    pending.push_back(static_cast<char>(data[i]));
    for (;;) {
      tvor::KeyEvent event;
      size_t used = tvor::decode_key(reinterpret_cast<const uint8_t*>(pending.data()), pending.size(),
                                     false, options, event);
      if (used == 0) break;
      if (used > pending.size()) std::abort();
      pending.erase(0, used);
    }
  }
  while (!pending.empty()) {
    tvor::KeyEvent event;
    size_t used = tvor::decode_key(reinterpret_cast<const uint8_t*>(pending.data()), pending.size(),
                                   true, options, event);
    if (used == 0 || used > pending.size()) std::abort();
    pending.erase(0, used);
  }
  return 0;
}
