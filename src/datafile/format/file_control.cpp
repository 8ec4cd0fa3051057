/*
 * Reads, checks and writes the header and descriptor area of a data file through its FileControl.
 * read_header_and_descriptors reads the header at offset 0 and, when FILE_OWNER is set,
 * unscrambles it with the owner key. It then streams fields, each key with its parts, pictures and
 * arrays through AreaReader into the lists, and checks the result with layout_is_sound.
 * write_header_and_descriptors goes the other way: it builds the area from the lists, scrambles it
 * on the way out, and rewrites the header when data_offset or picture_count change. The lists hold
 * unscrambled bytes, so scrambling happens only between them and the disk; the add_ functions and
 * merge_duplicate_pictures shape the lists before a write.
 */
#include "datafile/format/file_control.h"

#include <algorithm>
#include <cstring>

#include "datafile/format/owner_key.h"
#include "platform/coding.h"
#include "values/dates.h"

namespace tvor {
namespace {

// Reads the descriptor area in 4 KiB pieces through positioned reads.
class AreaReader {
 public:
  // The area starts right after the header, so the caller passes HEADER_SIZE. Nothing is buffered
  // until the first read.
  AreaReader(FileHandle handle, int64_t start) : handle_(handle), position_(start) {}
  // False when fewer than `count` bytes are left in the file.
  bool read(uint8_t* out, uint32_t count) {
    // Serves each request from the buffer and refills it with one positioned read only when it is
    // used up. For example, a 27-byte field descriptor with 10 bytes left takes those 10, refills,
    // then takes 17 more.
    while (count > 0) {
      if (at_ == filled_) {
        int32_t got = read_at(handle_, buffer_, sizeof buffer_, position_);
        // A result of zero or less means end of file or an error. Bytes already copied into `out`
        // stay, but the caller treats the whole descriptor as missing.
        if (got <= 0) return false;
        position_ += got;
        filled_ = static_cast<uint32_t>(got);
        at_ = 0;
      }
      uint32_t take = std::min(count, filled_ - at_);
      std::memcpy(out, buffer_ + at_, take);
      out += take;
      at_ += take;
      count -= take;
    }
    return true;
  }

