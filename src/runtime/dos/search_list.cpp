// Binary search over a sorted record list.
#include "runtime/dos/file_services.h"

namespace tvor {
namespace {

int compare_keys(const uint8_t* a, const uint8_t* b, uint32_t length, const uint8_t* collation) {
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t x = collation ? collation[a[i]] : a[i];
    uint8_t y = collation ? collation[b[i]] : b[i];
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace

// The lower bound is narrowed by walking forward from the low end, so the
// walk costs about count steps in all while comparisons stay logarithmic.
ListNode search_list(const FixedList& list, const void* key, uint32_t offset, uint32_t length,
                     bool& found, const uint8_t* collation) {
  found = false;
  if (list.count == 0 || offset + length > list.element_size) return NO_NODE;
  const auto* k = static_cast<const uint8_t*>(key);
  uint32_t lo = 0, hi = list.count;
  ListNode lo_node = list.first;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    ListNode node = lo_node;
    for (uint32_t i = lo; i < mid; ++i) node = list_next(list, node);
    if (compare_keys(list_element(list, node) + offset, k, length, collation) < 0) {
      lo = mid + 1;
      lo_node = list_next(list, node);
    } else {
      hi = mid;
    }
  }
  if (lo >= list.count) return NO_NODE;
  found = compare_keys(list_element(list, lo_node) + offset, k, length, collation) == 0;
  return lo_node;
}

}  // namespace tvor
