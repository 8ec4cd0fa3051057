/*
 * Converts the 6-byte memo header between its struct and bytes: the 16-bit signature at offset 0,
 * then the free-chain head at offset 2.
 */
#include "datafile/format/memo_format.h"

#include "platform/coding.h"

namespace tvor {

void encode_memo_header(const MemoHeader& header, uint8_t* out) {
  put_u16(out, header.signature);
  put_u32(out + 2, header.free_head);
}

MemoHeader decode_memo_header(const uint8_t* in) { return {get_u16(in), get_u32(in + 2)}; }

}  // namespace tvor
