// Records the data-declaration compiler keeps while one FILE is compiled.
//
// ArrayInfo (37 bytes, fixed-size list, one per dimensioned declaration that
// has a FieldDecl, in FieldDecl order):
//   +0  FieldDecl node      u32  its record in decl_list
//   +4  data offset         u16  its SymbolData; 0xFFFF unlabelled
//   +6  symbol node         u32  its SymbolEntry; NO_NODE unlabelled
//   +10 enclosing           u32  ArrayInfo node of the enclosing dimensioned group; NO_NODE none
//   +14 descriptor position u32  set by the dimension finishing step
//   +18 array_bytes         u16
//   +20 own dims            u8
//   +21 counts              4 x u16
//   +29 strides             4 x u16
//
// PendingKey (281 bytes, fixed-size list):
//   +0  flags               u8   0 KEY / 1 INDEX, KEY_DUP, KEY_NOCASE, KEY_NOT_OPT
//   +1  FILE data offset    u16
//   +3  key data offset     u16
//   +5  label token         264  (token slot layout, compiler/token.h)
//   +269 components         12   VariableList header (in memory only): one element
//                                per component, its token slot's 8-byte header and
//                                NUL-terminated text
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "compiler/token.h"
#include "runtime/memory/record_list.h"

namespace tvor {

constexpr uint32_t ARRAY_INFO_SIZE = 37;
constexpr uint32_t PENDING_KEY_SIZE = 281;

struct ArrayInfo {
  ListNode field_decl = NO_NODE;
  uint16_t data_offset = 0xFFFF;
  ListNode symbol = NO_NODE;
  ListNode enclosing = NO_NODE;
  uint32_t descriptor_position = 0;
  uint16_t array_bytes = 0;
  uint8_t own_dims = 0;
  std::array<uint16_t, 4> counts{};
  std::array<uint16_t, 4> strides{};
};

void encode_array_info(const ArrayInfo& info, uint8_t* record);
ArrayInfo decode_array_info(const uint8_t* record);

struct PendingKey {
  uint8_t flags = 0;
  uint16_t file_data = 0;
  uint16_t key_data = 0;
  Token label;
  VariableList components;  // owned by the record once it is in the list
};

void encode_pending_key(const PendingKey& key, uint8_t* record);
PendingKey decode_pending_key(const uint8_t* record);

// Appends a component token to a PendingKey's list: its slot header and text.
// NO_NODE when the pool has no room.
ListNode append_key_component(VariableList& components, const Token& part);
// The component tokens in order.
std::vector<Token> key_components(const VariableList& components);

}  // namespace tvor
