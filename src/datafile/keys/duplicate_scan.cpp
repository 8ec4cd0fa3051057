/*
 * Counts the entries of every KEY and finds the duplicate values of KEYs without DUP, without
 * writing key files. prepare runs first: it builds one Key and one count per KEY with a file.
 * add_record then keeps only a hash and a record number per entry. finish sorts by hash and
 * fetches again the records whose hash is shared. It rebuilds their full key values and groups the
 * equal ones in key order, then record order.
 */
#include "datafile/keys/duplicate_scan.h"

#include <algorithm>
#include <cstring>

#include "datafile/keys/key_walk.h"
#include "platform/coding.h"

namespace tvor {
namespace {

// A 64-bit hash of a key value: eight bytes at a time, each mixed in by a
// multiply and a rotation, the length folded in and the result finished by
// the usual avalanche steps.
uint64_t hash_bytes(const uint8_t* p, size_t n) {
  constexpr uint64_t K1 = 0x9E3779B97F4A7C15ull;
  constexpr uint64_t K2 = 0xC2B2AE3D27D4EB4Full;
  uint64_t h = K1 ^ (n * K2);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    std::memcpy(&v, p + i, 8);
    h ^= (v * K2);
    h = ((h << 31) | (h >> 33)) * K1;
  }
  uint64_t tail = 0;
  // The last 0 to 7 bytes are packed, least significant first, into one word.
  for (size_t k = 0; i + k < n; ++k) tail |= static_cast<uint64_t>(p[i + k]) << (8 * k);
  h ^= tail * K2;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

}  // namespace

void DuplicateScan::prepare(const std::vector<KeyDescriptor>& keys,
                            const std::vector<KeyPart>& parts, const KeyCollation& collation) {
  keys_.clear();
  counts_.clear();
  uint32_t longest = 0;
  for (const FileKey& file_key : file_keys(keys, parts)) {
    if (file_key.parts_past_list) break;  // the builder fails here too
    const KeyDescriptor& key = *file_key.descriptor;
    KeyDuplicateCount count;
    count.key_number = file_key.number;
    count.label.assign(key.label, sizeof key.label);
    // Trims trailing blanks. An all-blank label becomes empty, since find_last_not_of gives npos
    // and npos + 1 wraps to 0.
    count.label.erase(count.label.find_last_not_of(' ') + 1);
    count.unique = (key.key_flags & KEY_DUP) == 0;
    count.key_length = key.key_length;
    Key shaped(KeyShape(key, file_key.parts, collation));
    shaped.count_index = counts_.size();
    // Keys without the KEY_NOT_OPT flag leave out records whose key is all null.
    shaped.optional = (key.key_flags & KEY_NOT_OPT) == 0;
    longest = std::max<uint32_t>(longest, key.key_length);
    keys_.push_back(std::move(shaped));
    counts_.push_back(count);
  }
  // One scratch buffer, sized for the longest key, serves every key in add_record.
  value_.assign(longest, 0);
}

void DuplicateScan::add_record(uint32_t number, const uint8_t* data, uint32_t data_length) {
  for (Key& key : keys_) {
    if (key.optional && key.shape.is_null(data, data_length)) continue;
    KeyDuplicateCount& count = counts_[key.count_index];
    // Every non-null entry is counted, with or without DUP. Only KEYs without DUP keep an entry to
    // check.
    ++count.entries;
    if (!count.unique) continue;
    key.shape.build(data, data_length, value_.data());
    key.entries.push_back({hash_bytes(value_.data(), key.shape.key_length()), number});
  }
}

int DuplicateScan::finish(const FetchRecord& fetch) {
  std::vector<uint8_t> data;
  for (Key& key : keys_) {
    KeyDuplicateCount& count = counts_[key.count_index];
    if (!count.unique) continue;
    std::vector<Entry>& entries = key.entries;
    // Equal hashes end up next to each other, with ties ordered by record number.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return a.hash != b.hash ? a.hash < b.hash : a.record < b.record;
    });
    // Records sharing a hash, in record order, to be compared in full.
    std::vector<uint32_t> candidates;
    for (size_t i = 0; i < entries.size();) {
      size_t j = i + 1;
      while (j < entries.size() && entries[j].hash == entries[i].hash) ++j;
      if (j - i > 1)
        for (size_t k = i; k < j; ++k) candidates.push_back(entries[k].record);
      i = j;
    }
    // Frees the hash entries before the candidates' values are allocated.
    std::vector<Entry>().swap(entries);
    // Record order, so the records are fetched in file order.
    std::sort(candidates.begin(), candidates.end());
    const uint32_t length = key.shape.key_length();
    const size_t entry_size = length + 4u;
    std::vector<uint8_t> values(candidates.size() * entry_size);
    for (size_t c = 0; c < candidates.size(); ++c) {
      if (fetch(candidates[c], data) != 0) return -1;
      uint8_t* at = values.data() + c * entry_size;
      key.shape.build(data.data(), static_cast<uint32_t>(data.size()), at);
      // The big-endian record number after the key value makes a whole-entry memcmp order by key,
      // then by record.
      put_u32_be(at + length, candidates[c]);
    }
    // Key order, then record number, as the key file and its report have it.
    std::vector<uint32_t> order(candidates.size());
    for (uint32_t c = 0; c < order.size(); ++c) order[c] = c;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return std::memcmp(values.data() + a * entry_size, values.data() + b * entry_size,
                         entry_size) < 0;
    });
    for (size_t i = 0; i < order.size();) {
      const uint8_t* first = values.data() + order[i] * entry_size;
      size_t j = i + 1;
      // Groups compare only the key bytes. If records 3 and 9 only shared a hash, their values
      // differ and no group is counted.
      while (j < order.size() &&
             std::memcmp(values.data() + order[j] * entry_size, first, length) == 0)
        ++j;
      if (j - i > 1) {
        ++count.values;
        count.records += j - i;
        // Examples keep the first three groups, each with up to five record numbers.
        if (count.examples.size() < DUPLICATE_EXAMPLE_GROUPS) {
          std::vector<uint32_t> group;
          for (size_t k = i; k < j && group.size() < DUPLICATE_EXAMPLE_RECORDS; ++k)
            group.push_back(get_u32_be(values.data() + order[k] * entry_size + length));
          count.examples.push_back(std::move(group));
        }
      }
      i = j;
    }
  }
  return 0;
}

}  // namespace tvor
