// Record lists: ordered, circular, doubly linked lists whose nodes live in the
// far-memory pool. Every table of the program is one.
//
// Fixed-size list node (element_size + 8 bytes of pool):
//   +0  next      FarAddress
//   +4  previous  FarAddress
//   +8  element   element_size bytes
// Variable-size list node (size + 12 bytes of pool):
//   +0  next      FarAddress
//   +4  previous  FarAddress
//   +8  size      uint32
//   +12 element   size bytes
//
// The header itself is the end marker: the last node's next and the first
// node's previous are LIST_HEADER, and so are first and last of an empty list.
// Inserting before LIST_HEADER appends. Positions are 1-based; position 0 means
// the last node. Operations that fail return -1 (NO_NODE as a node); so do
// list_next past the last node and list_previous before the first, so a walk
// runs `for (n = list.first; is_list_node(n); n = list_next(list, n))`.
#pragma once

#include <cstdint>

#include "runtime/memory/far_pool.h"

namespace tvor {

using ListNode = FarAddress;
constexpr ListNode NO_NODE = NO_ADDRESS;       // the -1 of the list operations
constexpr ListNode LIST_HEADER = 0xFFFFFFFEu;  // the header, as a node

// True for a node of a list; false for the header and for the NO_NODE that
// list_next and list_previous give past either end.
inline bool is_list_node(ListNode node) {
  return node != LIST_HEADER && node != NO_NODE;
}

constexpr uint32_t FIXED_NODE_OVERHEAD = 8;
constexpr uint32_t VARIABLE_NODE_OVERHEAD = 12;

struct FixedList {
  ListNode first = LIST_HEADER;
  ListNode last = LIST_HEADER;
  uint32_t count = 0;
  uint32_t element_size = 0;
};

struct VariableList {
  ListNode first = LIST_HEADER;
  ListNode last = LIST_HEADER;
  uint32_t count = 0;
};

// ---- fixed-size lists ----
void list_init(FixedList& list, uint32_t element_size);
// Links a copy of `element` (element_size bytes) before `before`; returns the node or NO_NODE.
ListNode list_insert_before(FixedList& list, ListNode before, const void* element);
inline ListNode list_append(FixedList& list, const void* element) {
  return list_insert_before(list, LIST_HEADER, element);
}
void list_remove(FixedList& list, ListNode node);
// Copies at most min(element_size, size) bytes; returns the count, or -1 for the header.
int32_t list_read(const FixedList& list, ListNode node, void* buffer, uint32_t size);
// Pops the last element into buffer; returns the bytes copied, or -1 when empty.
int32_t list_take_last(FixedList& list, void* buffer, uint32_t size);
int32_t list_overwrite(FixedList& list, ListNode node, const void* element);
void list_release(FixedList& list);
ListNode list_at(const FixedList& list, uint32_t& position);
ListNode list_next(const FixedList& list, ListNode node);
// The preceding node, or NO_NODE when the node is the first.
ListNode list_previous(const FixedList& list, ListNode node);
int32_t list_position_of(const FixedList& list, ListNode node);
// The element bytes of a node (node + 8).
uint8_t* list_element(const FixedList& list, ListNode node);

// ---- variable-size lists ----
void list_init(VariableList& list);
ListNode list_insert_before(VariableList& list, ListNode before, const void* element,
                            uint32_t size);
inline ListNode list_append(VariableList& list, const void* element, uint32_t size) {
  return list_insert_before(list, LIST_HEADER, element, size);
}
void list_remove(VariableList& list, ListNode node);
void list_release(VariableList& list);
ListNode list_at(const VariableList& list, uint32_t& position);
ListNode list_next(const VariableList& list, ListNode node);
ListNode list_previous(const VariableList& list, ListNode node);
int32_t list_position_of(const VariableList& list, ListNode node);
// The element bytes of a node (node + 12) and its size.
uint8_t* list_element(const VariableList& list, ListNode node);
uint32_t list_element_size(const VariableList& list, ListNode node);

}  // namespace tvor
