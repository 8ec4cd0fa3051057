// What is finished once the FILE has been read: the ArrayInfo of every
// dimensioned declaration becomes a DimDecl, and every pending KEY or INDEX
// has its components looked up and becomes a KeyDecl.
#include <cstring>

#include "compiler/file_compiler.h"
#include "platform/coding.h"
#include "runtime/text/text_ops.h"

namespace tvor {

void append_pos(std::vector<uint8_t>& record, uint32_t pos) {
  uint8_t bytes[3];
  put_u24(bytes, pos);
  record.insert(record.end(), bytes, bytes + 3);
}

void append_u16(std::vector<uint8_t>& record, uint16_t value) {
  uint8_t bytes[2];
  put_u16(bytes, value);
  record.insert(record.end(), bytes, bytes + 2);
}

ListNode FileCompiler::make_array_info(ListNode field_decl, uint16_t data_offset, ListNode symbol,
                                       const Context& ctx, const Attributes& a,
                                       uint16_t element_length) {
  ArrayInfo info;
  info.field_decl = field_decl;
  info.data_offset = data_offset;
  info.symbol = symbol;
  info.enclosing = ctx.enclosing;
  info.own_dims = static_cast<uint8_t>(a.dims);
  for (int i = 0; i < a.dims; ++i)
    info.counts[static_cast<size_t>(i)] = static_cast<uint16_t>(a.counts[static_cast<size_t>(i)]);
  // The last dimension's stride is the element length; each earlier one is
  // the next dimension's count times its stride.
  uint32_t stride = element_length;
  for (int i = a.dims - 1; i >= 0; --i) {
    info.strides[static_cast<size_t>(i)] = static_cast<uint16_t>(stride);
    stride *= a.counts[static_cast<size_t>(i)];
  }
  info.array_bytes = static_cast<uint16_t>(a.element_count() * element_length);
  uint8_t record[ARRAY_INFO_SIZE];
  encode_array_info(info, record);
  ListNode node = list_append(array_info_list_, record);
  if (node == NO_NODE) throw CompileFatal{MSG_OUT_OF_MEMORY};
  return node;
}

// A dimensioned group's ArrayInfo once its members are read: its SymbolData,
// and strides from its final length.
void FileCompiler::finish_group_array(ListNode info_node, uint16_t data_offset, int dims,
                                      uint32_t length, uint32_t total) {
  uint8_t* record = list_element(array_info_list_, info_node);
  ArrayInfo info = decode_array_info(record);
  info.data_offset = data_offset;
  uint32_t stride = length;
  for (int i = dims - 1; i >= 0; --i) {
    info.strides[static_cast<size_t>(i)] = static_cast<uint16_t>(stride);
    stride *= info.counts[static_cast<size_t>(i)];
  }
  info.array_bytes = static_cast<uint16_t>(std::min<uint32_t>(total, 0xFFFF));
  encode_array_info(info, record);
}

// The key finishing step, for each PendingKey in order.
void FileCompiler::finish_keys() {
  uint8_t file_data[FILE_DATA_SIZE];
  c_.symbol_data_.read(file_data_, file_data, sizeof file_data);
  const uint16_t record_data = get_u16(file_data + FILE_DATA_RECORD);
  uint32_t record_start = 0, record_size = 0;
  if (record_data != NO_DATA_OFFSET) {
    uint8_t structure[8];
    c_.symbol_data_.read(record_data, structure, sizeof structure);
    record_start = get_u24(structure + 1);
    record_size = get_u16(structure + 4);
  }
  for (ListNode pending = pending_key_list_.first; is_list_node(pending);) {
    const ListNode next = list_next(pending_key_list_, pending);
    const PendingKey key = decode_pending_key(list_element(pending_key_list_, pending));
    if (record_data == NO_DATA_OFFSET) {
      // Left in the list (released with it) and given no KeyDecl.
      c_.raise_at(MSG_UNDEFINED_KEY, key.label);
    } else {
      list_remove(pending_key_list_, pending);  // its components are finish_key's now
      finish_key(key, record_start, record_size);
    }
    pending = next;
  }
}

// Looks up the key's components in the RECORD, writes its SymbolData and
// appends its KeyDecl; a component that is not a plain field of the RECORD
// gets its message and no slot.
void FileCompiler::finish_key(const PendingKey& pending, uint32_t start, uint32_t size) {
  struct Components {
    VariableList list;
    ~Components() { list_release(list); }
  } components{pending.components};
  KeyDecl key;
  key.label = padded(pending.label.text, 16);
  key.key_flags = pending.flags;
  std::vector<uint16_t> slots;
  uint32_t key_length = 0;
  for (const Token& t : key_components(components.list)) {
    bool ambiguous = false;
    ListNode node = c_.symbols_.look_up(t.text, ambiguous);
    if (ambiguous) c_.raise_at(MSG_NEEDS_PREFIX, t);
    int message = 0;
    SymbolEntry entry;
    if (node == NO_NODE) {
      message = MSG_KEY_PART_NOT_IN_RECORD;
    } else {
      entry = c_.symbols_.read(node);
      if (entry.doubly_defined)
        message = MSG_DOUBLY_DEFINED;
      else if (entry.field_number == 0)
        message = MSG_KEY_PART_NOT_IN_RECORD;
      else if (entry.kind >= KIND_FIRST_DIMENSIONED && entry.kind <= KIND_LAST_DIMENSIONED)
        message = MSG_WRONG_TYPE;
      else if (size == 0 || entry.position < start || entry.position > start + size - 1)
        message = MSG_KEY_PART_NOT_IN_RECORD;
    }
    if (message) {
      c_.raise_at(message, t);
      slots.push_back(NO_DATA_OFFSET);
      key.key_parts.push_back(0);
      continue;
    }
    slots.push_back(entry.data_offset);
    key.key_parts.push_back(entry.field_number);
    key_length += entry.length;
  }
  key.key_length = static_cast<uint16_t>(std::min<uint32_t>(key_length, 0xFFFF));
  if (key_length <= MAX_KEY_LENGTH) {
    std::vector<uint8_t> data{TAG_KEY};
    append_pos(data, c_.alloc_offset_);
    data.push_back(1);
    append_u16(data, static_cast<uint16_t>(key_length));
    append_u16(data, file_data_);
    data.push_back(static_cast<uint8_t>(slots.size()));
    for (uint16_t s : slots) append_u16(data, s);
    c_.symbol_data_.write(pending.key_data, data.data(), static_cast<uint32_t>(data.size()));
  } else {
    c_.raise_at(MSG_KEY_TOO_LONG, pending.label);
  }
  append_decl(encode_key_decl(key));
}

// The dimension finishing step, for each ArrayInfo in order.
void FileCompiler::finish_dims() {
  uint16_t position = 0;
  for (ListNode node = array_info_list_.first; is_list_node(node);
       node = list_next(array_info_list_, node)) {
    ArrayInfo info = decode_array_info(list_element(array_info_list_, node));
    // Pairs from the innermost level outwards, each level's dimensions last first.
    std::vector<DimDecl::Pair> reversed;
    for (ListNode level = node; level != NO_NODE;) {
      ArrayInfo l = level == node ? info : decode_array_info(list_element(array_info_list_, level));
      for (int i = l.own_dims - 1; i >= 0; --i)
        reversed.push_back({l.counts[static_cast<size_t>(i)], l.strides[static_cast<size_t>(i)]});
      level = l.enclosing;
    }
    if (reversed.size() > static_cast<size_t>(MAX_TOTAL_DIMS))
      reversed.resize(MAX_TOTAL_DIMS);  // guarded when declared; never more than 4
    DimDecl dim;
    dim.own_dims = info.own_dims;
    dim.array_bytes = info.array_bytes;
    dim.pairs.assign(reversed.rbegin(), reversed.rend());
    info.descriptor_position = c_.alloc_offset_;
    if (info.data_offset != NO_DATA_OFFSET) {
      uint8_t pos[3];
      put_u24(pos, c_.alloc_offset_);
      c_.symbol_data_.write(static_cast<uint16_t>(info.data_offset + 4), pos, 3);
    }
    c_.alloc_offset_ += 4 * static_cast<uint32_t>(dim.pairs.size()) + 1;
    encode_array_info(info, list_element(array_info_list_, node));
    std::vector<uint8_t> record = encode_dim_decl(dim);
    if (list_append(c_.tables_.dim_list, record.data(), static_cast<uint32_t>(record.size())) ==
        NO_NODE)
      throw CompileFatal{MSG_OUT_OF_MEMORY};
    put_u16(list_element(c_.tables_.decl_list, info.field_decl) + FIELD_DECL_DIM_INDEX, ++position);
  }
  list_release(array_info_list_);
}

}  // namespace tvor
