// Reading and writing memo texts in a memo file (layout in memo_format.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "datafile/format/file_control.h"

namespace tvor {

// Reads the memo whose first block is `link` into `out` (`size` bytes): blank
// filled first, zero bytes at the end of each block read as blanks, data
// unscrambled with `key` when `encrypted`. Stops once `size` bytes are filled
// or the chain ends. 0; -1 when a block cannot be read in full (a link past the
// end of the file, a broken chain).
int read_memo_text(FileHandle memo, uint32_t link, bool encrypted, uint16_t key, uint8_t* out,
                   uint32_t size);

// True when a memo text of `in_size` bytes holds more than blanks and zero
// bytes past `out_size`: storing it at the new memo size cuts it.
bool memo_text_cut(const uint8_t* text, uint32_t in_size, uint32_t out_size);

// Reads the memo of `record` (a data record with its prefix) into the
// FileControl's memo buffer; a deleted record or link 0 gives blanks. 0 or -1.
int read_memo(FileHandle memo, FileControl& file, const uint8_t* record);

// Stores `text` (`size` bytes, blank-padded) as a new chain, from the free
// chain first and then appended, and returns its first block in `link`.
// `memo_header` is the 6-byte header image, rewritten on disk when the free
// chain was used. All blanks: nothing written, `link` unchanged, 0. 0 or -1.
int write_memo_text(FileHandle memo, uint8_t* memo_header, bool encrypted, uint16_t key,
                    const uint8_t* text, uint32_t size, uint32_t& link);

// Stores the FileControl's memo buffer as the memo of `record`, setting the
// record's link. 0 or -1.
int write_memo(FileHandle memo, FileControl& file, uint8_t* record);

// Creates `name` as an empty memo file (its 6-byte header). 0 or -1.
int create_memo_file(std::string_view name);

// Allocates the FileControl's memo buffer of memo_size bytes (blank). 0, or -1
// when the pool is full.
int allocate_memo_buffer(FileControl& file);

// The memo buffer's bytes (nullptr when none is allocated).
uint8_t* memo_buffer(const FileControl& file);

}  // namespace tvor
