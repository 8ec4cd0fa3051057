/*
 * Checks search_list on lists sorted by a key field given as an offset and a length. The search
 * returns the first node whose key is not below the searched key and sets found only when that key
 * is equal. It returns NO_NODE with found false when every key is lower or the list is empty. An
 * optional 256-byte collation table reorders byte values before comparing.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/dos/file_services.h"
#include "runtime/memory/far_pool.h"
#include "runtime/memory/record_list.h"

namespace tvor {
namespace {

TEST(SearchList, FindsTheFirstKeyNotBelow) {
  init_far_pool(1 << 20);
  FixedList list;
  list_init(list, 6);
  // Key "xx" at offset 1 of each 6-byte record, sorted, with a duplicate.
  const char* keys[] = {"AB", "AD", "AD", "BA", "ZZ"};
  for (int i = 0; i < 5; ++i) {
    char rec[6] = {static_cast<char>('0' + i), keys[i][0], keys[i][1], 0, 0, 0};
    ASSERT_NE(list_append(list, rec), NO_NODE);
  }
  struct Case {
    const char* key;
    int position;  // 1-based, 0 = none
    bool found;
  } cases[] = {{"AA", 1, false}, {"AB", 1, true},  {"AC", 2, false}, {"AD", 2, true},
               {"AE", 4, false}, {"BA", 4, true},  {"ZZ", 5, true},  {"~~", 0, false}};
  for (const auto& c : cases) {
    // found starts true so that each miss shows it was actually cleared.
    bool found = true;
    ListNode n = search_list(list, c.key, 1, 2, found);
    if (c.position == 0) {
      EXPECT_EQ(n, NO_NODE) << c.key;
    } else {
      ASSERT_NE(n, NO_NODE) << c.key;
      EXPECT_EQ(list_position_of(list, n), c.position) << c.key;
    }
    EXPECT_EQ(found, c.found) << c.key;
  }
  // Through a collation table that sorts Z first.
  uint8_t collation[256];
  for (int i = 0; i < 256; ++i) collation[i] = static_cast<uint8_t>(i);
  // 'Z' now collates as 1, below 'A', so "ZZ" then "AA" counts as sorted and "AA" is found at
  // position 2.
  collation['Z'] = 1;
  FixedList z;
  list_init(z, 2);
  list_append(z, "ZZ");
  list_append(z, "AA");
  bool found = false;
  ListNode n = search_list(z, "AA", 0, 2, found, collation);
  EXPECT_TRUE(found);
  EXPECT_EQ(list_position_of(z, n), 2);

  FixedList empty;
  list_init(empty, 6);
  EXPECT_EQ(search_list(empty, "AA", 1, 2, found), NO_NODE);
  EXPECT_FALSE(found);
  list_release(list);
  list_release(z);
}

}  // namespace
}  // namespace tvor
