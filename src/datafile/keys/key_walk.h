// The keys of a data file that have key files, with their parts: the one
// walk over the key descriptors that the key build, the plan's duplicate
// scan, the verify pass, the family steps and the leftover check share.
#pragma once

#include <vector>

#include "datafile/format/data_file_format.h"

namespace tvor {

// True for a KEY; an INDEX has no key file.
inline bool has_key_file(const KeyDescriptor& key) { return (key.key_flags & KEY_KIND_MASK) == 0; }

// A key that has a key file.
struct FileKey {
  // Its place among all the file's keys, from 1: names its key file.
  unsigned number = 0;
  const KeyDescriptor* descriptor = nullptr;
  // Its part_count parts (nullptr when no parts were given).
  const KeyPart* parts = nullptr;
  // The parts run past the part list: a damaged header, where nothing can
  // be built or checked for this key (parts is then nullptr).
  bool parts_past_list = false;
};

// The keys with key files, in key order; each points into `keys` and
// `parts`, which must outlive the list.
std::vector<FileKey> file_keys(const std::vector<KeyDescriptor>& keys,
                               const std::vector<KeyPart>& parts);

// The same without the parts (for what needs only the keys' numbers).
std::vector<FileKey> file_keys(const std::vector<KeyDescriptor>& keys);

}  // namespace tvor
