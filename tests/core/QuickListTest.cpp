/*
 * Checks a growable array whose buffer is open to view: its capacity, its raw pointer and the
 * slots past Count can all be read. The tests follow that buffer through growth on Add, trimming
 * to size, clearing in place and release, after which the next Add makes a new one. ListOf and
 * Items convert from and to plain values, so a case can compare whole contents.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Exceptions.h"
#include "core/QuickList.h"

namespace {

using kx::QuickList;

QuickList<int> ListOf(std::initializer_list<int> items) {
  QuickList<int> list;
  for (int v : items) list.Add(v);
  return list;
}

std::vector<int> Items(const QuickList<int>& list) { return std::vector<int>(list.begin(), list.end()); }

// A full buffer grows to twice its size but at least to 32: 8 goes to 32 because 16 is too small,
// then 32 to 64 and 64 to 128.
TEST(QuickListTest, GrowsFromEightToThirtyTwoThenDoubles) {
  QuickList<int> list;
  EXPECT_EQ(list.Capacity(), 8);
  for (int i = 0; i < 8; ++i) list.Add(i);
  EXPECT_EQ(list.Capacity(), 8);
  list.Add(8);
  EXPECT_EQ(list.Capacity(), 32);
  for (int i = 9; i < 33; ++i) list.Add(i);
  EXPECT_EQ(list.Capacity(), 64);
  for (int i = 33; i < 65; ++i) list.Add(i);
  EXPECT_EQ(list.Capacity(), 128);
  ASSERT_EQ(list.Count(), 65);
  for (int i = 0; i < 65; ++i) EXPECT_EQ(list[i], i);
}

TEST(QuickListTest, SmallOrEmptyBufferGrowsToThirtyTwo) {
  QuickList<int> zero(0);
  // A buffer of size zero still counts as a buffer, while Release leaves none; the first Add takes
  // both to 32.
  EXPECT_TRUE(zero.HasBuffer());
  zero.Add(1);
  EXPECT_EQ(zero.Capacity(), 32);

  QuickList<int> released = ListOf({1, 2});
  released.Release();
  EXPECT_FALSE(released.HasBuffer());
  EXPECT_EQ(released.Count(), 0);
  released.Add(7);
  EXPECT_EQ(released.Capacity(), 32);
  EXPECT_EQ(released[0], 7);

  // 20 * 2 < 32
  QuickList<int> twenty(20);
  for (int i = 0; i < 21; ++i) twenty.Add(i);
  EXPECT_EQ(twenty.Capacity(), 40);
}

TEST(QuickListTest, ClearEmptiesTheWholeBufferAndKeepsIt) {
  QuickList<std::shared_ptr<int>> list;
  auto a = std::make_shared<int>(1);
  list.Add(a);
  list.Add(a);
  list[5] = a;  // beyond the used slots
  // The four owners are a itself, slots 0 and 1, and slot 5, which lies beyond Count.
  EXPECT_EQ(a.use_count(), 4);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 8);
  // A count of 1 shows that slot 5 was emptied too; clearing only the first two slots would keep
  // the object alive.
  EXPECT_EQ(a.use_count(), 1);
  for (int i = 0; i < list.Capacity(); ++i) EXPECT_EQ(list[i], nullptr);

  list.Release();
  // With no buffer to empty, Clear must neither fail nor allocate one.
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.HasBuffer());
}

TEST(QuickListTest, ToArrayTrimsAndReturnsTheBufferItself) {
  QuickList<int> list = ListOf({4, 5, 6});
  auto array = list.ToArray();
  ASSERT_EQ(array.size(), 3u);
  // The array shares the list's memory, so the write to array[1] below shows up in list[1]. The
  // buffer is first cut from 8 slots to 3, as the array's size must match its contents.
  EXPECT_EQ(array.data(), list.m_buffer.get());
  EXPECT_EQ(list.Capacity(), 3);
  array[1] = 50;
  EXPECT_EQ(list[1], 50);

  QuickList<int> empty;
  // An empty list is trimmed to no buffer at all, which gives the null pointer here and the fresh
  // start at 32 below.
  auto none = empty.ToArray();
  EXPECT_EQ(none.data(), nullptr);
  EXPECT_FALSE(empty.HasBuffer());
  empty.Add(1);
  EXPECT_EQ(empty.Capacity(), 32);
}

TEST(QuickListTest, TrimKeepsAnExactBufferAndDropsAnEmptyOne) {
  QuickList<int> list = ListOf({1, 2});
  list.Trim();
  EXPECT_EQ(list.Capacity(), 2);
  int* before = list.m_buffer.get();
  list.Trim();
  // The buffer already fits its two items, so the second Trim must keep the same allocation.
  EXPECT_EQ(list.m_buffer.get(), before);
  EXPECT_EQ(Items(list), (std::vector<int>{1, 2}));

  QuickList<int> empty;
  empty.Trim();
  EXPECT_FALSE(empty.HasBuffer());
}

TEST(QuickListTest, RemoveAtShiftsAndIgnoresBadIndices) {
  struct Case {
    int index;
    std::vector<int> expected;
  };
  // Index 4 lies within the buffer of 8 but equals Count, so it is ignored: removal is bounded by
  // Count, unlike the indexer.
  const Case cases[] = {
      {0, {2, 3, 4}}, {1, {1, 3, 4}}, {3, {1, 2, 3}}, {4, {1, 2, 3, 4}}, {-1, {1, 2, 3, 4}}, {100, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    QuickList<int> list = ListOf({1, 2, 3, 4});
    list.RemoveAt(c.index);
    EXPECT_EQ(Items(list), c.expected);
  }
  QuickList<int> none;
  none.Release();
  none.RemoveAt(0);
  EXPECT_EQ(none.Count(), 0);
}

TEST(QuickListTest, RemoveTakesTheFirstEqualItemOnly) {
  QuickList<std::string> list;
  for (const char* s : {"a", "b", "a", "c"}) list.Add(s);
  // The items a, b, a, c become b, a, c: the later ones move one place left and the second match
  // stays.
  list.Remove("a");
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], "b");
  EXPECT_EQ(list[1], "a");
  EXPECT_EQ(list[2], "c");
  EXPECT_EQ(list[3], "");  // the vacated slot holds no stale item
  list.Remove("zzz");
  EXPECT_EQ(list.Count(), 3);
}

TEST(QuickListTest, IndexerReachesBeyondCountWithinTheBuffer) {
  QuickList<int> list = ListOf({1});
  list[7] = 42;
  EXPECT_EQ(list[7], 42);
  EXPECT_EQ(list.Count(), 1);
  // The limit is the capacity of 8, so slot 7 can be used without raising Count while slot 8
  // throws; once the buffer is released even slot 0 does.
  EXPECT_THROW(list[8], kx::IndexOutOfRangeException);
  EXPECT_THROW(list[-1], kx::IndexOutOfRangeException);
  list.Release();
  EXPECT_THROW(list[0], kx::IndexOutOfRangeException);
}

}  // namespace
