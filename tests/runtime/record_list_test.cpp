/*
 * Exercises the pooled linked list for fixed-size and variable-size elements. Each test starts
 * from a fresh 1 MiB far pool, builds a list with list_init and list_append, and keeps the node
 * handles that append returns so it can later ask for their positions. The tests then check order,
 * positions, overwrite, removal, popping, pool exhaustion and release, using only the list's own
 * accessors. After release, far_total_free confirms that every node's memory went back to the
 * pool.
 */
#include "runtime/memory/record_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tvor {
namespace {

// Walks from list.first with list_next until is_list_node is false, copying each element into an
// int, so it suits only lists whose element size is sizeof(int).
std::vector<int> contents(const FixedList& list) {
  std::vector<int> out;
  for (ListNode n = list.first; is_list_node(n); n = list_next(list, n)) {
    int v;
    list_read(list, n, &v, sizeof v);
    out.push_back(v);
  }
  return out;
}

class RecordList : public ::testing::Test {
 protected:
  // The pool is rebuilt for every test, so later comparisons of free space start from exactly 1 <<
  // 20 bytes.
  void SetUp() override { ASSERT_EQ(init_far_pool(1 << 20), 0); }
};

TEST_F(RecordList, InsertBeforeRemoveAndOverwriteKeepTheOrder) {
  FixedList list;
  list_init(list, sizeof(int));
  int v[] = {1, 2, 3};
  ListNode n1 = list_append(list, &v[0]);
  ListNode n3 = list_append(list, &v[2]);
  list_insert_before(list, n3, &v[1]);
  EXPECT_EQ(contents(list), (std::vector<int>{1, 2, 3}));
  // Positions are 1-based: n3 was appended second, but the insert before it moves it to position
  // 3.
  EXPECT_EQ(list_position_of(list, n3), 3);
  int nine = 9;
  EXPECT_EQ(list_overwrite(list, n1, &nine), 0);
  // LIST_HEADER is not a data node, so overwrite refuses it with -1 and writes nothing.
  EXPECT_EQ(list_overwrite(list, LIST_HEADER, &nine), -1);
  list_remove(list, n3);
  EXPECT_EQ(contents(list), (std::vector<int>{9, 2}));
  // A removed handle no longer has a position, so the lookup gives -1.
  EXPECT_EQ(list_position_of(list, n3), -1);
  EXPECT_EQ(list.count, 2u);
  list_release(list);
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.first, LIST_HEADER);
  EXPECT_EQ(far_total_free(), 1u << 20) << "release gives every node back";
}

TEST_F(RecordList, PositionalAccessClampsToTheLastNode) {
  FixedList list;
  list_init(list, sizeof(int));
  // list_at takes the position by reference and writes back the position it actually reached; an
  // empty list yields NO_NODE.
  uint32_t pos = 1;
  EXPECT_EQ(list_at(list, pos), NO_NODE);
  std::vector<ListNode> nodes;
  for (int i = 1; i <= 3; ++i) nodes.push_back(list_append(list, &i));
  struct Case {
    uint32_t asked, reached;
    int index;
  } cases[] = {{0, 3, 2}, {7, 3, 2}, {1, 1, 0}, {2, 2, 1}, {3, 3, 2}};
  for (const Case& c : cases) {
    uint32_t p = c.asked;
    EXPECT_EQ(list_at(list, p), nodes[static_cast<size_t>(c.index)]) << "asked " << c.asked;
    EXPECT_EQ(p, c.reached) << "asked " << c.asked;
  }
}

TEST_F(RecordList, TakeLastPopsAndLeavesTheBufferOfAnEmptyList) {
  FixedList list;
  list_init(list, 8);
  char buffer[8] = "keepme!";
  EXPECT_EQ(list_take_last(list, buffer, sizeof buffer), -1);
  EXPECT_STREQ(buffer, "keepme!");
  list_append(list, "first..");
  list_append(list, "second.");
  // A 4-byte buffer gets only the first four bytes of the last element "second.", the return is
  // the byte count copied, and the node is removed, leaving one.
  EXPECT_EQ(list_take_last(list, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "seco");
  EXPECT_EQ(list.count, 1u);
}

TEST_F(RecordList, VariableNodesCarryTheirOwnSize) {
  VariableList list;
  list_init(list);
  const std::string texts[] = {"a", "", "a longer element of text"};
  for (const auto& t : texts)
    ASSERT_NE(list_append(list, t.data(), static_cast<uint32_t>(t.size())), NO_NODE);
  ListNode n = list.first;
  for (const auto& t : texts) {
    ASSERT_NE(n, NO_NODE);
    EXPECT_EQ(list_element_size(list, n), t.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(list_element(list, n)), t.size()), t);
    n = list_next(list, n);
  }
  list_release(list);
  EXPECT_EQ(far_total_free(), 1u << 20);
}

TEST_F(RecordList, ExhaustedPoolFailsTheInsertAndKeepsTheList) {
  ASSERT_EQ(init_far_pool(96), 0);  // exactly two nodes of 40 + 8
  FixedList list;
  list_init(list, 40);
  char element[40] = {};
  EXPECT_NE(list_append(list, element), NO_NODE);
  EXPECT_NE(list_append(list, element), NO_NODE);
  // The third append finds no room and returns NO_NODE, and the count stays at 2.
  EXPECT_EQ(list_append(list, element), NO_NODE);
  EXPECT_EQ(list.count, 2u);
}

TEST_F(RecordList, AppendingAndWalkingAMillionElementsIsLinear) {
  ASSERT_EQ(init_far_pool(64u << 20), 0);
  FixedList list;
  list_init(list, sizeof(uint32_t));
  // Uses a 64 MiB pool; ASSERT stops at the first append that fails.
  for (uint32_t i = 0; i < 1000000; ++i) ASSERT_NE(list_append(list, &i), NO_NODE);
  uint32_t expected = 0;
  for (ListNode n = list.first; n != NO_NODE; n = list_next(list, n)) {
    uint32_t v;
    std::memcpy(&v, list_element(list, n), 4);
    ASSERT_EQ(v, expected++);
  }
  EXPECT_EQ(expected, 1000000u);
  list_release(list);
}

}  // namespace
}  // namespace tvor
