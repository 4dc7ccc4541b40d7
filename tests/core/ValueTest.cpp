/*
 * Checks a boxed value that remembers the exact type it was made from. Kind, text, typed access
 * and equality all follow from that type, and access with the wrong one throws for plain values
 * but gives null for shared objects.
 */
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "core/Value.h"

namespace {

using kx::Value;
using kx::ValueKind;

TEST(ValueTest, KindFollowsTheBoxedType) {
  struct Case {
    Value value;
    ValueKind kind;
    const char* text;
  };
  // The 64-bit case lies just past 2^53, where a double can no longer hold every integer, so it
  // would change if it were passed through one.
  const Case cases[] = {
      {Value(), ValueKind::Null, ""},
      {Value(true), ValueKind::Bool, "True"},
      {Value(std::uint8_t{200}), ValueKind::UInt8, "200"},
      {Value(std::int8_t{-3}), ValueKind::Int8, "-3"},
      {Value(std::int16_t{-25536}), ValueKind::Int16, "-25536"},
      {Value(std::uint32_t{4294967295u}), ValueKind::UInt32, "4294967295"},
      {Value(std::int64_t{-9007199254740993}), ValueKind::Int64, "-9007199254740993"},
      {Value(2.5f), ValueKind::Float, "2.5"},
      {Value(0.1), ValueKind::Double, "0.1"},
      {Value(1e20), ValueKind::Double, "1E+20"},
      {Value("abc"), ValueKind::String, "abc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.Kind(), c.kind) << c.text;
    EXPECT_EQ(c.value.ToString(), c.text);
  }
}

TEST(ValueTest, EnumerationsAreBoxedAsTheirUnderlyingInteger) {
  enum class Small : std::uint16_t { A = 7 };
  EXPECT_EQ(Value(Small::A).Kind(), ValueKind::UInt16);
  EXPECT_EQ(Value(Small::A).Get<std::uint16_t>(), 7);
}

TEST(ValueTest, ObjectsAreSharedAndTypedExactly) {
  auto text = std::make_shared<std::string>("payload");
  Value v = Value::FromObject(text);
  EXPECT_EQ(v.AsObject<std::string>(), text);
  EXPECT_EQ(v.AsObject<int>(), nullptr);
  EXPECT_EQ(v, Value::FromObject(text));
  // Objects are equal only when they are the same instance; a second string with the same text is
  // not.
  EXPECT_NE(v, Value::FromObject(std::make_shared<std::string>("payload")));
}

TEST(ValueTest, WrongKindAccessIsACastError) {
  EXPECT_THROW(Value(1).Get<std::string>(), kx::InvalidCastException);
  EXPECT_THROW(Value("x").ToDouble(), kx::InvalidCastException);
  EXPECT_DOUBLE_EQ(Value(true).ToDouble(), 1.0);
}

}  // namespace
