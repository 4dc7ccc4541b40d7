// Loosely typed JSON maps with typed getters, and JSON arrays of records.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CallBackCreateUtil.h"
#include "core/Exceptions.h"
#include "core/JsonHelper.h"
#include "core/JsonObject.h"
#include "core/JsonParse.h"

namespace {

using kx::JsonObject;

// The getter tests share this message, so changing a value here changes what several tables
// expect. Its strings "FALSE" and "True" differ in letter case from JSON's own literals, and
// "none" is present but null, which sets it apart from a key that is absent.
const char* const kMessage =
    R"({"cmd": "login", "count": 5, "ratio": 5.7, "whole": 3.0, "ok": true, "flag": "FALSE", "word": "True",)"
    R"( "none": null, "num": "42", "mode": "Overseas", "blank": "", "inner": {"a": 1}, "list": [{"b": 2}, null],)"
    R"( "numbers": [1, 2], "big": 12345678901234})";

TEST(JsonObject, TypedGettersReadTheTextFormOfEachValue) {
  const JsonObject json(kMessage);
  struct Case {
    const char* key;
    const char* text;
    bool asBool;
    int asInt;
    float asFloat;
  };
  const Case cases[] = {
      {"cmd", "login", false, 0, 0.0f},
      {"count", "5", false, 5, 5.0f},
      {"ratio", "5.7", false, 0, 5.7f},  // "5.7" does not read as an integer
      {"whole", "3", false, 3, 3.0f},
      {"ok", "True", true, 0, 0.0f},
      {"flag", "FALSE", false, 0, 0.0f},
      {"word", "True", true, 0, 0.0f},
      {"none", "", false, 0, 0.0f},
      {"missing", "", false, 0, 0.0f},
      {"num", "42", false, 42, 42.0f},
      {"big", "12345678901234", false, 0, 12345678901234.0f},  // beyond 32 bits: 0
      {"inner", R"({"a":1})", false, 0, 0.0f},
      {"numbers", "[1,2]", false, 0, 0.0f},
  };
  // Every row goes through all four getters, so a value of the wrong kind must yield false or zero
  // instead of throwing. 3.0 has the text "3" and therefore reads as the integer 3, while "5.7"
  // gives 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(json.GetString(c.key), c.text);
    EXPECT_EQ(json.GetBool(c.key), c.asBool);
    EXPECT_EQ(json.GetInt(c.key), c.asInt);
    EXPECT_FLOAT_EQ(json.GetFloat(c.key), c.asFloat);
  }
  EXPECT_EQ(json.getCmd(), "login");
  // The getters answer alike for a null value and an absent key; keyExist is what tells them
  // apart.
  EXPECT_TRUE(json.keyExist("none"));
  EXPECT_FALSE(json.keyExist("missing"));
}

TEST(JsonObject, NestedMapsListsAndEnumerations) {
  const JsonObject json(kMessage);
  EXPECT_EQ(json.GetJsonObject("inner").GetInt("a"), 1);
  // A null value gives a null pointer, but an absent key gives an empty map, so a caller has to
  // check the pointer before using it.
  EXPECT_EQ(json.GetJsonDict("none"), nullptr);
  ASSERT_NE(json.GetJsonDict("missing"), nullptr);
  EXPECT_EQ(json.GetJsonDict("missing")->Count(), 0u);
  EXPECT_THROW(json.GetJsonDict("count"), kx::InvalidCastException);

  const std::vector<JsonObject> list = json.GetListJsonObject("list");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].GetInt("b"), 2);
  // The null element keeps its place in the list as an object without a map, so indices still
  // match the JSON array.
  EXPECT_EQ(list[1].Dict(), nullptr);
  EXPECT_TRUE(json.GetListJsonObject("missing").empty());
  // For lists the null value throws, while the absent key above gives an empty list.
  EXPECT_THROW(json.GetListJsonObject("none"), kx::NullReferenceException);
  EXPECT_THROW(json.GetListJsonObject("inner"), kx::InvalidCastException);
  EXPECT_THROW(json.GetListJsonObject("numbers"), kx::InvalidCastException);

  enum class Region { Chinese = 0, Overseas = 1 };
  const std::vector<std::pair<std::string, Region>> members{{"Chinese", Region::Chinese}, {"Overseas", Region::Overseas}};
  EXPECT_EQ(json.GetEnum(members, "mode"), Region::Overseas);
  EXPECT_EQ(json.GetEnum(members, "blank"), Region::Chinese);  // empty: 0
  // "login" is a string that names no member, "count" holds a number instead of a string, and an
  // absent key throws too, unlike with the plain getters. Each case has its own exception type.
  EXPECT_THROW(json.GetEnum(members, "cmd"), kx::ArgumentException);
  EXPECT_THROW(json.GetEnum(members, "count"), kx::InvalidCastException);
  EXPECT_THROW(json.GetEnum(members, "missing"), kx::KeyNotFoundException);
}

TEST(JsonObject, ErrorsOfMissingKeysWrongTypesAndNonObjects) {
  const JsonObject json(R"({"cmd": 7, "a": "x"})");
  EXPECT_THROW(json["missing"], kx::KeyNotFoundException);
  // getCmd insists on a string: the number 7 is refused, although GetString turns a number into
  // its text.
  EXPECT_THROW(json.getCmd(), kx::InvalidCastException);
  EXPECT_THROW(JsonObject(R"({"a": 1})").getCmd(), kx::KeyNotFoundException);
  EXPECT_EQ(json["a"].ToString(), "x");

  // Valid JSON that is not an object ends up like malformed or empty text: construction succeeds
  // with a null map, and the failure only shows when the object is used.
  for (const char* text : {"[1, 2]", "\"text\"", "not json", ""}) {
    SCOPED_TRACE(text);
    const JsonObject broken(text);
    EXPECT_EQ(broken.Dict(), nullptr);
    EXPECT_THROW(broken.GetString("a"), kx::NullReferenceException);
    EXPECT_THROW(broken.keyExist("a"), kx::NullReferenceException);
    EXPECT_THROW(broken.Serialize(), kx::NullReferenceException);
    EXPECT_THROW(broken.ToString(), kx::NullReferenceException);
  }
}

