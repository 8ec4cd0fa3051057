// Finding, without writing a key file, the duplicates a key rebuild would
// report: for every KEY without DUP the records sharing a key value, grouped
// and ordered as the duplicate report lists them (key order, then record
// number). Also counts the entries of every KEY, for the size of its file.
//
// Memory: 16 bytes per entry of a KEY without DUP (a 64-bit hash of the key
// value and the record number), nothing per record for the other keys. Records
// whose hash is shared are fetched again and compared by their whole key
// value, so a hash collision never shows as a duplicate.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datafile/format/data_file_format.h"
#include "datafile/keys/key_value.h"

namespace tvor {

struct KeyDuplicateCount {
  unsigned key_number = 0;  // 1-based among the file's KEY and INDEX declarations
  std::string label;        // the KEY's label, trailing blanks removed
  bool unique = false;      // declared without DUP: duplicates are looked for
  uint64_t entries = 0;     // entries its key file will hold
  uint32_t key_length = 0;
  uint64_t values = 0;   // key values held by more than one record
  uint64_t records = 0;  // records holding them
  // The first groups in report order, each with its first record numbers.
  std::vector<std::vector<uint32_t>> examples;
};

constexpr size_t DUPLICATE_EXAMPLE_GROUPS = 3;
constexpr size_t DUPLICATE_EXAMPLE_RECORDS = 5;

class DuplicateScan {
 public:
  // The KEYs of the layout (INDEX declarations count for the numbers only).
  // The collation is the one the key builder uses.
  void prepare(const std::vector<KeyDescriptor>& keys, const std::vector<KeyPart>& parts,
               const KeyCollation& collation);

  // One live record's data (unscrambled, in the output layout).
  void add_record(uint32_t number, const uint8_t* data, uint32_t data_length);

  // Fetches the output data of a record again (0, or -1 when it cannot be read).
  using FetchRecord = std::function<int(uint32_t number, std::vector<uint8_t>& data)>;

  // Settles the duplicates after the last record. 0, or -1 when a record
  // could not be fetched.
  int finish(const FetchRecord& fetch);

  const std::vector<KeyDuplicateCount>& counts() const { return counts_; }

 private:
  struct Entry {
    uint64_t hash;
    uint32_t record;
  };
  struct Key {
    explicit Key(const KeyShape& s) : shape(s) {}
    size_t count_index = 0;
    KeyShape shape;
    bool optional = false;
    std::vector<Entry> entries;  // KEYs without DUP only
  };
  std::vector<Key> keys_;
  std::vector<KeyDuplicateCount> counts_;
  std::vector<uint8_t> value_;
};

}  // namespace tvor
