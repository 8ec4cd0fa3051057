/*
 * Moves memo texts between a FileControl's memo buffer and chains of 256-byte blocks in the memo
 * file. read_memo and write_memo take the chain's first block from the record prefix and hand off
 * to read_memo_text or write_memo_text, which follow or build the chain one block at a time. When
 * the file is encrypted, the 252 data bytes of each block are scrambled with the owner key. New
 * chains take blocks from the free chain named in the 6-byte memo header, then append at the
 * file's end. allocate_memo_buffer has to run first, since the memo buffer is nullptr until then
 * and both calls return -1.
 */
#include "datafile/format/memo_file.h"

#include <algorithm>
#include <cstring>

#include "datafile/format/owner_key.h"
#include "platform/coding.h"
#include "runtime/dos/owned_file.h"

namespace tvor {

int read_memo_text(FileHandle memo, uint32_t link, bool encrypted, uint16_t key, uint8_t* out,
                   uint32_t size) {
  // Blank-filling first means a chain shorter than size leaves the rest blank, and a read that
  // fails partway keeps the blocks already copied.
  std::memset(out, ' ', size);
  uint32_t filled = 0;
  uint32_t block_number = link;
  uint8_t block[MEMO_BLOCK_SIZE];
  // Every pass copies 252 bytes or stops, so a looping chain ends with the buffer.
  while (block_number != 0 && filled < size) {
    if (read_at(memo, block, MEMO_BLOCK_SIZE, static_cast<int64_t>(memo_block_offset(block_number))) !=
        static_cast<int32_t>(MEMO_BLOCK_SIZE))
      return -1;
    uint8_t* data = block + MEMO_NEXT_SIZE;
    if (encrypted) scramble(key, data, MEMO_DATA_SIZE);
    // Only the zero run at the end of a block becomes blanks, so the zero padding of a last block
    // reads as blank text; a zero byte before a non-zero one stays.
    for (uint32_t i = MEMO_DATA_SIZE; i > 0 && data[i - 1] == 0; --i) data[i - 1] = ' ';
    // Example: size 600 takes 252 bytes from each of the first two blocks, then 96 from the third.
    uint32_t take = std::min(size - filled, MEMO_DATA_SIZE);
    std::memcpy(out + filled, data, take);
    filled += take;
    // The next link comes from the block's first 4 bytes, which scrambling never touches.
    block_number = get_u32(block);
  }
  return 0;
}

uint8_t* memo_buffer(const FileControl& file) {
  return file.memo_buffer == NO_ADDRESS ? nullptr : far_pointer(file.memo_buffer);
}

int allocate_memo_buffer(FileControl& file) {
  // Any earlier buffer is freed with its old size before memo_buffer_size takes the header's
  // memo_size.
  if (file.memo_buffer != NO_ADDRESS) far_free(file.memo_buffer, file.memo_buffer_size);
  file.memo_buffer = NO_ADDRESS;
  file.memo_buffer_size = file.header.memo_size;
  // At least one byte is requested even when memo_size is 0; memo_buffer_size stays 0 then, so
  // nothing is blanked.
  file.memo_buffer = far_allocate(std::max<uint32_t>(file.memo_buffer_size, 1));
  if (file.memo_buffer == NO_ADDRESS) {
    file.memo_buffer_size = 0;
    return -1;
  }
  std::memset(far_pointer(file.memo_buffer), ' ', file.memo_buffer_size);
  return 0;
}

int read_memo(FileHandle memo, FileControl& file, const uint8_t* record) {
  uint8_t* out = memo_buffer(file);
  if (out == nullptr) return -1;
  RecordPrefix prefix = decode_record_prefix(record);
  // A deleted record or link 0 gives a blank buffer without touching the memo file.
  if ((prefix.status & RECORD_DELETED_BIT) || prefix.link == 0) {
    std::memset(out, ' ', file.memo_buffer_size);
    return 0;
  }
  return read_memo_text(memo, prefix.link, (file.header.file_flags & FILE_ENCRYPT) != 0,
                        file.owner_key, out, file.memo_buffer_size);
}

bool memo_text_cut(const uint8_t* text, uint32_t in_size, uint32_t out_size) {
  // Only bytes from out_size up to in_size are checked, so out_size at or above in_size gives
  // false at once.
  for (uint32_t k = out_size; k < in_size; ++k)
    if (text[k] != ' ' && text[k] != 0) return true;
  return false;
}

int write_memo_text(FileHandle memo, uint8_t* memo_header, bool encrypted, uint16_t key,
                    const uint8_t* text, uint32_t size, uint32_t& link) {
  uint32_t length = size;
  while (length > 0 && text[length - 1] == ' ') --length;
  if (length == 0) return 0;
  MemoHeader header = decode_memo_header(memo_header);
  bool free_chain_used = false;
  int64_t file_length = -1;  // end of the file, once an append needs it
  bool end_padded = false;
  uint32_t done = 0;
  bool first = true;
  uint8_t block[MEMO_BLOCK_SIZE];
  // learn_end asks the host for the size once and afterwards keeps file_length as the running end;
  // it fails for a file shorter than the 6-byte header.
  auto learn_end = [&]() {
    if (file_length < 0) file_length = file_size(memo);
    return file_length >= static_cast<int64_t>(MEMO_HEADER_SIZE);
  };
  while (true) {
    uint32_t number = 0;
    if (header.free_head != 0) {
      number = header.free_head;
      if (read_at(memo, block, MEMO_BLOCK_SIZE, static_cast<int64_t>(memo_block_offset(number))) !=
          static_cast<int32_t>(MEMO_BLOCK_SIZE))
        return -1;
      // Taking a free block pops it: free_head moves to that block's next link, and the block
      // keeps the link, so the chain runs on into the next free block taken.
      header.free_head = get_u32(block);
      free_chain_used = true;
      if (header.free_head == 0) {
        // The chain goes on with the block appended after the current end.
        if (!learn_end()) return -1;
        // The count rounds up, so a torn tail counts as a whole block: a file of 6 + 10 * 256
        // bytes holds blocks 1..10 and the chain continues with block 11.
        uint64_t blocks = (static_cast<uint64_t>(file_length) - MEMO_HEADER_SIZE + MEMO_BLOCK_SIZE - 1) /
                          MEMO_BLOCK_SIZE;
        put_u32(block, static_cast<uint32_t>(blocks + 1));
      }
    } else {
      if (!learn_end()) return -1;
      if (!end_padded) {
        // torn is how far the end runs past a block boundary; 100 extra bytes take 156 zero bytes
        // of padding. end_padded makes this happen once per call.
        int64_t torn = (file_length - MEMO_HEADER_SIZE) % MEMO_BLOCK_SIZE;
        if (torn != 0) {
          // A torn last block is padded so that the new one starts on its boundary.
          uint8_t zeros[MEMO_BLOCK_SIZE] = {};
          uint32_t pad = static_cast<uint32_t>(MEMO_BLOCK_SIZE - torn);
          if (write_at(memo, zeros, pad, file_length) != 0) return -1;
          file_length += pad;
        }
        end_padded = true;
      }
      // An appended block is one past the whole blocks, and its next link points at the block the
      // following append will take.
      number = static_cast<uint32_t>((file_length - MEMO_HEADER_SIZE) / MEMO_BLOCK_SIZE + 1);
      put_u32(block, number + 1);
      file_length += MEMO_BLOCK_SIZE;
    }
    // The first block of the new chain becomes the record's link.
    if (first) {
      link = number;
      first = false;
    }
    uint8_t* data = block + MEMO_NEXT_SIZE;
    // Zeroing the data leaves the unused tail of the last block zero, as the format requires.
    std::memset(data, 0, MEMO_DATA_SIZE);
    const uint32_t left = length - done;
    const bool last = left <= MEMO_DATA_SIZE;
    const uint32_t take = last ? left : MEMO_DATA_SIZE;
    // The last block ends the chain with 0, replacing the link that came from the free chain or
    // from the append.
    if (last) put_u32(block, 0);
    std::memcpy(data, text + done, take);
    done += take;
    // All 252 data bytes are scrambled, the zero tail included; the link in the first 4 bytes
    // stays plain.
    if (encrypted) scramble(key, data, MEMO_DATA_SIZE);
    if (write_at(memo, block, MEMO_BLOCK_SIZE, static_cast<int64_t>(memo_block_offset(number))) != 0)
      return -1;
    if (last) break;
  }
  // The header is rewritten only after free blocks were taken; appending alone leaves free_head as
  // it was. memo_header is updated in place, so the caller's image matches the disk.
  if (free_chain_used) {
    encode_memo_header(header, memo_header);
    if (write_at(memo, memo_header, MEMO_HEADER_SIZE, 0) != 0) return -1;
  }
  return 0;
}

int write_memo(FileHandle memo, FileControl& file, uint8_t* record) {
  const uint8_t* text = memo_buffer(file);
  if (text == nullptr) return -1;
  RecordPrefix prefix = decode_record_prefix(record);
  // prefix.link is passed by reference, so the new first block lands in the prefix, which is
  // encoded back into the record whatever the result.
  int result = write_memo_text(memo, file.memo_header, (file.header.file_flags & FILE_ENCRYPT) != 0,
                               file.owner_key, text, file.memo_buffer_size, prefix.link);
  encode_record_prefix(prefix, record);
  return result;
}

int create_memo_file(std::string_view name) {
  OwnedFile file(create_file(name, 0));
  if (!file.is_open()) return -1;
  uint8_t bytes[MEMO_HEADER_SIZE];
  encode_memo_header(MemoHeader{}, bytes);
  int result = write_file(file.get(), bytes, MEMO_HEADER_SIZE);
  // The flush is attempted only after a successful write.
  if (result == 0 && flush_file(file.get()) != 0) result = -1;
  // close() is called here so that a failing close also turns the result into -1.
  if (file.close() != 0) result = -1;
  return result == 0 ? 0 : -1;
}

}  // namespace tvor
