/*
 * Checks a data file family for damage without changing it: the header, any rename journal waiting
 * beside it, the record status bytes and deleted chain, the memo block chains, and each key file
 * against the key values its records call for. Problems go into a VerifyReport, which counts every
 * problem but keeps only up to its limit. verify_family reads the records once and shares that
 * scan between the record and memo checks, then frees it before key values are collected. The
 * verify_* functions each run one part against a report made with 1 and return its first kept
 * problem as text.
 */
#include "datafile/file_verify.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "datafile/family/family_extensions.h"
#include "datafile/family/family_replacement.h"
#include "datafile/format/data_file_open.h"
#include "datafile/format/key_file_format.h"
#include "datafile/format/memo_file.h"
#include "datafile/format/record_access.h"
#include "datafile/keys/key_value.h"
#include "datafile/keys/key_walk.h"
#include "datafile/messages.h"
#include "platform/coding.h"
#include "runtime/dos/owned_file.h"
#include "runtime/startup/options_block.h"
#include "values/text_utils.h"

namespace tvor {
namespace {

// Key files and memo files are read in blocks of this size: few system calls,
// and small enough to stay in the processor's cache while they are checked.
constexpr uint32_t READ_BLOCK = 1u << 17;
// Memory the key values of one pass over the records may take; more keys
// than fit are checked in further passes.
constexpr uint64_t KEY_PASS_BYTES = 512ull << 20;

std::string num(uint64_t n) {
  return std::to_string(n);
}

// What one pass over the records learns: each record's status byte and link
// (the next deleted record, or a live record's first memo block).
struct RecordScan {
  bool sound = false;           // the records could be read; the rest is filled
  std::vector<uint8_t> status;  // [n], 1-based
  // Same 1-based indexing as status; entry 0 stays 0 and is never used.
  std::vector<uint32_t> link;
};

// The checks that decide whether records can be read at all: the descriptor
// area and the file size against the header. False when they fail.
bool records_readable(const FileControl& file, const std::string& me, VerifyReport& report) {
  const DataFileHeader& h = file.header;
  // Records must start right where the key descriptors end; any gap or overlap means the record
  // positions cannot be trusted.
  const uint32_t area = HEADER_SIZE + descriptor_area_size(file);
  if (h.data_offset != area) {
    report.add(me, "data offset " + num(h.data_offset) +
                       " differs from the end of the descriptors " + num(area));
    return false;
  }
  // Worked in 64 bits so record_count times record_length cannot wrap; e.g. data offset 512 with
  // 100 records of 64 bytes expects 6912 bytes.
  const uint64_t expected = h.data_offset + static_cast<uint64_t>(h.record_count) * h.record_length;
  const int64_t size = file_size(file.handle.get());
  // A size that cannot be taken counts as a mismatch and is shown as 0.
  if (size < 0 || static_cast<uint64_t>(size) != expected) {
    report.add(me, "file size " + num(size < 0 ? 0 : static_cast<uint64_t>(size)) +
                       " does not match " + num(h.record_count) + " records (" + num(expected) +
                       " bytes)");
    return false;
  }
  return true;
}

// Reads every record once, keeping byte 0 as the status and the 32-bit value after it as the link.
// When the size checks fail the vectors stay empty; when a read fails partway they are only partly
// filled. In both cases sound stays false, and callers must not use the vectors.
RecordScan scan_records(const FileControl& file, VerifyReport& report) {
  RecordScan scan;
  const std::string me = name_part(file.name);
  if (!records_readable(file, me, report)) return scan;
  const uint32_t count = file.header.record_count;
  scan.status.assign(count + 1, 0);
  scan.link.assign(count + 1, 0);
  RecordReader reader(file);
  while (const uint8_t* r = reader.next()) {
    scan.status[reader.number()] = r[0];
    scan.link[reader.number()] = get_u32(r + 1);
  }
  if (reader.failed()) {
    // The record named is the one after reader.number(), the last one the loop saw.
    report.add(me, "cannot be read", reader.number() + 1);
    return scan;
  }
  scan.sound = true;
  return scan;
}

// Needs a sound scan, since it indexes status and link for every record up to record_count.
void check_scanned_records(const FileControl& file, const RecordScan& scan, VerifyReport& report) {
  const DataFileHeader& h = file.header;
  const std::string me = name_part(file.name);
  if (h.first_live > h.record_count || h.last_live > h.record_count)
    report.add(me, "first or last live record past the record count");
  uint32_t deleted_seen = 0;
  for (uint32_t n = 1; n <= h.record_count; ++n) {
    const uint8_t status = scan.status[n];
    // Counted by the bit alone, so a bad status byte with the deleted bit set is still counted
    // here while also being reported below.
    if (status & RECORD_DELETED_BIT) ++deleted_seen;
    if (status != RECORD_LIVE && status != RECORD_DELETED) {
      char text[80];
      std::snprintf(text, sizeof text, "status byte 0x%02X is neither live nor deleted", status);
      report.add(me, text, n);
    }
  }
  if (deleted_seen != h.deleted_count)
    report.add(me, "deleted count " + num(h.deleted_count) + " but " + num(deleted_seen) +
                       " records are deleted");
  // Marks records already walked, so a cyclic chain ends at its first repeat instead of looping.
  // Each fault stops the walk, so at most one chain fault is reported.
  std::vector<bool> on_chain(h.record_count + 1, false);
  uint32_t chained = 0;
  // A deleted_head of 0 is an empty chain, and then deleted_count must be 0. For example, head 3
  // with link[3] = 7 and link[7] = 0 chains 2 records, which must equal deleted_count.
  for (uint32_t n = h.deleted_head; n != 0; n = scan.link[n]) {
    // Checked before scan.link[n] is read, because the vectors hold only record_count + 1 entries.
    if (n > h.record_count) {
      report.add(me, "deleted chain points past the last record (" + num(n) + ")");
      return;
    }
    if (!(scan.status[n] & RECORD_DELETED_BIT)) {
      report.add(me, "deleted chain holds live record " + num(n), n);
      return;
    }
    if (on_chain[n]) {
      report.add(me, "deleted chain loops at record " + num(n), n);
      return;
    }
    on_chain[n] = true;
    ++chained;
  }
  if (chained != h.deleted_count)
    report.add(me, "deleted chain holds " + num(chained) + " records, deleted count is " +
                       num(h.deleted_count));
}

// Reads every memo block's link once, front to back. It then follows the free chain and each live
// record's memo chain, recording which chain owns each block. A block reached again by the same
// chain is a loop; a block reached by another chain is shared. The free chain is checked even when
// the record scan failed.
void check_scanned_memos(const FileControl& file, const RecordScan& scan, VerifyReport& report) {
  if (!(file.header.file_flags & FILE_MEMO)) return;
  const std::string memo_name = name_part(family_name(file.name, ".MEM"));
  if (!file.memo_handle.is_open()) {
    report.add(memo_name, "memo file is not open");
    return;
  }
  // A .M00 with no .T00 beside it is reported as a memo replacement that stopped. When a .T00 is
  // present nothing is said.
  if (file_exists(family_name(file.name, ".M00")) == 1 &&
      file_exists(family_name(file.name, ".T00")) == -1)
    report.add(name_part(family_name(file.name, ".M00")),
               "unfinished replacement: the new memo file still waits as .M00 (opening the file "
               "for a conversion puts it in place)");
  const FileHandle mf = file.memo_handle.get();
  const int64_t size = file_size(mf);
  // Only whole blocks after the header count; a trailing partial block is ignored, and a file
  // shorter than the header has 0 blocks.
  const uint32_t blocks = size < static_cast<int64_t>(MEMO_HEADER_SIZE)
                              ? 0
                              : static_cast<uint32_t>((size - MEMO_HEADER_SIZE) / MEMO_BLOCK_SIZE);
  // Every block's link to the next, from one front-to-back read of the file.
  std::vector<uint32_t> next(blocks + 1, 0);
  std::vector<uint8_t> buffer(READ_BLOCK);
  const uint32_t per_read = READ_BLOCK / MEMO_BLOCK_SIZE;
  for (uint32_t first = 1; first <= blocks; first += per_read) {
    // The last read takes only what remains; e.g. if per_read were 256, 300 blocks would be read
    // as 256 and then 44 from block 257.
    const uint32_t want = std::min(per_read, blocks - first + 1);
    const int64_t got = read_fully(mf, buffer.data(), want * MEMO_BLOCK_SIZE,
                                   static_cast<int64_t>(memo_block_offset(first)));
    if (got != static_cast<int64_t>(want) * MEMO_BLOCK_SIZE) {
      report.add(memo_name, "block " + num(first) + " cannot be read");
      return;
    }
    // A block's first four bytes link to the next block; 0 ends the chain.
    for (uint32_t i = 0; i < want; ++i)
      next[first + i] = get_u32(buffer.data() + i * MEMO_BLOCK_SIZE);
  }
  // Record numbers start at 1, so 0 can mean "not reached yet", and UINT32_MAX never collides with
  // a record.
  std::vector<uint32_t> owner(blocks + 1, 0);  // record that uses a block; UINT32_MAX: free chain
  auto follow = [&](uint32_t first, uint32_t who, const std::string& what, uint32_t record) {
    for (uint32_t b = first; b != 0; b = next[b]) {
      if (b > blocks) {
        report.add(memo_name, what + " points past the end of the memo file (block " + num(b) + ")",
                   record);
        return;
      }
      // owner[b] equal to who means this chain came back to its own block; any other owner is
      // another record or the free chain.
      if (owner[b] != 0) {
        report.add(memo_name,
                   what + (owner[b] == who ? " loops at block " : " shares block ") + num(b),
                   record);
        return;
      }
      owner[b] = who;
    }
  };
  // The free chain is followed first, so a record chain running into a free block is reported as
  // sharing it. Record 0 in the report means no particular record.
  follow(decode_memo_header(file.memo_header).free_head, UINT32_MAX, "free chain", 0);
  // Without a sound scan the record links are unknown, so only the free chain is checked.
  if (!scan.sound) return;
  for (uint32_t n = 1; n <= file.header.record_count; ++n)
    if (!(scan.status[n] & RECORD_DELETED_BIT) && scan.link[n] != 0)
      follow(scan.link[n], n, "memo of record " + num(n), n);
}

// Per record, what a key file must hold for it.
enum : uint8_t { NO_ENTRY_DELETED, WANTS_ENTRY, HAS_ENTRY, NO_ENTRY_NULL };

// One KEY being checked: the key value every record calls for, built in a
// pass over the records, then the key file read front to back against them.
struct KeyCheck {
  size_t number = 0;  // 0-based place among the key descriptors
  const KeyDescriptor* key = nullptr;
  const KeyPart* parts = nullptr;
  std::string name;             // DOS name of the key file
  std::vector<uint8_t> values;  // record n's value at (n - 1) * key_length
  std::vector<uint8_t> state;   // [n], 1-based
  // Records that must have an entry; the key file header's entry_count must equal this.
  uint32_t wanted = 0;
};

// One pass over the records fills every check in `checks`. Deleted records stay NO_ENTRY_DELETED.
// A null value of an optional key becomes NO_ENTRY_NULL, with no value built. Every other record
// gets WANTS_ENTRY and its value, built with the same collation as the key builder.
void collect_key_values(const FileControl& file, std::vector<KeyCheck*>& checks,
                        const KeyCollation& collation) {
  const uint32_t count = file.header.record_count;
  // Key parts are taken from the record data after the prefix that holds the status byte and link.
  const uint32_t data_length = file.header.record_length - RECORD_PREFIX_SIZE;
  std::vector<KeyShape> shapes;
  shapes.reserve(checks.size());
  for (KeyCheck* c : checks) {
    shapes.emplace_back(*c->key, c->parts, collation);
    // Sized as size_t, so record_count times key_length cannot wrap in 32 bits.
    c->values.assign(static_cast<size_t>(count) * c->key->key_length, 0);
    c->state.assign(count + 1, NO_ENTRY_DELETED);
  }
  RecordReader reader(file);
  while (const uint8_t* r = reader.next()) {
    if (record_is_deleted(r)) continue;
    const uint32_t n = reader.number();
    const uint8_t* data = r + RECORD_PREFIX_SIZE;
    for (size_t i = 0; i < checks.size(); ++i) {
      KeyCheck& c = *checks[i];
      // Only optional keys skip null values; a KEY_NOT_OPT key wants an entry for every live
      // record.
      if (!(c.key->key_flags & KEY_NOT_OPT) && shapes[i].is_null(data, data_length)) {
        c.state[n] = NO_ENTRY_NULL;
        continue;
      }
      shapes[i].build(data, data_length,
                      c.values.data() + static_cast<size_t>(n - 1) * c.key->key_length);
      c.state[n] = WANTS_ENTRY;
      ++c.wanted;
    }
  }
}

// Checks the header page against the key descriptor and the expected tree shape, stopping at the
// first header mismatch. It then reads the tree pages in order, root level first, checking each
// page's links, parent and entry count. Leaf entries are checked against the record states; upper
// entries are collected, and afterwards each one is compared with its child page's last key.
void check_key_file(const FileControl& file, KeyCheck& c, VerifyReport& report) {
  const KeyDescriptor& key = *c.key;
  const std::string me = name_part(c.name);
  const uint32_t count = file.header.record_count;
  const uint32_t length = key.key_length;
  OwnedFile key_file(open_file(c.name, OPEN_READ));
  if (!key_file.is_open()) {
    report.add(me, "cannot be opened");
    return;
  }
  const FileHandle kf = key_file.get();
  std::vector<uint8_t> buffer(READ_BLOCK);
  if (read_fully(kf, buffer.data(), KEY_PAGE_SIZE, 0) != KEY_PAGE_SIZE) {
    report.add(me, "header page short");
    return;
  }
  const KeyFileHeader kh = decode_key_file_header(buffer.data());
  const uint32_t entry_size = key_entry_size(length);
  const uint32_t per_page = key_entries_per_page(entry_size);
  // report.add returns nothing, so `return report.add(...)` reports and leaves in one step.
  if (kh.root_page != 1) return report.add(me, "root page is not 1");
  if (kh.entry_size != entry_size || kh.entries_per_page != per_page)
    return report.add(me, "entry size or entries per page differ from the key");
  if (kh.key_flags != key.key_flags || kh.part_count != key.part_count)
    return report.add(me, "key flags or part count differ from the key");
  // Must match before the shape checks, because the expected levels are planned from this count.
  if (kh.entry_count != c.wanted)
    return report.add(
        me, "holds " + num(kh.entry_count) + " entries, the records call for " + num(c.wanted));
  // Pages per level, root first: the root is page 1 and the last level holds the leaves. Their sum
  // is the number of tree pages.
  const std::vector<uint32_t> levels = plan_key_levels(kh.entry_count, per_page);
  uint32_t total = 0;
  for (uint32_t p : levels) total += p;
  if (kh.levels != levels.size() || kh.tree_pages != total)
    return report.add(me, "levels or page count do not fit " + num(kh.entry_count) + " entries");
  const int64_t size = file_size(kf);
  // One header page plus the tree pages; e.g. 3 tree pages make a file of 4 pages.
  if (size != static_cast<int64_t>(total + 1) * KEY_PAGE_SIZE)
    return report.add(me, "file size does not match its pages");
  // An empty key still has a page 1; it must be all zero, and the header must name no records and
  // leaf page 1.
  if (c.wanted == 0) {
    if (read_fully(kf, buffer.data(), KEY_PAGE_SIZE, KEY_PAGE_SIZE) != KEY_PAGE_SIZE)
      return report.add(me, "page 1 short");
    for (uint32_t i = 0; i < KEY_PAGE_SIZE; ++i)
      if (buffer[i] != 0) return report.add(me, "empty key's page 1 is not zero");
    if (kh.first_record != 0 || kh.last_record != 0 || kh.last_leaf_page != 1)
      report.add(me, "empty key's header names records");
    return;
  }
  std::vector<uint32_t> level_first(levels.size());
  // First page of each level; e.g. levels {1, 2, 150} start at pages 1, 2 and 4.
  for (uint32_t l = 0, first = 1; l < levels.size(); first += levels[l++]) level_first[l] = first;
  // Upper entries (child page, key) and each page's last key, level by level;
  // an upper level is read before the level below it.
  std::vector<std::vector<uint32_t>> children(levels.size());
  std::vector<std::vector<uint8_t>> upper_keys(levels.size());
  std::vector<std::vector<uint8_t>> last_keys(levels.size());
  // The buffer is reread in blocks, so the last leaf entry is copied into `held` after each block.
  const uint8_t* previous = nullptr;  // the last leaf entry, in the buffer or in `held`
  std::vector<uint8_t> held(entry_size);
  uint32_t leaf_first_number = 0, leaf_last_number = 0;
  uint32_t l = 0;
  const uint32_t pages_per_read = READ_BLOCK / KEY_PAGE_SIZE;
  for (uint32_t first = 1; first <= total; first += pages_per_read) {
    const uint32_t pages = std::min(pages_per_read, total - first + 1);
    if (read_fully(kf, buffer.data(), pages * KEY_PAGE_SIZE,
                   static_cast<int64_t>(first) * KEY_PAGE_SIZE) !=
        static_cast<int64_t>(pages) * KEY_PAGE_SIZE)
      return report.add(me, "page " + num(first) + " short");
    for (uint32_t i = 0; i < pages; ++i) {
      const uint32_t p = first + i;
      while (p >= level_first[l] + levels[l]) ++l;
      const uint32_t m = p - level_first[l];
      const bool leaf = l + 1 == levels.size();
      const uint8_t* page = buffer.data() + static_cast<size_t>(i) * KEY_PAGE_SIZE;
      const KeyPageHeader ph = decode_key_page_header(page);
      // Siblings link within their own level only; the first page has no previous page and the
      // last has no next.
      const uint32_t want_next = m + 1 < levels[l] ? p + 1 : 0;
      const uint32_t want_previous = m > 0 ? p - 1 : 0;
      // Each upper page holds per_page children. E.g. with per_page 100 and levels {1, 2, 150},
      // leaf m = 120 has parent level_first[1] + 1 = 3.
      const uint32_t want_parent = l == 0 ? 0 : level_first[l - 1] + m / per_page;
      if (ph.next_page != want_next || ph.previous_page != want_previous)
        report.add(me, "page " + num(p) + " has wrong level links");
      if (ph.parent_page != want_parent) report.add(me, "page " + num(p) + " has a wrong parent");
      const uint32_t below = leaf ? kh.entry_count : levels[l + 1];
      // Every page but the last of its level is full; e.g. 250 leaf entries at 100 a page give
      // 100, 100 and 50.
      const uint32_t want_count = std::min(per_page, below - m * per_page);
      if (ph.entry_count != want_count)
        report.add(me, "page " + num(p) + " holds a wrong number of entries");
      // Capped so a damaged entry count never reads past the page.
      const uint32_t entries = std::min<uint32_t>(ph.entry_count, per_page);
      for (uint32_t e = 0; e < entries; ++e) {
        const uint8_t* at = page + KEY_PAGE_HEADER_SIZE + e * entry_size;
        const uint32_t number = get_u32(at);
        const uint8_t* value = at + KEY_ENTRY_NUMBER_SIZE;
        if (!leaf) {
          children[l].push_back(number);
          upper_keys[l].insert(upper_keys[l].end(), value, value + length);
          continue;
        }
        auto where = [&] { return "leaf page " + num(p) + " entry " + num(e + 1); };
        if (previous) {
          const int order = std::memcmp(previous + KEY_ENTRY_NUMBER_SIZE, value, length);
          // Leaves must ascend by key value, and equal keys by record number; a repeated record
          // with the same key fails here as well.
          if (order > 0 || (order == 0 && get_u32(previous) >= number))
            report.add(me, where() + " names record " + num(number) + " out of key order", number);
        } else {
          leaf_first_number = number;
        }
        previous = at;
        leaf_last_number = number;
        // Out-of-range numbers are reported and never used to index state.
        if (number == 0 || number > count) {
          report.add(me, where() + " names record " + num(number) + ", past the last record");
          continue;
        }
        uint8_t& state = c.state[number];
        if (state == HAS_ENTRY) {
          report.add(me, where() + " names record " + num(number) + " a second time", number);
        } else if (state == NO_ENTRY_DELETED) {
          report.add(me, where() + " names deleted record " + num(number), number);
        } else if (state == NO_ENTRY_NULL) {
          report.add(me, where() + " names record " + num(number) + ", whose key is null (OPT)",
                     number);
        } else {
          // First entry for a record that wants one; its stored value must equal the value built
          // from the record.
          state = HAS_ENTRY;
          if (std::memcmp(value, c.values.data() + static_cast<size_t>(number - 1) * length,
                          length) != 0)
            report.add(me, where() + " key differs from record " + num(number), number);
        }
      }
      if (entries > 0) {
        const uint8_t* last =
            page + KEY_PAGE_HEADER_SIZE + (entries - 1) * entry_size + KEY_ENTRY_NUMBER_SIZE;
        last_keys[l].insert(last_keys[l].end(), last, last + length);
      } else {
        // An empty page adds a zero key, so last_keys stays aligned with page positions.
        last_keys[l].resize(last_keys[l].size() + length, 0);
      }
    }
    // The buffer is read over next: keep the last leaf entry for the order check.
    if (previous) {
      std::memcpy(held.data(), previous, entry_size);
      previous = held.data();
    }
  }
  // Child i of level u must be page level_first[u + 1] + i, in order, and its upper key must equal
  // that child's last key.
  for (size_t u = 0; u + 1 < levels.size(); ++u) {
    // Pages of the level below that were read; an upper entry past them has no last key to match.
    const size_t known = last_keys[u + 1].size() / length;
    for (size_t i = 0; i < children[u].size(); ++i) {
      const uint32_t child = children[u][i];
      if (child != level_first[u + 1] + i) {
        report.add(
            me, "upper entry " + num(i + 1) + " of level " + num(u + 1) + " names a wrong child");
        continue;
      }
      if (i >= known || std::memcmp(upper_keys[u].data() + i * length,
                                    last_keys[u + 1].data() + i * length, length) != 0)
        report.add(me, "upper entry for page " + num(child) + " differs from its last key");
    }
  }
  // Records still at WANTS_ENTRY appeared in no leaf.
  for (uint32_t n = 1; n <= count; ++n)
    if (c.state[n] == WANTS_ENTRY) report.add(me, "no entry for record " + num(n), n);
  // The header's first and last records must be the first and last leaf entries in key order.
  if (kh.first_record != leaf_first_number || kh.last_record != leaf_last_number)
    report.add(me, "header's first or last record differs from the key order");
  if (kh.last_leaf_page != total)
    report.add(me, "header's last leaf page is not page " + num(total));
}

// Builds one check for each usable key, reporting and skipping descriptors with parts past the
// list or a key length of 0. When the records are unsound only those descriptor problems are
// reported. Otherwise keys are grouped into record passes that fit in memory.
void check_keys(const FileControl& file, bool records_sound, VerifyReport& report) {
  const auto keys = key_descriptors(file);
  const auto parts = key_parts(file);
  const KeyCollation collation = builder_collation();  // the table the key builder uses
  std::vector<KeyCheck> checks;
  for (const FileKey& file_key : file_keys(keys, parts)) {
    const KeyDescriptor& key = *file_key.descriptor;
    const std::string name = family_name(file.name, "." + key_file_extension(file_key.number));
    if (file_key.parts_past_list) {
      report.add(name_part(name), "key parts past the part list");
      continue;
    }
    if (key.key_length == 0) {
      report.add(name_part(name), "damaged key descriptor: key length 0");
      continue;
    }
    KeyCheck c;
    // file_key.number is 1-based here; the check keeps the 0-based place.
    c.number = file_key.number - 1u;
    c.key = file_key.descriptor;
    c.parts = file_key.parts;
    c.name = name;
    checks.push_back(std::move(c));
  }
  if (!records_sound) return;  // nothing to hold the key files against
  // As many keys to a pass over the records as their values fit in memory.
  const uint64_t count = file.header.record_count;
  for (size_t at = 0; at < checks.size();) {
    std::vector<KeyCheck*> pass;
    uint64_t bytes = 0;
    while (at < checks.size()) {
      // A value plus one state byte per record; e.g. 1,000,000 records with key length 20 need
      // 21,000,000 bytes.
      const uint64_t need = count * (checks[at].key->key_length + 1ull);
      // A pass always takes at least one key, even one whose values alone exceed the budget.
      if (!pass.empty() && bytes + need > KEY_PASS_BYTES) break;
      bytes += need;
      pass.push_back(&checks[at++]);
    }
    collect_key_values(file, pass, collation);
    for (KeyCheck* c : pass) {
      check_key_file(file, *c, report);
      // Swapping with empty vectors gives their memory back, which clear would keep.
      std::vector<uint8_t>().swap(c->values);
      std::vector<uint8_t>().swap(c->state);
    }
  }
}

// A damaged journal gets the damaged-journal text. No journal and an uncommitted one are passed
// over silently. Waiting, cut-short and unreadable journals are reported as a replacement that
// waits.
void check_journal(const FileControl& file, VerifyReport& report) {
  const std::string me = name_part(file.name);
  const JournalState journal = inspect_family_replacement(file.name);
  const std::string journal_name = name_part(rename_journal_name(file.name));
  if (journal == JournalState::damaged)
    report.add(journal_name, damaged_journal_text(journal_name, "open", me));
  else if (journal != JournalState::none && journal != JournalState::uncommitted)
    report.add(journal_name,
               "unfinished replacement: the rename journal " + journal_name +
                   " waits (opening the file for a conversion puts the new files in place)");
}

// Formats the first kept problem as "file: record n: what", leaving out the record part when it is
// 0.
std::string first_problem(const VerifyReport& report) {
  if (report.problems().empty()) return "";
  const VerifyProblem& p = report.problems().front();
  std::string text = p.file + ": ";
  if (p.record != 0) text += "record " + num(p.record) + ": ";
  return text + p.what;
}

}  // namespace

// found_ counts every problem, while only the first limit_ are kept, so the count can exceed the
// problems listed.
void VerifyReport::add(const std::string& file, std::string what, uint32_t record) {
  ++found_;
  if (problems_.size() < limit_) problems_.push_back({file, std::move(what), record});
}

bool verify_header(const FileControl& file, std::string& problem) {
  // A memo file with a memo size of 0 cannot hold memos.
  if ((file.header.file_flags & FILE_MEMO) && file.header.memo_size == 0) {
    problem = "damaged header: the file has memos (FILE_MEMO) but a memo size of 0";
    return false;
  }
  return true;
}

void check_records(const FileControl& file, VerifyReport& report) {
  std::string problem;
  if (!verify_header(file, problem)) report.add(name_part(file.name), problem);
  check_journal(file, report);
  const RecordScan scan = scan_records(file, report);
  if (scan.sound) check_scanned_records(file, scan, report);
}

void check_memos(const FileControl& file, VerifyReport& report) {
  if (!(file.header.file_flags & FILE_MEMO)) return;
  // The records are rescanned only for their memo links.
  VerifyReport unused;  // record problems belong to check_records
  check_scanned_memos(file, scan_records(file, unused), report);
}

void check_key_files(const FileControl& file, VerifyReport& report) {
  VerifyReport unused;
  // The size checks only decide whether key files can be held against the records; their problems
  // go to `unused`.
  check_keys(file, records_readable(file, name_part(file.name), unused), report);
}

void verify_family(const FileControl& file, VerifyReport& report) {
  std::string problem;
  if (!verify_header(file, problem)) report.add(name_part(file.name), problem);
  check_journal(file, report);
  // One scan serves both the record checks and the memo checks.
  RecordScan scan = scan_records(file, report);
  const bool sound = scan.sound;
  if (sound) check_scanned_records(file, scan, report);
  check_scanned_memos(file, scan, report);
  scan = RecordScan{};  // its memory, before the key values take theirs
  check_keys(file, sound, report);
}

bool verify_records(const FileControl& file, std::string& problem) {
  // A report made with 1, so first_problem gives the first problem found.
  VerifyReport report(1);
  check_records(file, report);
  problem = first_problem(report);
  return report.ok();
}

bool verify_memos(const FileControl& file, std::string& problem) {
  VerifyReport report(1);
  check_memos(file, report);
  problem = first_problem(report);
  return report.ok();
}

bool verify_key_files(const FileControl& file, std::string& problem) {
  VerifyReport report(1);
  check_key_files(file, report);
  problem = first_problem(report);
  return report.ok();
}

}  // namespace tvor
