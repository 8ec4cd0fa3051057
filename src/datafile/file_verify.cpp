#include "datafile/file_verify.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "datafile/data_file_open.h"
#include "datafile/family_extensions.h"
#include "datafile/family_replacement.h"
#include "datafile/key_file_format.h"
#include "datafile/key_value.h"
#include "datafile/key_walk.h"
#include "datafile/memo_file.h"
#include "datafile/messages.h"
#include "datafile/record_access.h"
#include "platform/coding.h"
#include "runtime/owned_file.h"
#include "values/text_utils.h"

namespace tvor {
namespace {

std::string num(uint64_t n) {
  return std::to_string(n);
}

struct Entry {
  std::vector<uint8_t> key;
  uint32_t number;
  bool operator<(const Entry& o) const { return key != o.key ? key < o.key : number < o.number; }
};

}  // namespace

bool verify_header(const FileControl& file, std::string& problem) {
  if ((file.header.file_flags & FILE_MEMO) && file.header.memo_size == 0) {
    problem = "damaged header: the file has memos (FILE_MEMO) but a memo size of 0";
    return false;
  }
  return true;
}

bool verify_records(const FileControl& file, std::string& problem) {
  const DataFileHeader& h = file.header;
  if (!verify_header(file, problem)) return false;
  const JournalState journal = inspect_family_replacement(file.name);
  if (journal == JournalState::damaged) {
    problem = damaged_journal_text(name_part(rename_journal_name(file.name)), "open",
                                   name_part(file.name));
    return false;
  }
  if (journal != JournalState::none) {
    problem = "unfinished replacement: the rename journal " +
              name_part(rename_journal_name(file.name)) +
              " waits (opening the file for a conversion puts the new files in place)";
    return false;
  }
  const uint32_t area = HEADER_SIZE + descriptor_area_size(file);
  if (h.data_offset != area) {
    problem = "data offset " + num(h.data_offset) + " differs from the end of the descriptors " +
              num(area);
    return false;
  }
  const uint64_t expected = h.data_offset + static_cast<uint64_t>(h.record_count) * h.record_length;
  const int64_t size = file_size(file.handle.get());
  if (size < 0 || static_cast<uint64_t>(size) != expected) {
    problem = "file size " + num(size < 0 ? 0 : static_cast<uint64_t>(size)) + " does not match " +
              num(h.record_count) + " records (" + num(expected) + " bytes)";
    return false;
  }
  if (h.first_live > h.record_count || h.last_live > h.record_count) {
    problem = "first or last live record past the record count";
    return false;
  }
  std::vector<bool> deleted(h.record_count + 1, false);
  uint32_t deleted_seen = 0;
  RecordReader reader(file);
  while (const uint8_t* r = reader.next()) {
    if (record_is_deleted(r)) {
      deleted[reader.number()] = true;
      ++deleted_seen;
    }
  }
  if (reader.failed()) {
    problem = "record " + num(reader.number() + 1) + " cannot be read";
    return false;
  }
  if (deleted_seen != h.deleted_count) {
    problem = "deleted count " + num(h.deleted_count) + " but " + num(deleted_seen) +
              " records are deleted";
    return false;
  }
  std::vector<bool> on_chain(h.record_count + 1, false);
  uint32_t chained = 0;
  std::vector<uint8_t> record(h.record_length);
  for (uint32_t n = h.deleted_head; n != 0;) {
    if (n > h.record_count) {
      problem = "deleted chain points past the last record (" + num(n) + ")";
      return false;
    }
    if (!deleted[n]) {
      problem = "deleted chain holds live record " + num(n);
      return false;
    }
    if (on_chain[n]) {
      problem = "deleted chain loops at record " + num(n);
      return false;
    }
    on_chain[n] = true;
    ++chained;
    if (read_record(file, n, record.data()) != 0) {
      problem = "record " + num(n) + " cannot be read";
      return false;
    }
    n = decode_record_prefix(record.data()).link;
  }
  if (chained != h.deleted_count) {
    problem = "deleted chain holds " + num(chained) + " records, deleted count is " +
              num(h.deleted_count);
    return false;
  }
  return true;
}

bool verify_memos(const FileControl& file, std::string& problem) {
  if (!(file.header.file_flags & FILE_MEMO)) return true;
  if (!file.memo_handle.is_open()) {
    problem = "memo file is not open";
    return false;
  }
  if (file_exists(family_name(file.name, ".M00")) == 1 &&
      file_exists(family_name(file.name, ".T00")) == -1) {
    problem =
        "unfinished replacement: the new memo file still waits as .M00 (opening the file for a "
        "conversion puts it in place)";
    return false;
  }
  const int64_t size = file_size(file.memo_handle.get());
  const uint32_t blocks = size < static_cast<int64_t>(MEMO_HEADER_SIZE)
                              ? 0
                              : static_cast<uint32_t>((size - MEMO_HEADER_SIZE) / MEMO_BLOCK_SIZE);
  std::vector<uint32_t> owner(blocks + 1, 0);  // record that uses a block; UINT32_MAX: free chain
  uint8_t next[MEMO_NEXT_SIZE];
  auto follow = [&](uint32_t first, uint32_t who, const std::string& what) {
    for (uint32_t b = first; b != 0;) {
      if (b > blocks) {
        problem = what + " points past the end of the memo file (block " + num(b) + ")";
        return false;
      }
      if (owner[b] != 0) {
        problem = what + (owner[b] == who ? " loops at block " : " shares block ") + num(b);
        return false;
      }
      owner[b] = who;
      if (read_at(file.memo_handle.get(), next, MEMO_NEXT_SIZE,
                  static_cast<int64_t>(memo_block_offset(b))) !=
          static_cast<int32_t>(MEMO_NEXT_SIZE)) {
        problem = what + ": block " + num(b) + " cannot be read";
        return false;
      }
      b = get_u32(next);
    }
    return true;
  };
  if (!follow(decode_memo_header(file.memo_header).free_head, UINT32_MAX, "free chain"))
    return false;
  RecordReader reader(file);
  while (const uint8_t* r = reader.next()) {
    if (record_is_deleted(r)) continue;
    uint32_t link = decode_record_prefix(r).link;
    if (!follow(link, reader.number(), "memo of record " + num(reader.number()))) return false;
  }
  return true;
}

bool verify_key_files(const FileControl& file, std::string& problem) {
  const auto keys = key_descriptors(file);
  const auto parts = key_parts(file);
  const DataFileHeader& h = file.header;
  const uint32_t data_length = h.record_length - RECORD_PREFIX_SIZE;
  const KeyCollation collation = builder_collation();
  for (const FileKey& file_key : file_keys(keys, parts)) {
    const KeyDescriptor& key = *file_key.descriptor;
    const KeyPart* const key_parts_at = file_key.parts;
    const std::string name = family_name(file.name, "." + key_file_extension(file_key.number));
    const std::string which = "key file " + name + ": ";
    if (file_key.parts_past_list) {
      problem = which + "key parts past the part list";
      return false;
    }
    if (key.key_length == 0) {
      problem = which + "damaged key descriptor: key length 0";
      return false;
    }
    // The entries the records call for, in key order.
    std::vector<Entry> expected;
    RecordReader reader(file);
    while (const uint8_t* r = reader.next()) {
      if (record_is_deleted(r)) continue;
      const uint8_t* data = r + RECORD_PREFIX_SIZE;
      if (!(key.key_flags & KEY_NOT_OPT) && key_is_null(key, key_parts_at, data, data_length))
        continue;
      expected.push_back(
          {make_key_value(key, key_parts_at, data, data_length, collation), reader.number()});
    }
    std::sort(expected.begin(), expected.end());

    OwnedFile key_file(open_file(name, OPEN_READ));
    if (!key_file.is_open()) {
      problem = which + "cannot be opened";
      return false;
    }
    const FileHandle kf = key_file.get();
    auto fail = [&](const std::string& text) {
      problem = which + text;
      return false;
    };
    uint8_t page[KEY_PAGE_SIZE];
    if (read_at(kf, page, KEY_PAGE_SIZE, 0) != static_cast<int32_t>(KEY_PAGE_SIZE))
      return fail("header page short");
    const KeyFileHeader kh = decode_key_file_header(page);
    const uint32_t entry_size = key_entry_size(key.key_length);
    const uint32_t per_page = key_entries_per_page(entry_size);
    if (kh.root_page != 1) return fail("root page is not 1");
    if (kh.entry_size != entry_size || kh.entries_per_page != per_page)
      return fail("entry size or entries per page differ from the key");
    if (kh.key_flags != key.key_flags || kh.part_count != key.part_count)
      return fail("key flags or part count differ from the key");
    if (kh.entry_count != expected.size())
      return fail("holds " + num(kh.entry_count) + " entries, the records call for " +
                  num(expected.size()));
    const std::vector<uint32_t> levels = plan_key_levels(kh.entry_count, per_page);
    uint32_t total = 0;
    for (uint32_t p : levels) total += p;
    if (kh.levels != levels.size() || kh.tree_pages != total)
      return fail("levels or page count do not fit " + num(kh.entry_count) + " entries");
    const int64_t size = file_size(kf);
    if (size != static_cast<int64_t>(total + 1) * KEY_PAGE_SIZE)
      return fail("file size does not match its pages");
    if (expected.empty()) {
      if (read_at(kf, page, KEY_PAGE_SIZE, KEY_PAGE_SIZE) != static_cast<int32_t>(KEY_PAGE_SIZE))
        return fail("page 1 short");
      for (uint8_t c : page)
        if (c != 0) return fail("empty key's page 1 is not zero");
      if (kh.first_record != 0 || kh.last_record != 0 || kh.last_leaf_page != 1)
        return fail("empty key's header names records");
      continue;
    }
    // Walk every level: links, parents, counts; leaf entries against the records;
    // upper entries against their children's last keys.
    uint32_t first_page = 1;
    std::vector<uint32_t> level_first(levels.size());
    for (size_t l = 0; l < levels.size(); ++l) {
      level_first[l] = first_page;
      first_page += levels[l];
    }
    std::vector<std::vector<std::vector<uint8_t>>> last_keys(levels.size());
    std::vector<std::vector<std::pair<uint32_t, std::vector<uint8_t>>>> upper_entries(
        levels.size());
    size_t leaf_at = 0;
    for (size_t l = 0; l < levels.size(); ++l) {
      const bool leaf = l + 1 == levels.size();
      for (uint32_t m = 0; m < levels[l]; ++m) {
        const uint32_t p = level_first[l] + m;
        if (read_at(kf, page, KEY_PAGE_SIZE, static_cast<int64_t>(p) * KEY_PAGE_SIZE) !=
            static_cast<int32_t>(KEY_PAGE_SIZE))
          return fail("page " + num(p) + " short");
        const KeyPageHeader ph = decode_key_page_header(page);
        const uint32_t want_next = m + 1 < levels[l] ? p + 1 : 0;
        const uint32_t want_previous = m > 0 ? p - 1 : 0;
        const uint32_t want_parent = l == 0 ? 0 : level_first[l - 1] + m / per_page;
        if (ph.next_page != want_next || ph.previous_page != want_previous)
          return fail("page " + num(p) + " has wrong level links");
        if (ph.parent_page != want_parent) return fail("page " + num(p) + " has a wrong parent");
        const uint32_t below = leaf ? static_cast<uint32_t>(expected.size()) : levels[l + 1];
        const uint32_t want_count = std::min(per_page, below - m * per_page);
        if (ph.entry_count != want_count)
          return fail("page " + num(p) + " holds a wrong number of entries");
        for (uint32_t e = 0; e < ph.entry_count; ++e) {
          const uint8_t* at = page + KEY_PAGE_HEADER_SIZE + e * entry_size;
          const uint32_t number = get_u32(at);
          std::vector<uint8_t> value(at + 4, at + 4 + key.key_length);
          if (leaf) {
            const Entry& want = expected[leaf_at++];
            if (value != want.key)
              return fail("leaf page " + num(p) + " entry " + num(e + 1) +
                          " key differs from record " + num(want.number));
            if (number != want.number)
              return fail("leaf page " + num(p) + " entry " + num(e + 1) + " names record " +
                          num(number) + ", key order calls for " + num(want.number));
          } else {
            upper_entries[l].emplace_back(number, std::move(value));
          }
        }
        const uint8_t* last = page + KEY_PAGE_HEADER_SIZE + (ph.entry_count - 1) * entry_size + 4;
        last_keys[l].emplace_back(last, last + key.key_length);
      }
    }
    for (size_t l = 0; l + 1 < levels.size(); ++l) {
      for (size_t i = 0; i < upper_entries[l].size(); ++i) {
        const auto& [child, value] = upper_entries[l][i];
        if (child != level_first[l + 1] + i)
          return fail("upper entry " + num(i + 1) + " of level " + num(l + 1) +
                      " names a wrong child");
        if (value != last_keys[l + 1][i])
          return fail("upper entry for page " + num(child) + " differs from its last key");
      }
    }
    if (kh.first_record != expected.front().number || kh.last_record != expected.back().number)
      return fail("header's first or last record differs from the key order");
    if (kh.last_leaf_page != total)
      return fail("header's last leaf page is not page " + num(total));
  }
  return true;
}

}  // namespace tvor
