// FileControl: the in-memory control record of one data file, and the reading
// and writing of its header and descriptor area.
//
// The header is always held unscrambled. The five descriptor lists hold the
// descriptors in their on-disk byte form, unscrambled: FieldDescriptors (27-byte
// elements), KeyDescriptors (19), KeyParts (6, all keys' parts in file order),
// PictureEntries (variable: length word and text) and ArrayDescriptors
// (variable: 6 + 4 * total_dims bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/format/data_file_format.h"
#include "datafile/format/memo_format.h"
#include "runtime/dos/file_services.h"
#include "runtime/dos/owned_file.h"
#include "runtime/memory/record_list.h"

namespace tvor {

// File status codes of the open and header-read routines.
constexpr int STATUS_GOOD = 0;
constexpr int STATUS_NO_MEMORY = 1;
constexpr int STATUS_CANNOT_OPEN = 2;
constexpr int STATUS_INVALID = 4;
constexpr int STATUS_BAD_PATH = 6;
constexpr int STATUS_OLD_FORMAT = 11;
constexpr int STATUS_LOCKED = 12;
constexpr int STATUS_OWNER_REQUIRED = 13;
constexpr int STATUS_OWNER_INVALID = 14;
constexpr int STATUS_NO_MEMO_FILE = 15;
constexpr int STATUS_INVALID_MEMO = 16;
constexpr int STATUS_LOG_FOUND = 17;

constexpr uint32_t IO_BUFFER_SIZE = 512;
constexpr size_t MAX_NAME_LENGTH = 78;
constexpr size_t MAX_OWNER_ID_LENGTH = 255;

struct PictureEntry {
  uint16_t length = 0;               // text bytes including the terminating zero
  uint8_t text[MAX_PICTURE_LENGTH] = {};
};

struct FileControl {
  std::string name;                  // DOS path, at most 78 characters
  std::string owner_id;              // cleared once the owner key is made
  uint16_t owner_key = 0;
  DataFileHeader header;
  FixedList field_list;
  FixedList key_list;
  FixedList key_part_list;
  VariableList picture_list;
  VariableList array_list;
  FixedList key_file_list;           // stays empty: key files of a read file are never opened
  OwnedFile handle;                  // the data file
  int file_status = 0;
  uint32_t record_position = 0;
  FarAddress io_buffer = NO_ADDRESS;
  OwnedFile memo_handle;
  uint8_t memo_header[MEMO_HEADER_SIZE] = {};
  FarAddress memo_buffer = NO_ADDRESS;  // memo_size bytes
  uint16_t memo_buffer_size = 0;
  bool lists_made = false;

  FileControl();
  ~FileControl();
  FileControl(const FileControl&) = delete;
  FileControl& operator=(const FileControl&) = delete;
};

// Closes the data and memo files, releases the lists, the I/O and memo buffers;
// handles become -1 and the status 0.
void close_data_file(FileControl& file);

// Creates the five descriptor lists and the key file list empty (releasing any
// held before).
void make_descriptor_lists(FileControl& file);
// Releases the lists.
void release_descriptor_lists(FileControl& file);

// Computes the owner key from the owner ID (trailing blanks removed) and wipes
// the FileControl's copy of the ID.
void prepare_owner_key(std::string_view owner_id, FileControl& file);

// Reads header and descriptors from the open handle (position at 0). Returns
// and stores the file status: 0, 1, 4, 11, 12, 13 or 14. On every status but 0
// the handle is closed. A damaged layout (record_length below 5, a field or
// array element outside the record, a DECIMAL wider than its field, a
// dim_index or picture_number past its list, a picture without its zero,
// longer than 256, an array of 0 or more than 4 dimensions, records past the
// end of the file) is status 4.
int read_header_and_descriptors(FileControl& file);

// Writes header and descriptors of a newly created file (handle open, lists
// filled): merges duplicate pictures, corrects data_offset and picture_count,
// and leaves the position at data_offset. 0, or -1 on a write failure.
int write_header_and_descriptors(FileControl& file);

// Writes the 85 header bytes at offset 0, checksummed and scrambled when
// FILE_OWNER is on. The header in memory stays unscrambled. 0 or -1.
int rewrite_header(FileControl& file);

// Stores the current DOS date and time in created_date and created_time, in
// the standard forms (a new header is stamped when it is built).
void stamp_creation(DataFileHeader& header);

// Bytes of the whole descriptor area as the lists stand.
uint32_t descriptor_area_size(const FileControl& file);

// The descriptor area as the lists stand, unscrambled, in the order the file
// holds it: fields, each key with its parts, pictures, arrays.
std::vector<uint8_t> descriptor_area(const FileControl& file);

// The descriptors, decoded (1-based numbers map to index n - 1).
std::vector<FieldDescriptor> field_descriptors(const FileControl& file);
std::vector<KeyDescriptor> key_descriptors(const FileControl& file);
std::vector<KeyPart> key_parts(const FileControl& file);
std::vector<PictureEntry> picture_entries(const FileControl& file);
std::vector<ArrayDescriptor> array_descriptors(const FileControl& file);

// Appends descriptors to the lists (building a layout). 0, or -1 when the pool is full.
int add_field(FileControl& file, const FieldDescriptor& field);
int add_key(FileControl& file, const KeyDescriptor& key, const std::vector<KeyPart>& parts);
int add_picture(FileControl& file, std::string_view text_without_zero);
int add_array(FileControl& file, const ArrayDescriptor& array);

// Merges equal pictures: every later picture whose text equals an earlier one
// (over the earlier one's length) is removed and the fields' picture_number
// references follow. Sets picture_count. 0, or -1 when the pool is full.
int merge_duplicate_pictures(FileControl& file);

// True when the layout in the header and lists is sound (see
// read_header_and_descriptors); `why` names the first fault.
bool layout_is_sound(const FileControl& file, std::string* why = nullptr);

}  // namespace tvor
