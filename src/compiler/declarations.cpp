// The working records of one FILE compile, byte for byte (declarations.h).
#include "compiler/declarations.h"

#include <algorithm>
#include <cstring>

#include "platform/coding.h"

namespace tvor {
namespace {

constexpr uint32_t PENDING_FLAGS = 0;
constexpr uint32_t PENDING_FILE_DATA = 1;
constexpr uint32_t PENDING_KEY_DATA = 3;
constexpr uint32_t PENDING_LABEL = 5;
// The components list header follows the label's token slot. The assert ties its three u32 values
// (12 bytes) to PENDING_KEY_SIZE, so changing TOKEN_SLOT_SIZE without the record size fails to
// compile.
constexpr uint32_t PENDING_COMPONENTS = PENDING_LABEL + TOKEN_SLOT_SIZE;
static_assert(PENDING_COMPONENTS + 12 == PENDING_KEY_SIZE);

// A component element holds the token slot up to its text's terminator.
constexpr uint32_t SLOT_TEXT = 8;

}  // namespace

// Writes ARRAY_INFO_SIZE bytes: a 21-byte header, counts at 21–28 and strides at 29–36. All four
// slots are written even when own_dims is smaller.
void encode_array_info(const ArrayInfo& a, uint8_t* r) {
  put_u32(r, a.field_decl);
  put_u16(r + 4, a.data_offset);
  put_u32(r + 6, a.symbol);
  put_u32(r + 10, a.enclosing);
  put_u32(r + 14, a.descriptor_position);
  put_u16(r + 18, a.array_bytes);
  r[20] = a.own_dims;
  for (size_t i = 0; i < 4; ++i) {
    put_u16(r + 21 + 2 * i, a.counts[i]);
    put_u16(r + 29 + 2 * i, a.strides[i]);
  }
}

ArrayInfo decode_array_info(const uint8_t* r) {
  ArrayInfo a;
  a.field_decl = get_u32(r);
  a.data_offset = get_u16(r + 4);
  a.symbol = get_u32(r + 6);
  a.enclosing = get_u32(r + 10);
  a.descriptor_position = get_u32(r + 14);
  a.array_bytes = get_u16(r + 18);
  a.own_dims = r[20];
  for (size_t i = 0; i < 4; ++i) {
    a.counts[i] = get_u16(r + 21 + 2 * i);
    a.strides[i] = get_u16(r + 29 + 2 * i);
  }
  return a;
}

void encode_pending_key(const PendingKey& k, uint8_t* r) {
  // Zeroing first leaves no stale bytes in the unused part of the label's token slot.
  std::memset(r, 0, PENDING_KEY_SIZE);
  r[PENDING_FLAGS] = k.flags;
  put_u16(r + PENDING_FILE_DATA, k.file_data);
  put_u16(r + PENDING_KEY_DATA, k.key_data);
  encode_token(k.label, r + PENDING_LABEL);
  // Only the list header goes into the record, so decoding it gives back the same component
  // elements rather than copies of them.
  put_u32(r + PENDING_COMPONENTS, k.components.first);
  put_u32(r + PENDING_COMPONENTS + 4, k.components.last);
  put_u32(r + PENDING_COMPONENTS + 8, k.components.count);
}

PendingKey decode_pending_key(const uint8_t* r) {
  PendingKey k;
  k.flags = r[PENDING_FLAGS];
  k.file_data = get_u16(r + PENDING_FILE_DATA);
  k.key_data = get_u16(r + PENDING_KEY_DATA);
  decode_token(r + PENDING_LABEL, k.label);
  k.components.first = get_u32(r + PENDING_COMPONENTS);
  k.components.last = get_u32(r + PENDING_COMPONENTS + 4);
  k.components.count = get_u32(r + PENDING_COMPONENTS + 8);
  return k;
}

ListNode append_key_component(VariableList& components, const Token& part) {
  uint8_t slot[TOKEN_SLOT_SIZE];
  encode_token(part, slot);
  const char* text = reinterpret_cast<const char*>(slot + SLOT_TEXT);
  // Only the 8-byte slot header and the text up to its NUL are stored, not the whole slot. For
  // example, "CUSNUM" takes 8 + 6 + 1 = 15 bytes.
  const uint32_t size = SLOT_TEXT + static_cast<uint32_t>(strnlen(text, TOKEN_TEXT_MAX)) + 1;
  return list_append(components, slot, size);
}

std::vector<Token> key_components(const VariableList& components) {
  std::vector<Token> parts;
  for (ListNode node = components.first; is_list_node(node); node = list_next(components, node)) {
    // The slot is zeroed and then the shorter element is copied in, so the bytes after the stored
    // text are zero when decode_token reads a full slot.
    uint8_t slot[TOKEN_SLOT_SIZE] = {};
    std::memcpy(slot, list_element(components, node),
                std::min<uint32_t>(list_element_size(components, node), TOKEN_SLOT_SIZE));
    Token t;
    decode_token(slot, t);
    parts.push_back(t);
  }
  return parts;
}

}  // namespace tvor