 private:
  FileHandle handle_;
  int64_t position_;
  uint8_t buffer_[4096];
  uint32_t filled_ = 0;
  uint32_t at_ = 0;
};

// Scrambling on write follows the FILE_OWNER flag of the header in memory, not the flag last read
// from disk.
bool scrambled(const FileControl& file) {
  return (file.header.file_flags & FILE_OWNER) != 0;
}

// Closes only the data handle. Lists filled so far stay until close_data_file or the next
// make_descriptor_lists releases them.
int fail_read(FileControl& file, int status) {
  file.handle.reset();
  file.file_status = status;
  return status;
}

// The checksum is taken over the unscrambled bytes, and only then is the tail from
// HEADER_SCRAMBLE_START scrambled. This mirrors the read path, which unscrambles first and then
// compares the sum.
void encode_header_for_disk(const FileControl& file, uint8_t* bytes) {
  encode_header(file.header, bytes);
  if (scrambled(file)) {
    // Zeroed first so that whatever encode_header left in the checksum field does not enter the
    // sum.
    put_u16(bytes + HEADER_CHECKSUM_OFFSET, 0);
    put_u16(bytes + HEADER_CHECKSUM_OFFSET, header_byte_sum(bytes));
    scramble(file.owner_key, bytes + HEADER_SCRAMBLE_START, HEADER_SIZE - HEADER_SCRAMBLE_START);
  }
}

}  // namespace

// Fixed lists are given their element sizes. The picture and array lists hold elements of varying
// size, and key file entries are 4 bytes each.
FileControl::FileControl() {
  list_init(field_list, FIELD_DESCRIPTOR_SIZE);
  list_init(key_list, KEY_DESCRIPTOR_SIZE);
  list_init(key_part_list, KEY_PART_SIZE);
  list_init(picture_list);
  list_init(array_list);
  list_init(key_file_list, 4);
}

// The owner ID is wiped here as well, since it may still be held when no owner key was ever made.
FileControl::~FileControl() {
  close_data_file(*this);
  wipe_secret(owner_id.data(), owner_id.size());
}

// Releasing first means a second read into the same FileControl starts from empty lists. The flag
// is set after the release, which clears it.
void make_descriptor_lists(FileControl& file) {
  release_descriptor_lists(file);
  file.lists_made = true;
}

// Each list is initialised again after release, so the lists stay usable (empty) rather than left
// released.
void release_descriptor_lists(FileControl& file) {
  list_release(file.field_list);
  list_release(file.key_list);
  list_release(file.key_part_list);
  list_release(file.picture_list);
  list_release(file.array_list);
  list_release(file.key_file_list);
  list_init(file.field_list, FIELD_DESCRIPTOR_SIZE);
  list_init(file.key_list, KEY_DESCRIPTOR_SIZE);
  list_init(file.key_part_list, KEY_PART_SIZE);
  list_init(file.picture_list);
  list_init(file.array_list);
  list_init(file.key_file_list, 4);
  file.lists_made = false;
}

// Can be called twice: the buffers are reset to NO_ADDRESS and their sizes to 0, so a second call
// frees nothing. open_data_file stores its own status after calling this.
void close_data_file(FileControl& file) {
  file.handle.reset();
  file.memo_handle.reset();
  release_descriptor_lists(file);
  if (file.io_buffer != NO_ADDRESS) far_free(file.io_buffer, IO_BUFFER_SIZE);
  file.io_buffer = NO_ADDRESS;
  if (file.memo_buffer != NO_ADDRESS) far_free(file.memo_buffer, file.memo_buffer_size);
  file.memo_buffer = NO_ADDRESS;
  file.memo_buffer_size = 0;
  file.file_status = 0;
}

// The key is made before the wipe. This matters because read_header_and_descriptors passes a view
// into file.owner_id itself.
void prepare_owner_key(std::string_view owner_id, FileControl& file) {
  file.owner_key = make_owner_key(owner_id);
  wipe_secret(file.owner_id);
}

int read_header_and_descriptors(FileControl& file) {
  make_descriptor_lists(file);
  uint8_t bytes[HEADER_SIZE];
  // A short header read is not yet INVALID: a file of the old format may be shorter than a current
  // header.
  if (read_at(file.handle.get(), bytes, HEADER_SIZE, 0) != static_cast<int32_t>(HEADER_SIZE)) {
    // The older format is recognised by its first word even when the rest is short.
    if (read_at(file.handle.get(), bytes, 2, 0) == 2 && get_u16(bytes) == OLD_FORMAT_SIGNATURE)
      return fail_read(file, STATUS_OLD_FORMAT);
    return fail_read(file, STATUS_INVALID);
  }
  uint16_t signature = get_u16(bytes);
  if (signature == OLD_FORMAT_SIGNATURE) return fail_read(file, STATUS_OLD_FORMAT);
  if (signature != DATA_FILE_SIGNATURE) return fail_read(file, STATUS_INVALID);
  uint16_t flags = get_u16(bytes + 2);
  // Signature and flags are taken from the bytes before unscrambling. The read therefore depends
  // on them lying before HEADER_SCRAMBLE_START.
  if (flags & FILE_OWNER) {
    std::string_view id = file.owner_id;
    while (!id.empty() && id.back() == ' ') id.remove_suffix(1);
    // An ID made only of blanks counts as none.
    if (id.empty()) return fail_read(file, STATUS_OWNER_REQUIRED);
    prepare_owner_key(id, file);
    scramble(file.owner_key, bytes + HEADER_SCRAMBLE_START, HEADER_SIZE - HEADER_SCRAMBLE_START);
    // A wrong owner ID yields a wrong key. The unscrambled bytes then fail the stored checksum,
    // which is how status 14 is told apart from a damaged file.
    if (header_byte_sum(bytes) != get_u16(bytes + HEADER_CHECKSUM_OFFSET))
      return fail_read(file, STATUS_OWNER_INVALID);
  }
  file.header = decode_header(bytes);
  // Checked after decoding, so file.header holds the header even on STATUS_LOCKED;
  // unlock_data_file rewrites from that image.
  if (flags & FILE_LOCKED) return fail_read(file, STATUS_LOCKED);

  const DataFileHeader& h = file.header;
  const bool owner = (flags & FILE_OWNER) != 0;
  AreaReader area(file.handle.get(), HEADER_SIZE);
  // Sized for the largest picture: its 2-byte length word plus MAX_PICTURE_LENGTH text bytes.
  uint8_t record[MAX_PICTURE_LENGTH + 2];
  for (uint32_t i = 0; i < h.field_count; ++i) {
    if (!area.read(record, FIELD_DESCRIPTOR_SIZE)) return fail_read(file, STATUS_INVALID);
    if (owner) scramble(file.owner_key, record, FIELD_DESCRIPTOR_SIZE);
    if (list_append(file.field_list, record) == NO_NODE) return fail_read(file, STATUS_NO_MEMORY);
  }
  for (uint32_t k = 0; k < h.key_count; ++k) {
    if (!area.read(record, KEY_DESCRIPTOR_SIZE)) return fail_read(file, STATUS_INVALID);
    if (owner) scramble(file.owner_key, record, KEY_DESCRIPTOR_SIZE);
    if (list_append(file.key_list, record) == NO_NODE) return fail_read(file, STATUS_NO_MEMORY);
    // The first byte of a key descriptor is its part count, and that many KeyParts follow the key
    // directly in the file.
    uint32_t parts = record[0];
    for (uint32_t p = 0; p < parts; ++p) {
      if (!area.read(record, KEY_PART_SIZE)) return fail_read(file, STATUS_INVALID);
      if (owner) scramble(file.owner_key, record, KEY_PART_SIZE);
      if (list_append(file.key_part_list, record) == NO_NODE)
        return fail_read(file, STATUS_NO_MEMORY);
    }
  }
  for (uint32_t i = 0; i < h.picture_count; ++i) {
    // The picture length word is stored plain and only the text is scrambled, matching
    // scramble_from 2 in write_header_and_descriptors.
    if (!area.read(record, 2)) return fail_read(file, STATUS_INVALID);
    uint16_t length = get_u16(record);
    if (length > MAX_PICTURE_LENGTH) return fail_read(file, STATUS_INVALID);
    if (!area.read(record + 2, length)) return fail_read(file, STATUS_INVALID);
    if (owner) scramble(file.owner_key, record + 2, length);
    if (list_append(file.picture_list, record, 2u + length) == NO_NODE)
      return fail_read(file, STATUS_NO_MEMORY);
  }
  // Array descriptors are never scrambled. The dimension count at bytes 2-3 is checked before the
  // variable part is read, so the read stays inside `record`.
  for (uint32_t i = 0; i < h.array_count; ++i) {
    if (!area.read(record, ARRAY_DESCRIPTOR_FIXED_SIZE)) return fail_read(file, STATUS_INVALID);
    uint16_t dims = get_u16(record + 2);
    if (dims < 1 || dims > MAX_ARRAY_DIMS) return fail_read(file, STATUS_INVALID);
    if (!area.read(record + ARRAY_DESCRIPTOR_FIXED_SIZE, ARRAY_DIM_SIZE * dims))
      return fail_read(file, STATUS_INVALID);
    if (list_append(file.array_list, record, array_descriptor_size(dims)) == NO_NODE)
      return fail_read(file, STATUS_NO_MEMORY);
  }
  if (!layout_is_sound(file)) return fail_read(file, STATUS_INVALID);
  int64_t size = file_size(file.handle.get());
  // Computed in 64 bits so that a large count times length cannot wrap. For example, data_offset
  // 600 plus 1000 records of 105 bytes needs 105600 bytes.
  uint64_t needed = h.data_offset + static_cast<uint64_t>(h.record_count) * h.record_length;
  if (size < 0 || static_cast<uint64_t>(size) < needed) return fail_read(file, STATUS_INVALID);
  file.file_status = STATUS_GOOD;
  return STATUS_GOOD;
}

void stamp_creation(DataFileHeader& header) {
  int32_t date = 0;
  int32_t time = 0;
  current_date_and_time(date, time);
  header.created_date = static_cast<uint32_t>(date);
  header.created_time = static_cast<uint32_t>(time);
}

// Fixed lists are counted as count times element size; pictures and arrays are summed element by
// element.
uint32_t descriptor_area_size(const FileControl& file) {
  uint32_t size = file.field_list.count * FIELD_DESCRIPTOR_SIZE +
                  file.key_list.count * KEY_DESCRIPTOR_SIZE +
                  file.key_part_list.count * KEY_PART_SIZE;
  for (ListNode n = file.picture_list.first; is_list_node(n); n = list_next(file.picture_list, n))
    size += list_element_size(file.picture_list, n);
  for (ListNode n = file.array_list.first; is_list_node(n); n = list_next(file.array_list, n))
    size += list_element_size(file.array_list, n);
  return size;
}

std::vector<uint8_t> descriptor_area(const FileControl& file) {
  std::vector<uint8_t> area;
  area.reserve(descriptor_area_size(file));
  auto put = [&](const uint8_t* bytes, uint32_t size) {
    area.insert(area.end(), bytes, bytes + size);
  };
  for (ListNode n = file.field_list.first; is_list_node(n); n = list_next(file.field_list, n))
    put(list_element(file.field_list, n), FIELD_DESCRIPTOR_SIZE);
  // Parts are handed out in list order, key[0] of them per key. If the part list runs out, the
  // loop stops early rather than reading past it.
  ListNode part = file.key_part_list.first;
  for (ListNode n = file.key_list.first; is_list_node(n); n = list_next(file.key_list, n)) {
    const uint8_t* key = list_element(file.key_list, n);
    put(key, KEY_DESCRIPTOR_SIZE);
    for (uint32_t p = 0; p < key[0] && is_list_node(part); ++p) {
      put(list_element(file.key_part_list, part), KEY_PART_SIZE);
      part = list_next(file.key_part_list, part);
    }
  }
  for (ListNode n = file.picture_list.first; is_list_node(n); n = list_next(file.picture_list, n))
    put(list_element(file.picture_list, n), list_element_size(file.picture_list, n));
  for (ListNode n = file.array_list.first; is_list_node(n); n = list_next(file.array_list, n))
    put(list_element(file.array_list, n), list_element_size(file.array_list, n));
  return area;
}

// Writes the header image in disk form; file.header itself is not scrambled by this.
int rewrite_header(FileControl& file) {
  uint8_t bytes[HEADER_SIZE];
  encode_header_for_disk(file, bytes);
  return write_at(file.handle.get(), bytes, HEADER_SIZE, 0) == 0 ? 0 : -1;
}

// The header is written before the area and may be written again. The first write can carry a
// stale data_offset, which is corrected once the real area size is known.
int write_header_and_descriptors(FileControl& file) {
  if (file.picture_list.count > 1 && merge_duplicate_pictures(file) != 0) return -1;
  if (rewrite_header(file) != 0) return -1;
  const bool owner = scrambled(file);
  std::vector<uint8_t> area;
  area.reserve(descriptor_area_size(file));
  // `scramble_from` leaves leading bytes plain. Pictures pass 2, so their length word stays
  // readable, as the read path expects.
  auto put = [&](const uint8_t* bytes, uint32_t size, uint32_t scramble_from) {
    size_t at = area.size();
    area.insert(area.end(), bytes, bytes + size);
    if (owner) scramble(file.owner_key, area.data() + at + scramble_from, size - scramble_from);
  };
  for (ListNode n = file.field_list.first; is_list_node(n); n = list_next(file.field_list, n))
    put(list_element(file.field_list, n), FIELD_DESCRIPTOR_SIZE, 0);
  ListNode part = file.key_part_list.first;
  for (ListNode n = file.key_list.first; is_list_node(n); n = list_next(file.key_list, n)) {
    const uint8_t* key = list_element(file.key_list, n);
    put(key, KEY_DESCRIPTOR_SIZE, 0);
    for (uint32_t p = 0; p < key[0] && is_list_node(part); ++p) {
      put(list_element(file.key_part_list, part), KEY_PART_SIZE, 0);
      part = list_next(file.key_part_list, part);
    }
  }
  for (ListNode n = file.picture_list.first; is_list_node(n); n = list_next(file.picture_list, n))
    put(list_element(file.picture_list, n), list_element_size(file.picture_list, n), 2);
  for (ListNode n = file.array_list.first; is_list_node(n); n = list_next(file.array_list, n)) {
    const uint8_t* a = list_element(file.array_list, n);
    area.insert(area.end(), a, a + list_element_size(file.array_list, n));  // never scrambled
  }
  if (!area.empty() && write_at(file.handle.get(), area.data(), static_cast<uint32_t>(area.size()),
                                HEADER_SIZE) != 0)
    return -1;
  // For example, an 85-byte header and a 300-byte area give data_offset 385. The position is left
  // there for writing records.
  uint32_t end = HEADER_SIZE + static_cast<uint32_t>(area.size());
  // After merging, picture_count can differ from the value the first header write used, so this
  // also triggers a rewrite.
  if (end != file.header.data_offset || file.header.picture_count != file.picture_list.count) {
    file.header.data_offset = end;
    file.header.picture_count = static_cast<uint16_t>(file.picture_list.count);
    if (rewrite_header(file) != 0) return -1;
  }
  return seek_file(file.handle.get(), end, 0) < 0 ? -1 : 0;
}

std::vector<FieldDescriptor> field_descriptors(const FileControl& file) {
  std::vector<FieldDescriptor> out;
  out.reserve(file.field_list.count);
  for (ListNode n = file.field_list.first; is_list_node(n); n = list_next(file.field_list, n))
    out.push_back(decode_field(list_element(file.field_list, n)));
  return out;
}

std::vector<KeyDescriptor> key_descriptors(const FileControl& file) {
  std::vector<KeyDescriptor> out;
  for (ListNode n = file.key_list.first; is_list_node(n); n = list_next(file.key_list, n))
    out.push_back(decode_key(list_element(file.key_list, n)));
  return out;
}

std::vector<KeyPart> key_parts(const FileControl& file) {
  std::vector<KeyPart> out;
  for (ListNode n = file.key_part_list.first; is_list_node(n); n = list_next(file.key_part_list, n))
    out.push_back(decode_key_part(list_element(file.key_part_list, n)));
  return out;
}

std::vector<PictureEntry> picture_entries(const FileControl& file) {
  std::vector<PictureEntry> out;
  for (ListNode n = file.picture_list.first; is_list_node(n); n = list_next(file.picture_list, n)) {
    const uint8_t* e = list_element(file.picture_list, n);
    uint32_t size = list_element_size(file.picture_list, n);
    PictureEntry p;
    // The length is taken from the element size rather than the stored length word, and is capped
    // at MAX_PICTURE_LENGTH so the copy fits `text`.
    p.length = static_cast<uint16_t>(std::min<uint32_t>(size - 2, MAX_PICTURE_LENGTH));
    std::memcpy(p.text, e + 2, p.length);
    out.push_back(p);
  }
  return out;
}

std::vector<ArrayDescriptor> array_descriptors(const FileControl& file) {
  std::vector<ArrayDescriptor> out;
  for (ListNode n = file.array_list.first; is_list_node(n); n = list_next(file.array_list, n)) {
    ArrayDescriptor a;
    // An undecodable array still yields an empty entry, so index n - 1 keeps matching dim_index n.
    if (!decode_array(list_element(file.array_list, n), list_element_size(file.array_list, n), a))
      a = ArrayDescriptor{};
    out.push_back(a);
  }
  return out;
}

int add_field(FileControl& file, const FieldDescriptor& field) {
  uint8_t bytes[FIELD_DESCRIPTOR_SIZE];
  encode_field(field, bytes);
  return list_append(file.field_list, bytes) == NO_NODE ? -1 : 0;
}

int add_key(FileControl& file, const KeyDescriptor& key, const std::vector<KeyPart>& parts) {
  uint8_t bytes[KEY_DESCRIPTOR_SIZE];
  KeyDescriptor k = key;
  // The part count written to disk comes from `parts`, not from key.part_count, so
  // read_header_and_descriptors later reads exactly these parts.
  k.part_count = static_cast<uint8_t>(parts.size());
  encode_key(k, bytes);
  if (list_append(file.key_list, bytes) == NO_NODE) return -1;
  for (const KeyPart& p : parts) {
    uint8_t pb[KEY_PART_SIZE];
    encode_key_part(p, pb);
    if (list_append(file.key_part_list, pb) == NO_NODE) return -1;
  }
  return 0;
}

// The stored length counts the terminating zero, and the zero-filled buffer supplies it. For "999"
// the length word is 4 and the element is 6 bytes, which passes the picture check in
// layout_is_sound.
int add_picture(FileControl& file, std::string_view text) {
  if (text.size() + 1 > MAX_PICTURE_LENGTH) return -1;
  uint8_t bytes[MAX_PICTURE_LENGTH + 2] = {};
  put_u16(bytes, static_cast<uint16_t>(text.size() + 1));
  std::memcpy(bytes + 2, text.data(), text.size());
  return list_append(file.picture_list, bytes, static_cast<uint32_t>(text.size() + 3)) == NO_NODE
             ? -1
             : 0;
}

int add_array(FileControl& file, const ArrayDescriptor& array) {
  if (array.total_dims < 1 || array.total_dims > MAX_ARRAY_DIMS) return -1;
  uint8_t bytes[ARRAY_DESCRIPTOR_FIXED_SIZE + ARRAY_DIM_SIZE * MAX_ARRAY_DIMS];
  encode_array(array, bytes);
  return list_append(file.array_list, bytes, array_descriptor_size(array.total_dims)) == NO_NODE
             ? -1
             : 0;
}

int merge_duplicate_pictures(FileControl& file) {
  // renumber[old] = new number, computed over the whole list first so that
  // several removals in one pass keep every reference right.
  const uint32_t count = file.picture_list.count;
  // Picture numbers are 1-based, so both tables have count + 1 slots and slot 0 is unused.
  std::vector<uint32_t> renumber(count + 1, 0);
  std::vector<ListNode> nodes;
  for (ListNode n = file.picture_list.first; is_list_node(n); n = list_next(file.picture_list, n))
    nodes.push_back(n);
  std::vector<bool> removed(count, false);
  for (uint32_t i = 0; i < count; ++i) {
    if (removed[i]) continue;
    const uint8_t* a = list_element(file.picture_list, nodes[i]);
    uint32_t a_size = list_element_size(file.picture_list, nodes[i]);
    // `len` includes the terminating zero. A later picture therefore matches only when its text
    // equals this one up to and including the zero.
    uint32_t len = std::min<uint32_t>(get_u16(a), a_size - 2);
    for (uint32_t j = i + 1; j < count; ++j) {
      // A removed picture is never used as the kept one, so each removed picture maps to a kept
      // picture.
      if (removed[j]) continue;
      const uint8_t* b = list_element(file.picture_list, nodes[j]);
      uint32_t b_size = list_element_size(file.picture_list, nodes[j]);
      if (b_size - 2 >= len && std::memcmp(a + 2, b + 2, len) == 0) {
        removed[j] = true;
        renumber[j + 1] = i + 1;  // the kept one's old number, mapped below
      }
    }
  }
  std::vector<uint32_t> new_number(count + 1, 0);
  uint32_t next = 0;
  // For example, with pictures A, B, A, C, the third is removed and mapped to 1. The new numbers
  // are then 1, 2, 1, 3 for old numbers 1 to 4.
  for (uint32_t i = 0; i < count; ++i)
    if (!removed[i]) new_number[i + 1] = ++next;
  for (uint32_t i = 1; i <= count; ++i)
    renumber[i] = removed[i - 1] ? new_number[renumber[i]] : new_number[i];
  for (ListNode n = file.field_list.first; is_list_node(n); n = list_next(file.field_list, n)) {
    uint8_t* f = list_element(file.field_list, n);
    // The field's picture number sits at byte 25 of its descriptor. Zero and out-of-range numbers
    // are left unchanged.
    uint16_t pic = get_u16(f + 25);
    if (pic >= 1 && pic <= count) put_u16(f + 25, static_cast<uint16_t>(renumber[pic]));
  }
  // Nodes are removed only after all numbers are computed, because the loops above rely on `nodes`
  // matching the original order.
  for (uint32_t i = 0; i < count; ++i)
    if (removed[i]) list_remove(file.picture_list, nodes[i]);
  file.header.picture_count = static_cast<uint16_t>(file.picture_list.count);
  return 0;
}

bool layout_is_sound(const FileControl& file, std::string* why) {
  auto fault = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  const DataFileHeader& h = file.header;
  // The record prefix is not field space; fields must lie within the remaining data_length.
  if (h.record_length < RECORD_PREFIX_SIZE) return fault("record length below 5");
  const uint32_t data_length = h.record_length - RECORD_PREFIX_SIZE;
  std::vector<ArrayDescriptor> arrays;
  // Arrays are decoded first so that fields can be measured against the array their dim_index
  // names.
  for (ListNode n = file.array_list.first; is_list_node(n); n = list_next(file.array_list, n)) {
    ArrayDescriptor a;
    if (!decode_array(list_element(file.array_list, n), list_element_size(file.array_list, n), a))
      return fault("array descriptor " + std::to_string(arrays.size() + 1) +
                   " has a bad dimension count");
    for (uint32_t d = 0; d < a.total_dims; ++d)
      if (a.dims[d].count == 0)
        return fault("array descriptor " + std::to_string(arrays.size() + 1) +
                     " has an empty dimension");
    arrays.push_back(a);
  }
  uint32_t picture_number = 0;
  for (ListNode n = file.picture_list.first; is_list_node(n); n = list_next(file.picture_list, n)) {
    ++picture_number;
    const uint8_t* e = list_element(file.picture_list, n);
    uint32_t size = list_element_size(file.picture_list, n);
    uint16_t length = get_u16(e);
    // The element must be exactly the length word plus the text, with a zero as its last byte.
    if (length == 0 || length > MAX_PICTURE_LENGTH || size != 2u + length || e[1 + length] != 0)
      return fault("picture " + std::to_string(picture_number) + " has no terminating zero");
  }
  uint32_t number = 0;
  for (ListNode n = file.field_list.first; is_list_node(n); n = list_next(file.field_list, n)) {
    ++number;
    FieldDescriptor f = decode_field(list_element(file.field_list, n));
    const std::string which = "field " + std::to_string(number);
    uint64_t extent = f.field_length;
    if ((f.field_type & 0x0F) == FT_DECIMAL &&
        decimal_bytes(f.int_digits, f.decimal_places) > extent)
      return fault(which + ": DECIMAL digits exceed its length");
    // Numbers are read at their own width whatever the stored length says.
    static const uint8_t number_width[9] = {0, 4, 8, 0, 0, 1, 2, 0, 0};
    // Numeric types occupy at least their width from this table even when field_length is smaller.
    if ((f.field_type & 0x0F) <= FT_DECIMAL)
      extent = std::max<uint64_t>(extent, number_width[f.field_type & 0x0F]);
    if (f.dim_index != 0) {
      if (f.dim_index > arrays.size()) return fault(which + ": dim_index past the array list");
      const ArrayDescriptor& a = arrays[f.dim_index - 1];
      // Each dimension adds (count - 1) strides beyond the first element. For example, length 4
      // with 10 elements of stride 4 spans 40 bytes, which fits at offset 60 only when data_length
      // is at least 100.
      for (uint32_t d = 0; d < a.total_dims; ++d)
        extent += static_cast<uint64_t>(a.dims[d].count - 1) * a.dims[d].stride;
    }
    if (f.field_offset + extent > data_length) return fault(which + " lies outside the record");
    if (f.picture_number > file.picture_list.count)
      return fault(which + ": picture_number past the picture list");
  }
  return true;
}

}  // namespace tvor
