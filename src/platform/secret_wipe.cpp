/*
 * Overwrites secret bytes with explicit_bzero; the string overload wipes its contents, then
 * empties it.
 */
#include "platform/secret_wipe.h"

#include <string.h>

namespace tvor {

void wipe_secret(void* bytes, size_t size) {
  if (bytes != nullptr && size != 0) ::explicit_bzero(bytes, size);
}

void wipe_secret(std::string& text) {
  wipe_secret(text.data(), text.size());
  text.clear();
}

}  // namespace tvor
