/*
 * Lists the keys that have key files, numbering each by its place among all keys and pointing it
 * at its own run of parts when a part list is given.
 */
#include "datafile/keys/key_walk.h"

namespace tvor {
namespace {

std::vector<FileKey> walk(const std::vector<KeyDescriptor>& keys,
                          const std::vector<KeyPart>* parts) {
  std::vector<FileKey> out;
  size_t first_part = 0;  // every key's parts follow those of the keys before it
  for (size_t k = 0; k < keys.size(); ++k) {
    const KeyDescriptor& key = keys[k];
    const size_t part_at = first_part;
    first_part += key.part_count;
    // Keys without a key file are skipped only after first_part has moved past their parts, so
    // later keys still find their own.
    if (!has_key_file(key)) continue;
    FileKey entry;
    entry.number = static_cast<unsigned>(k + 1);
    entry.descriptor = &key;
    if (parts != nullptr) {
      // first_part is now one past this key's last part: with five parts listed, a key starting at
      // 3 with 3 parts ends at 6, runs past, and keeps parts null.
      entry.parts_past_list = first_part > parts->size();
      if (!entry.parts_past_list) entry.parts = parts->data() + part_at;
    }
    out.push_back(entry);
  }
  return out;
}

}  // namespace

std::vector<FileKey> file_keys(const std::vector<KeyDescriptor>& keys,
                               const std::vector<KeyPart>& parts) {
  return walk(keys, &parts);
}

std::vector<FileKey> file_keys(const std::vector<KeyDescriptor>& keys) {
  return walk(keys, nullptr);
}

}  // namespace tvor
