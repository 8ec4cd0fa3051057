/*
 * Implements the record lists on top of the far-memory pool. Each node is one block from
 * far_allocate: its first two 32-bit words link to the neighbouring nodes, and the element bytes
 * follow. Private templates do the linking, unlinking, position walks and neighbour lookups once
 * for both FixedList and VariableList, which differ only in node overhead and in where the element
 * size is kept. The public functions allocate or free the node around these templates and copy
 * element bytes in or out through far_pointer, so a node address stays usable only until its block
 * is freed by a remove or release.
 */
#include "runtime/memory/record_list.h"

#include <algorithm>
#include <cstring>

namespace tvor {
namespace {

// Node links are kept in native byte order: nodes live only in memory.
uint32_t load32(FarAddress at) {
  // memcpy reads the four bytes without needing the pool address to be aligned for uint32_t.
  uint32_t v;
  std::memcpy(&v, far_pointer(at), 4);
  return v;
}
void store32(FarAddress at, uint32_t v) {
  std::memcpy(far_pointer(at), &v, 4);
}

// The next link sits at offset 0 and the previous link at offset 4, for both node kinds.
ListNode next_of(ListNode node) {
  return load32(node);
}
ListNode previous_of(ListNode node) {
  return load32(node + 4);
}
void set_next(ListNode node, ListNode v) {
  store32(node, v);
}
void set_previous(ListNode node, ListNode v) {
  store32(node + 4, v);
}

// Both list kinds share their linking; only the node size differs.
template <class List>
void link_before(List& list, ListNode before, ListNode node) {
  // prev is the node that will come just before the new one: the list's last node when appending,
  // else before's current previous. Example: for list A,B inserting before B gives prev = A, so
  // the result is A, node, B.
  ListNode prev = before == LIST_HEADER ? list.last : previous_of(before);
  set_next(node, before);
  set_previous(node, prev);
  // A LIST_HEADER prev means the node goes in front. For an empty list both this branch and the
  // one below run, so first, last and both links all end up pointing at the header.
  if (prev == LIST_HEADER) {
    list.first = node;
  } else {
    set_next(prev, node);
  }
  if (before == LIST_HEADER) {
    list.last = node;
  } else {
    set_previous(before, node);
  }
  ++list.count;
}

template <class List>
void unlink(List& list, ListNode node) {
  // The node's own links are left as they are; the caller frees the block. Unlinking the only node
  // puts first and last back to LIST_HEADER.
  ListNode prev = previous_of(node);
  ListNode next = next_of(node);
  if (prev == LIST_HEADER) {
    list.first = next;
  } else {
    set_next(prev, next);
  }
  if (next == LIST_HEADER) {
    list.last = prev;
  } else {
    set_previous(next, prev);
  }
  --list.count;
}

template <class List>
ListNode at_position(const List& list, uint32_t& position) {
  // An empty list gives NO_NODE and leaves position unchanged.
  if (list.count == 0) return NO_NODE;
  uint32_t c = list.count;
  // Position is in and out: 0 or anything past the end selects the last node, and position is
  // rewritten to the count.
  if (position == 0 || position >= c) {
    position = c;
    return list.last;
  }
  // The walk starts from the nearer end. Example: with count 10, position 7 is above 5, so it
  // steps back three times from the last node. Position 3 steps forward twice from the first.
  if (position > c / 2) {
    ListNode node = list.last;
    uint32_t at = c;
    // The header check ends the walk at an end of the chain, and position reports where it
    // stopped.
    while (at > position && previous_of(node) != LIST_HEADER) {
      node = previous_of(node);
      --at;
    }
    position = at;
    return node;
  }
  ListNode node = list.first;
  uint32_t at = 1;
  while (at < position && next_of(node) != LIST_HEADER) {
    node = next_of(node);
    ++at;
  }
  position = at;
  return node;
}

template <class List>
ListNode following(const List&, ListNode node) {
  // The header end marker is turned into NO_NODE so that walks tested with is_list_node stop
  // there.
  if (node == LIST_HEADER || node == NO_NODE) return NO_NODE;
  ListNode next = next_of(node);
  return next == LIST_HEADER ? NO_NODE : next;
}

template <class List>
ListNode preceding(const List&, ListNode node) {
  if (node == LIST_HEADER || node == NO_NODE) return NO_NODE;
  ListNode prev = previous_of(node);
  return prev == LIST_HEADER ? NO_NODE : prev;
}

template <class List>
int32_t position_in(const List& list, ListNode node) {
  // This is a linear scan from the first node, 1-based. It gives -1 for the header, for NO_NODE
  // and for a node not found in this list.
  if (node == LIST_HEADER || node == NO_NODE) return -1;
  int32_t at = 1;
  for (ListNode n = list.first; n != LIST_HEADER; n = next_of(n), ++at) {
    if (n == node) return at;
  }
  return -1;
}

}  // namespace

// ---- fixed-size lists ----

void list_init(FixedList& list, uint32_t element_size) {
  list = FixedList{};
  list.element_size = element_size;
}

ListNode list_insert_before(FixedList& list, ListNode before, const void* element) {
  // The block size is element_size + 8. On failure the list is unchanged and NO_NODE is returned.
  FarAddress node = far_allocate(list.element_size + FIXED_NODE_OVERHEAD);
  if (node == NO_ADDRESS) return NO_NODE;
  // With element_size 0 nothing is copied, so element is not read.
  if (list.element_size != 0) {
    std::memcpy(far_pointer(node + FIXED_NODE_OVERHEAD), element, list.element_size);
  }
  link_before(list, before, node);
  return node;
}

void list_remove(FixedList& list, ListNode node) {
  if (node == LIST_HEADER || node == NO_NODE) return;
  unlink(list, node);
  // The size given back is the same one asked at allocation, as far_free requires.
  far_free(node, list.element_size + FIXED_NODE_OVERHEAD);
}

int32_t list_read(const FixedList& list, ListNode node, void* buffer, uint32_t size) {
  if (node == LIST_HEADER || node == NO_NODE) return -1;
  // Example: with element_size 20 and a buffer size of 8, eight bytes are copied and 8 is
  // returned.
  uint32_t n = std::min(list.element_size, size);
  std::memcpy(buffer, far_pointer(node + FIXED_NODE_OVERHEAD), n);
  return static_cast<int32_t>(n);
}

int32_t list_take_last(FixedList& list, void* buffer, uint32_t size) {
  if (list.count == 0) return -1;
  ListNode node = list.last;
  // The element is read before the removal, because the removal frees the block.
  int32_t n = list_read(list, node, buffer, size);
  list_remove(list, node);
  return n;
}

int32_t list_overwrite(FixedList& list, ListNode node, const void* element) {
  if (node == LIST_HEADER || node == NO_NODE) return -1;
  std::memcpy(far_pointer(node + FIXED_NODE_OVERHEAD), element, list.element_size);
  return 0;
}

void list_release(FixedList& list) {
  // Freed from the last node back, so the pool coalesces each node with the one
  // freed before it when the list was appended in one go.
  ListNode node = list.last;
  while (node != LIST_HEADER) {
    // The previous link is read before far_free, while the block still belongs to the list.
    ListNode prev = previous_of(node);
    far_free(node, list.element_size + FIXED_NODE_OVERHEAD);
    node = prev;
  }
  // This resets first, last and count while keeping element_size.
  list_init(list, list.element_size);
}

ListNode list_at(const FixedList& list, uint32_t& position) {
  return at_position(list, position);
}

ListNode list_next(const FixedList& list, ListNode node) {
  return following(list, node);
}

ListNode list_previous(const FixedList& list, ListNode node) {
  return preceding(list, node);
}

int32_t list_position_of(const FixedList& list, ListNode node) {
  return position_in(list, node);
}

uint8_t* list_element(const FixedList&, ListNode node) {
  return far_pointer(node + FIXED_NODE_OVERHEAD);
}

// ---- variable-size lists ----

void list_init(VariableList& list) {
  list = VariableList{};
}

ListNode list_insert_before(VariableList& list, ListNode before, const void* element,
                            uint32_t size) {
  // This stops size + 12 from wrapping past 32 bits. Example: 0xFFFFFFF5 + 12 would wrap to 1.
  if (size > 0xFFFFFFFFu - VARIABLE_NODE_OVERHEAD) return NO_NODE;
  FarAddress node = far_allocate(size + VARIABLE_NODE_OVERHEAD);
  if (node == NO_ADDRESS) return NO_NODE;
  // The size word at +8 is what lets remove and release find the block size again.
  store32(node + 8, size);
  if (size != 0) std::memcpy(far_pointer(node + VARIABLE_NODE_OVERHEAD), element, size);
  link_before(list, before, node);
  return node;
}

void list_remove(VariableList& list, ListNode node) {
  if (node == LIST_HEADER || node == NO_NODE) return;
  // The size is read before the node is unlinked and freed.
  uint32_t size = load32(node + 8);
  unlink(list, node);
  far_free(node, size + VARIABLE_NODE_OVERHEAD);
}

void list_release(VariableList& list) {
  ListNode node = list.last;
  while (node != LIST_HEADER) {
    ListNode prev = previous_of(node);
    // The size is read from the node before its block is handed back.
    far_free(node, load32(node + 8) + VARIABLE_NODE_OVERHEAD);
    node = prev;
  }
  list_init(list);
}

ListNode list_at(const VariableList& list, uint32_t& position) {
  return at_position(list, position);
}

ListNode list_next(const VariableList& list, ListNode node) {
  return following(list, node);
}

ListNode list_previous(const VariableList& list, ListNode node) {
  return preceding(list, node);
}

int32_t list_position_of(const VariableList& list, ListNode node) {
  return position_in(list, node);
}

uint8_t* list_element(const VariableList&, ListNode node) {
  return far_pointer(node + VARIABLE_NODE_OVERHEAD);
}

uint32_t list_element_size(const VariableList&, ListNode node) {
  return load32(node + 8);
}

}  // namespace tvor
