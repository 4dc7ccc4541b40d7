/*
 * Exercises a bounded pool of shared records, a stack pool with get and release hooks, and a list
 * pool reached through static calls. Items go in through Put or Release and come back newest
 * first, and an empty pool makes a new item. Handing in an item that is already idle must be
 * refused with one logged error, which the tests count through the fixture's log. Pointers are
 * compared by address, so a test sees which object came back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/IPoolableObject.h"
#include "core/KXListPool.h"
#include "core/KXObjectPool.h"
#include "core/ObjectPool.h"
#include "support/TestSupport.h"

namespace {

const char* const kDoubleRelease = "Internal error. Trying to destroy object that is already released to pool.";

// Reset clears value but counts its own calls in resets, so a test can tell a reset record from
// one that was left alone.
struct Record : kx::IPoolableObject {
  int value = 0;
  int resets = 0;
  void Reset() override {
    value = 0;
    ++resets;
  }
};

using Pool = kx::ObjectPool<Record>;

class PoolTest : public kxtest::EngineTest {};

// Sizes below one are raised to one, so 0 and -5 both give a pool that keeps one record and turns
// the next away.
TEST_F(PoolTest, SizeIsClampedToOne) {
  for (int size : {0, -5, 1}) {
    SCOPED_TRACE(size);
    Pool pool(size);
    EXPECT_EQ(pool.PoolSize(), 1);
    pool.Put(std::make_shared<Record>());
    pool.Put(std::make_shared<Record>());
    EXPECT_EQ(pool.Count(), 1);
  }
  EXPECT_EQ(Pool().PoolSize(), 10);
}

TEST_F(PoolTest, FetchIsLastInFirstOutAndDoesNotReset) {
  Pool pool;
  auto a = std::make_shared<Record>();
  auto b = std::make_shared<Record>();
  pool.Put(a);
  pool.Put(b);
  b->value = 9;  // changed while idle: a fetch hands it out as it is
  EXPECT_EQ(pool.Fetch(), b);
  EXPECT_EQ(b->value, 9);
  EXPECT_EQ(pool.Fetch(), a);
  // Both idle records are out by now, so this fetch has to create one; a and b are still held, so
  // the new record cannot reuse their addresses.
  auto fresh = pool.Fetch();
  EXPECT_NE(fresh, nullptr);
  EXPECT_NE(fresh, a);
  EXPECT_NE(fresh, b);
}

TEST_F(PoolTest, LoweringPoolSizeDropsFromTheEnd) {
  Pool pool(5);
  std::vector<std::shared_ptr<Record>> items;
  for (int i = 0; i < 5; ++i) {
    items.push_back(std::make_shared<Record>());
    pool.Put(items.back());
  }
  // Going from five to two keeps the oldest records, 0 and 1, and drops 2 to 4; the fetches then
  // return 1 before 0.
  pool.SetPoolSize(2);
  EXPECT_EQ(pool.PoolSize(), 2);
  ASSERT_EQ(pool.Count(), 2);
  EXPECT_EQ(pool.Fetch(), items[1]);
  EXPECT_EQ(pool.Fetch(), items[0]);
  pool.SetPoolSize(-3);
  EXPECT_EQ(pool.PoolSize(), 1);
}

TEST_F(PoolTest, PutResetsEvenWhenFull) {
  Pool pool(1);
  pool.Put(std::make_shared<Record>());
  auto surplus = std::make_shared<Record>();
  surplus->value = 5;
  // The pool already holds its one record, so surplus is reset, its value going from 5 to 0, but
  // it is not kept.
  pool.Put(surplus);
  EXPECT_EQ(surplus->resets, 1);
  EXPECT_EQ(surplus->value, 0);
  EXPECT_EQ(pool.Count(), 1);
  EXPECT_NE(pool.Fetch(), surplus);
}

TEST_F(PoolTest, PuttingAnIdleItemAgainIsLoggedAndIgnored) {
  Pool pool;
  auto a = std::make_shared<Record>();
  auto b = std::make_shared<Record>();
  pool.Put(a);
  pool.Put(b);
  pool.Put(a);  // not on top, still caught
  EXPECT_EQ(log.Count(engine::LogType::Error, kDoubleRelease), 1);
  EXPECT_EQ(pool.Count(), 2);
  // Each record comes out once, b still first, so the refused Put neither stored a twice nor moved
  // it to the top.
  EXPECT_EQ(pool.Fetch(), b);
  EXPECT_EQ(pool.Fetch(), a);
  EXPECT_EQ(pool.Count(), 0);
}

TEST_F(PoolTest, ClearEmptiesThePool) {
  Pool pool;
  auto a = std::make_shared<Record>();
  pool.Put(a);
  pool.Clear();
  EXPECT_EQ(pool.Count(), 0);
  EXPECT_NE(pool.Fetch(), a);
}

TEST_F(PoolTest, StackPoolCountsAndRunsItsHooks) {
  std::vector<int*> got;
  std::vector<int*> released;
  kx::KX::ObjectPool<int> pool([&](int& v) { got.push_back(&v); }, [&](int& v) { released.push_back(&v); });
  auto a = pool.Get();
  auto b = pool.Get();
  // countAll is the number of items created, active plus inactive: 2 + 0 here, and still 2 after a
  // is released and handed out again.
  EXPECT_EQ(pool.countAll(), 2);
  EXPECT_EQ(pool.countActive(), 2);
  EXPECT_EQ(pool.countInactive(), 0);
  pool.Release(a);
  EXPECT_EQ(pool.countInactive(), 1);
  EXPECT_EQ(pool.countActive(), 1);
  auto again = pool.Get();
  EXPECT_EQ(again, a);
  EXPECT_EQ(pool.countAll(), 2);
  EXPECT_EQ(got, (std::vector<int*>{a.get(), b.get(), a.get()}));
  EXPECT_EQ(released, (std::vector<int*>{a.get()}));

  // Both hooks may be null; getting and releasing then work without them.
  kx::KX::ObjectPool<int> bare(nullptr, nullptr);
  bare.Release(bare.Get());
  EXPECT_EQ(bare.countInactive(), 1);
}

TEST_F(PoolTest, StackPoolRefusesASecondReleaseAnywhereInTheStack) {
  int releases = 0;
  kx::KX::ObjectPool<int> pool(nullptr, [&](int&) { ++releases; });
  auto a = pool.Get();
  auto b = pool.Get();
  pool.Release(a);
  pool.Release(a);  // on top
  pool.Release(b);
  pool.Release(a);  // below the top
  EXPECT_EQ(log.Count(engine::LogType::Error, kDoubleRelease), 2);
  // Release ran four times but the hook only twice, so a refused release must be caught before the
  // hook is called.
  EXPECT_EQ(releases, 2);
  EXPECT_EQ(pool.countInactive(), 2);
  EXPECT_EQ(pool.Get(), b);
  EXPECT_EQ(pool.Get(), a);
  EXPECT_EQ(pool.countInactive(), 0);
  auto fresh = pool.Get();
  EXPECT_NE(fresh, a);
  EXPECT_EQ(pool.countAll(), 3);
}

TEST_F(PoolTest, ListPoolHandsOutEmptiedLists) {
  using Lists = kx::KX::ListPool<int>;
  auto list = Lists::Get();
  EXPECT_TRUE(list->empty());
  list->assign({1, 2, 3});
  // The pool is static and can already hold idle lists, so the test compares against a count taken
  // just before the release.
  const int idleBefore = Lists::Pool().countInactive();
  Lists::Release(list);
  EXPECT_TRUE(list->empty());
  Lists::Release(list);
  EXPECT_EQ(log.Count(engine::LogType::Error, kDoubleRelease), 1);
  EXPECT_EQ(Lists::Pool().countInactive(), idleBefore + 1);
  auto again = Lists::Get();
  EXPECT_EQ(again, list);
  EXPECT_TRUE(again->empty());
}

}  // namespace
