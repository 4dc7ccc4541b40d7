/*
 * Checks how NetCallback decides equality and what happens on a call, using one instantiation that
 * takes an int. The first test walks a table of callback pairs built from a target and member, a
 * free function, an owner with a key, or FromFunction. The second calls callbacks and looks at
 * their effects, then checks that an empty one tests false and throws when called.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "replica/NetCallback.h"

namespace kx {
namespace {

using Callback = NetCallback<void(int)>;

struct Target {
  std::vector<int> seen;
  void A(int v) { seen.push_back(v); }
  // Stores the negated value, so a call that reached the wrong member shows: 3 through A and 4
  // through B must leave {3, -4}.
  void B(int v) { seen.push_back(-v); }
};

void FreeA(int) {}
void FreeB(int) {}

TEST(NetCallback, IdentityDecidesEquality) {
  Target t1, t2;
  int owner = 0;
  // Held in a variable because two FromFunction calls give unequal callbacks; the case of equal
  // copies needs both sides copied from this one object.
  auto unique = Callback::FromFunction([](int) {});
  struct Case {
    const char* what;
    Callback a;
    Callback b;
    bool equal;
  };
  const Case cases[] = {
      {"same target and member", Callback(&t1, &Target::A), Callback(&t1, &Target::A), true},
      {"other target", Callback(&t1, &Target::A), Callback(&t2, &Target::A), false},
      {"other member", Callback(&t1, &Target::A), Callback(&t1, &Target::B), false},
      {"same free function", Callback(&FreeA), Callback(&FreeA), true},
      {"other free function", Callback(&FreeA), Callback(&FreeB), false},
      {"same owner and key, other callables", Callback(&owner, 1, [](int) {}), Callback(&owner, 1, [](int) {}), true},
      {"other key", Callback(&owner, 1, [](int) {}), Callback(&owner, 2, [](int) {}), false},
      {"copies of one unique callback", unique, unique, true},
      // Two lambdas of different types must not share a key.
      {"two unique callbacks", Callback::FromFunction([](int) {}), Callback::FromFunction([](int) {}), false},
      {"unique against keyed", unique, Callback(nullptr, 1, [](int) {}), false},
      {"empty callbacks", Callback(), Callback(nullptr), true},
      {"empty against a function", Callback(), Callback(&FreeA), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a == c.b, c.equal);
  }
}

TEST(NetCallback, CallsItsFunctionAndEmptyOnesFail) {
  Target t;
  Callback(&t, &Target::A)(3);
  Callback(&t, &Target::B)(4);
  EXPECT_EQ(t.seen, (std::vector<int>{3, -4}));
  int sum = 0;
  Callback::FromFunction([&](int v) { sum += v; })(5);
  EXPECT_EQ(sum, 5);
  Callback empty;
  EXPECT_FALSE(empty);
  EXPECT_THROW(empty(1), NullReferenceException);
  EXPECT_FALSE(Callback(static_cast<Target*>(nullptr), &Target::A)) << "a null target makes an empty callback";
}

}  // namespace
}  // namespace kx
