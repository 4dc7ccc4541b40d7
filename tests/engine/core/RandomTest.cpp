/*
 * Checks the random functions in two ways: with a seed, for repeatability and spread, and with
 * scripted 32-bit draws, for exact results at the ends of a range. Script queues the draws and
 * installs a static source that hands them out in order. An empty queue at the end of a test
 * proves that the calls used up the whole script.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <deque>
#include <set>
#include <vector>

#include "engine/core/Random.h"

namespace {

using engine::Random;

class RandomTest : public ::testing::Test {
 protected:
  // The scripted source captures this fixture, so it must be gone before the fixture is destroyed.
  void TearDown() override { Random::ResetSource(); }

  // Every draw takes the next scripted value.
  void Script(std::vector<std::uint32_t> values) {
    m_script.assign(values.begin(), values.end());
    Random::SetSource([this] {
      // EXPECT does not leave the lambda, so the empty case has to return before front() is called
      // on an empty deque.
      EXPECT_FALSE(m_script.empty()) << "more draws than scripted";
      if (m_script.empty()) return 0u;
      const std::uint32_t v = m_script.front();
      m_script.pop_front();
      return v;
    });
  }
  std::deque<std::uint32_t> m_script;
};

TEST_F(RandomTest, SameSeedSameSequence) {
  auto draw = [] {
    std::vector<float> values;
    for (int i = 0; i < 8; ++i) values.push_back(Random::Range(-10.0f, 10.0f));
    for (int i = 0; i < 8; ++i) values.push_back(static_cast<float>(Random::Range(0, 1000)));
    return values;
  };
  Random::SetSeed(1234);
  const auto first = draw();
  Random::SetSeed(1234);
  EXPECT_EQ(draw(), first);
  Random::SetSeed(1235);
  EXPECT_NE(draw(), first);
}

TEST_F(RandomTest, ValueCoversBothEnds) {
  Script({0u, UINT32_MAX, 0x80000000u});
  EXPECT_EQ(Random::Value(), 0.0f);
  EXPECT_EQ(Random::Value(), 1.0f);
  EXPECT_NEAR(Random::Value(), 0.5f, 1e-6f);
}

TEST_F(RandomTest, FloatRangeIncludesItsMaximum) {
  Script({0u, UINT32_MAX});
  EXPECT_EQ(Random::Range(-2.0f, 6.0f), -2.0f);
  EXPECT_EQ(Random::Range(-2.0f, 6.0f), 6.0f);
}

TEST_F(RandomTest, IntRangeExcludesItsMaximumAndHitsEveryValue) {
  Random::SetSeed(42);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int v = Random::Range(-3, 4);
    ASSERT_GE(v, -3);
    ASSERT_LT(v, 4);
    seen.insert(v);
  }
  // 4 is excluded, so the possible values are -3 to 3, seven in all.
  EXPECT_EQ(seen.size(), 7u);
}

TEST_F(RandomTest, IntRangeEdges) {
  Script({1u, UINT32_MAX});
  // If either of these calls drew, the 1 meant for the third call would be used up.
  EXPECT_EQ(Random::Range(5, 5), 5);         // empty: no draw
  EXPECT_EQ(Random::Range(9, 2), 9);         // reversed: no draw
  // The span here is 2^32 - 1, too large for an int.
  EXPECT_EQ(Random::Range(INT_MIN, INT_MAX), INT_MIN);
  EXPECT_EQ(Random::Range(INT_MIN, INT_MAX), INT_MAX - 1);
  EXPECT_TRUE(m_script.empty());
}

// 2^32 is not a multiple of 3, so the lowest draws would favour 0; they are drawn again instead.
TEST_F(RandomTest, IntRangeRedrawsTheBiasedRemainder) {
  Script({0u, UINT32_MAX});
  // 2^32 = 3 * 1431655765 + 1 leaves one draw too many: 0 is rejected, and UINT32_MAX gives 2.
  EXPECT_EQ(Random::Range(0, 3), 2);
  EXPECT_TRUE(m_script.empty());
}

TEST_F(RandomTest, InsideUnitCircleStaysInsideAndReachesTheEdge) {
  Random::SetSeed(7);
  bool left = false, right = false, up = false, down = false;
  for (int i = 0; i < 1000; ++i) {
    const engine::Vector2 p = Random::InsideUnitCircle();
    ASSERT_LE(p.SqrMagnitude(), 1.0f + 1e-6f);
    left |= p.x < -0.5f;
    right |= p.x > 0.5f;
    down |= p.y < -0.5f;
    up |= p.y > 0.5f;
  }
  EXPECT_TRUE(left && right && up && down);

  Script({UINT32_MAX, 0u});  // full radius, angle 0
  const engine::Vector2 edge = Random::InsideUnitCircle();
  EXPECT_FLOAT_EQ(edge.x, 1.0f);
  EXPECT_NEAR(edge.y, 0.0f, 1e-6f);
}

}  // namespace