// {"a": [[...[1]...]]} with the arrays nested so that the whole text is `depth` deep.
std::string Nested(int depth) {
  // The object itself is one level, so depth - 1 arrays make up the rest: Nested(3) is {"a":
  // [[1]]}. The depth must be at least 1.
  return R"({"a": )" + std::string(static_cast<std::size_t>(depth - 1), '[') + "1" +
         std::string(static_cast<std::size_t>(depth - 1), ']') + "}";
}

TEST(JsonObject, NestingIsBoundedWhateverTheTextsDepth) {
  // At the limit everything works: reading, writing back, the text form, destruction.
  {
    const JsonObject deepest(Nested(kx::kMaxJsonDepth));
    ASSERT_NE(deepest.Dict(), nullptr);
    // Index 5 is the space after the colon in {"a": [, and the serializer writes none.
    EXPECT_EQ(deepest.Serialize(), Nested(kx::kMaxJsonDepth).erase(5, 1));  // written without the space
    // An opening and a closing bracket for each of the depth - 1 arrays, plus the single digit.
    EXPECT_EQ(deepest.GetString("a").size(), 2u * (kx::kMaxJsonDepth - 1) + 1);
  }
  // One level more, or a hostile text far deeper than any call stack, is no JSON object.
  for (int depth : {kx::kMaxJsonDepth + 1, 200000}) {
    SCOPED_TRACE(depth);
    EXPECT_EQ(JsonObject(Nested(depth)).Dict(), nullptr);
    EXPECT_FALSE(kx::JsonValue::Parse(Nested(depth)).has_value());
  }
  EXPECT_EQ(JsonObject(std::string(300000, '{')).Dict(), nullptr);
}

TEST(JsonObject, ToStringAndSerializeFollowTheMapOrder) {
  const struct {
    const char* json;
    const char* text;
  } cases[] = {
      {"{}", ""},
      {R"({"cmd": "ping"})", "&cmd = [cmd, ping]"},
      {R"({"z": 1, "a": null, "m": false})", "&z = [z, 1]&a = [a, ]&m = [m, False]"},
  };
  // Pairs keep their insertion order, so "z" stays ahead of "a". A null prints as nothing and a
  // boolean with a capital letter.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(JsonObject(c.json).ToString(), c.text);
  }
  JsonObject built;
  built.Set("b", 2);
  built.Set("a", "x");
  built.Set("b", 2.5);  // replaces in place
  EXPECT_EQ(built.Serialize(), R"({"b":2.5,"a":"x"})");
  EXPECT_EQ(JsonObject(built.Serialize()).Serialize(), built.Serialize());
  EXPECT_EQ(JsonObject().ToString(), "");

  // Wrapping a map shares it.
  auto dict = std::make_shared<kx::JsonDict>();
  JsonObject view(dict);
  dict->Set("late", true);
  EXPECT_TRUE(view.GetBool("late"));
}

struct Rating {
  std::string model;
  std::int32_t score = 0;
  // The table is built on first use and then returned by reference. It ties each JSON key to the
  // member that receives its value.
  static const engine::FieldTable<Rating>& Fields() {
    static const auto table = engine::FieldTable<Rating>().Add("model", &Rating::model).Add("score", &Rating::score);
    return table;
  }
};

TEST(JsonHelper, ArraysOfRecordsReadThroughTheWrapper) {
  EXPECT_EQ(kx::JsonHelper::Wrap("[1]"), "{ \"array\": [1]}");
  const std::vector<Rating> ratings =
      kx::JsonHelper::getJsonArray<Rating>(R"([{"model": "a1", "score": 80}, {"model": "b2"}, {}])");
  ASSERT_EQ(ratings.size(), 3u);
  EXPECT_EQ(ratings[0].model, "a1");
  EXPECT_EQ(ratings[0].score, 80);
  // A key absent from the record leaves the member's default, so even {} yields a complete Rating.
  EXPECT_EQ(ratings[1].score, 0);
  EXPECT_TRUE(kx::JsonHelper::getJsonArray<Rating>("[]").empty());
  EXPECT_EQ(kx::JsonHelper::getJsonArray<std::int32_t>("[3, 4]"), (std::vector<std::int32_t>{3, 4}));
  // Malformed text surfaces as the engine's ArgumentException, not the kx type of that name.
  EXPECT_THROW(kx::JsonHelper::getJsonArray<Rating>("[{"), engine::ArgumentException);
}

TEST(CallBackCreateUtil, HandsBackTheSameCallback) {
  int calls = 0;
  auto tween = kx::CallBackCreateUtil::GetTweenCallBack([&] { ++calls; });
  tween();
  // A non-null marker that is never dereferenced. It lets the last check show that the null
  // argument really arrived and replaced it.
  engine::Object* seen = reinterpret_cast<engine::Object*>(1);
  auto action = kx::CallBackCreateUtil::GetActionObjectCallBack([&](engine::Object* o) { seen = o; });
  action(nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, nullptr);
}

}  // namespace
