#include "datafile/format/data_file_open.h"

#include "datafile/family/family_extensions.h"
#include "datafile/family/family_replacement.h"
#include "datafile/format/memo_file.h"
#include "platform/coding.h"
#include "runtime/dos/owned_file.h"
#include "runtime/text/text_ops.h"

namespace tvor {

namespace {

// The DOS stamp of a file (date in the high half, so stamps compare in time
// order), or -1 when it cannot be found.
int64_t file_stamp(const std::string& name) {
  FindRecord found;
  if (find_first(name, found) != 0) return -1;
  return (static_cast<int64_t>(found.date) << 16) | found.time;
}

bool looks_like_memo_file(const std::string& name) {
  OwnedFile file(open_file(name, OPEN_READ));
  if (!file.is_open()) return false;
  uint8_t header[MEMO_HEADER_SIZE];
  return read_at(file.get(), header, MEMO_HEADER_SIZE, 0) ==
             static_cast<int32_t>(MEMO_HEADER_SIZE) &&
         get_u16(header) == MEMO_SIGNATURE;
}

}  // namespace

int finish_memo_replacement(std::string_view name) {
  // The new data file is put in place before its memo file. A .M00 without a
  // .T00 beside it means the data file went in and the memo file did not: the
  // data file's links point into the .M00, so it goes in now.
  const std::string work_memo = family_name(name, ".M00");
  if (file_exists(work_memo) != 1 || file_exists(family_name(name, ".T00")) != -1) return 0;
  // The new data file is written last, so its memo file is never younger than
  // it. A younger .M00 was left by a run that never put its data file in
  // place (its .T00 removed by hand): it must not replace the memo file the
  // data file really uses.
  const int64_t memo_stamp = file_stamp(work_memo);
  const int64_t data_stamp = file_stamp(std::string(name));
  if (memo_stamp < 0 || data_stamp < 0 || memo_stamp > data_stamp) return 0;
  if (!looks_like_memo_file(work_memo)) return 0;
  return rename_replace(work_memo, family_name(name, ".MEM"));
}

int open_data_file(FileControl& file, int mode) {
  file.file_status = 0;
  file.memo_handle.reset();
  auto finish = [&](int status) {
    if (status != STATUS_GOOD) {
      close_data_file(file);
      file.file_status = status;
    }
    file.file_status = status;
    return status;
  };
  std::string name = file.name;
  rtrim(name);
  if (valid_path(name) != 1) return finish(STATUS_BAD_PATH);
  if (file_exists(family_name(name, ".LOG")) == 1) return finish(STATUS_LOG_FOUND);
  // A family left halfway through its replacement is completed before any
  // of it is read: the data file may still be the old one.
  if (mode != OPEN_READ && finish_family_replacement(name) < 0) return finish(STATUS_CANNOT_OPEN);
  file.handle.reset(open_file(name, mode));
  if (!file.handle.is_open()) return finish(STATUS_CANNOT_OPEN);
  int status = read_header_and_descriptors(file);
  if (status != STATUS_GOOD) return finish(status);
  if (file.header.file_flags & FILE_MEMO) {
    if (mode != OPEN_READ && finish_memo_replacement(name) != 0) return finish(STATUS_NO_MEMO_FILE);
    file.memo_handle.reset(open_file(family_name(name, ".MEM"), mode));
    if (!file.memo_handle.is_open()) return finish(STATUS_NO_MEMO_FILE);
    if (read_at(file.memo_handle.get(), file.memo_header, MEMO_HEADER_SIZE, 0) !=
            static_cast<int32_t>(MEMO_HEADER_SIZE) ||
        get_u16(file.memo_header) != MEMO_SIGNATURE)
      return finish(STATUS_INVALID_MEMO);
    if (allocate_memo_buffer(file) != 0) return finish(STATUS_NO_MEMORY);
  }
  file.record_position = 0;
  if (file.io_buffer == NO_ADDRESS) file.io_buffer = far_allocate(IO_BUFFER_SIZE);
  if (file.io_buffer == NO_ADDRESS) return finish(STATUS_NO_MEMORY);
  return finish(STATUS_GOOD);
}

int64_t stored_live_records(std::string_view name) {
  std::string text(name);
  rtrim(text);
  OwnedFile file(open_file(text, OPEN_READ));
  if (!file.is_open()) return -1;
  uint8_t header[HEADER_SIZE];
  if (read_at(file.get(), header, HEADER_SIZE, 0) != static_cast<int32_t>(HEADER_SIZE)) return -1;
  if (get_u16(header) != DATA_FILE_SIGNATURE || (get_u16(header + 2) & FILE_OWNER) != 0) return -1;
  const uint32_t records = get_u32(header + 5);  // deleted ones included
  const uint32_t deleted = get_u32(header + 9);
  return deleted <= records ? records - deleted : -1;
}

int unlock_data_file(FileControl& file) {
  std::string name = file.name;
  rtrim(name);
  if (valid_path(name) != 1) return STATUS_BAD_PATH;
  FileControl target;
  target.handle.reset(open_file(name, OPEN_READ_WRITE));
  if (!target.handle.is_open()) return STATUS_CANNOT_OPEN;
  file.header.file_flags &= static_cast<uint16_t>(~FILE_LOCKED);
  target.header = file.header;
  target.owner_key = file.owner_key;
  int result = rewrite_header(target);
  if (flush_file(target.handle.get()) != 0) result = -1;
  if (target.handle.close() != 0) result = -1;
  return result == 0 ? 0 : STATUS_CANNOT_OPEN;
}

}  // namespace tvor
