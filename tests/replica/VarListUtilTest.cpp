/*
 * Tests the conversions between a Value and the protobuf messages that carry typed arguments.
 * ToObject goes from message to Value, picking the payload field by a type given as an argument or
 * by the item's own tag. ReadObject and the typed setters go the other way, despite their names:
 * they store a Value in an item by writing one payload field and the tag. WriteArg does the same
 * into a new item at the end of a list. The tag alone says which field counts, since the others
 * may hold old data, and a refused value must leave the target as it was.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/Exceptions.h"
#include "replica/VarListUtil.h"

namespace kx {
namespace {

using KXEngineProtocol::VarData;
using KXEngineProtocol::VarList;
using KXEngineProtocol::VarListItem;

// Fills every payload field at once, so a conversion that looked at the wrong one would give a
// visibly different result. 1.5 and 2.25 are exact in binary, which makes plain equality valid.
VarData MakeData(std::int32_t intVal, std::int64_t int64Val = 0) {
  VarData d;
  d.set_intval(intVal);
  d.set_int64val(int64Val);
  d.set_floatval(1.5f);
  d.set_doubleval(2.25);
  d.set_stringval("txt");
  return d;
}

struct ToObjectCase {
  int type;
  std::int32_t intVal;
  std::int64_t int64Val;
  Value expected;
};

TEST(VarListUtilToObject, ConvertsByDeclaredType) {
  // BYTE and WORD keep just the low bits of intval: 300 - 256 = 44, -1 becomes 255, and 40000 -
  // 65536 = -25536 because WORD is read as signed. QWORD and OBJECT both take int64val; the 9 in
  // their intval is a decoy.
  const ToObjectCase cases[] = {
      {KXEngineProtocol::BYTE, 300, 0, Value(std::uint8_t{44})},
      {KXEngineProtocol::BYTE, -1, 0, Value(std::uint8_t{255})},
      {KXEngineProtocol::WORD, 40000, 0, Value(std::int16_t{-25536})},
      {KXEngineProtocol::WORD, -1, 0, Value(std::int16_t{-1})},
      {KXEngineProtocol::DWORD, -7, 0, Value(std::int32_t{-7})},
      {KXEngineProtocol::QWORD, 9, -(std::int64_t{1} << 40), Value(-(std::int64_t{1} << 40))},
      {KXEngineProtocol::OBJECT, 9, std::int64_t{1} << 40, Value(std::int64_t{1} << 40)},
      {KXEngineProtocol::FLOAT, 0, 0, Value(1.5f)},
      {KXEngineProtocol::DOUBLE, 0, 0, Value(2.25)},
      {KXEngineProtocol::STRING, 0, 0, Value("txt")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    VarData data = MakeData(c.intVal, c.int64Val);
    Value v = VarListUtil::ToObject(data, c.type);
    EXPECT_EQ(v, c.expected);
    EXPECT_EQ(v.Kind(), c.expected.Kind());
    // The self-typed form reads the same fields by its own tag.
    VarListItem item;
    item.set_type(static_cast<KXEngineProtocol::VarListDataTypes>(c.type));
    item.set_intval(c.intVal);
    item.set_int64val(c.int64Val);
    item.set_floatval(1.5f);
    item.set_doubleval(2.25);
    item.set_stringval("txt");
    EXPECT_EQ(VarListUtil::ToObject(item), c.expected);
  }
}

TEST(VarListUtilToObject, UnknownAndUnnamedTypesAreNotSupported) {
  VarData data = MakeData(1);
  // The type comes in as a plain int, so negative and very large numbers can reach the conversion
  // and have to be refused like any other type without a rule.
  for (int type : {0, 9, -1, 1000}) {
    SCOPED_TRACE(type);
    try {
      (void)VarListUtil::ToObject(data, type);
      // Reached only if the call returned. The try block is used instead of EXPECT_THROW because
      // the message is compared too.
      ADD_FAILURE() << "no exception";
    } catch (const NotSupportedException& e) {
      EXPECT_STREQ(e.what(), "Specified method is not supported.");
    }
  }
  VarListItem item;  // tag UNKNOWN
  EXPECT_THROW((void)VarListUtil::ToObject(item), NotSupportedException);
}

// Enums are tagged by their underlying type: the 32-bit one becomes DWORD and the 16-bit one WORD.
enum class Signed32 : std::int32_t { A = -5 };
enum class Unsigned16 : std::uint16_t { B = 65000 };

struct ReadObjectCase {
  const char* name;
  Value value;
  KXEngineProtocol::VarListDataTypes tag;
  std::int32_t intVal;
  std::int64_t int64Val;
};

// Sentinels show which field a conversion wrote and that the others were left alone.
VarListItem Sentinel() {
  VarListItem item;
  // None of the conversions tested against this item produces OBJECT, so an OBJECT tag left
  // afterwards means that the tag was not written.
  item.set_type(KXEngineProtocol::OBJECT);
  item.set_intval(111);
  item.set_int64val(222);
  item.set_floatval(3.5f);
  item.set_doubleval(4.5);
  item.set_stringval("old");
  return item;
}

TEST(VarListUtilReadObject, WritesOneFieldAndTag) {
  // 222 in the last column and 111 in the intval column are untouched sentinels. Unsigned values
  // keep their bits: 4294967295 is stored as -1. Narrow unsigned values are widened without sign,
  // so 65535 stays 65535, although ToObject would read that WORD back as -1. A bool shares the
  // BYTE tag and so comes back as a uint8.
  const ReadObjectCase cases[] = {
      {"true", Value(true), KXEngineProtocol::BYTE, 1, 222},
      {"false", Value(false), KXEngineProtocol::BYTE, 0, 222},
      {"uint32 max", Value(std::uint32_t{4294967295u}), KXEngineProtocol::DWORD, -1, 222},
      {"int32", Value(std::int32_t{-9}), KXEngineProtocol::DWORD, -9, 222},
      {"int32 enum", Value(Signed32::A), KXEngineProtocol::DWORD, -5, 222},
      {"uint16 enum", Value(Unsigned16::B), KXEngineProtocol::WORD, 65000, 222},
      {"uint8", Value(std::uint8_t{200}), KXEngineProtocol::BYTE, 200, 222},
      {"int16", Value(std::int16_t{-2}), KXEngineProtocol::WORD, -2, 222},
      {"uint16", Value(std::uint16_t{65535}), KXEngineProtocol::WORD, 65535, 222},
      {"int64", Value(std::int64_t{-3}), KXEngineProtocol::QWORD, 111, -3},
      {"uint64 above int64", Value(std::uint64_t{0x8000000000000001ull}), KXEngineProtocol::QWORD, 111,
       static_cast<std::int64_t>(0x8000000000000001ull)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VarListItem item = Sentinel();
    VarListUtil::ReadObject(item, c.value);
    EXPECT_EQ(item.type(), c.tag);
    EXPECT_EQ(item.intval(), c.intVal);
    EXPECT_EQ(item.int64val(), c.int64Val);
    EXPECT_EQ(item.floatval(), 3.5f);
    EXPECT_EQ(item.doubleval(), 4.5);
    EXPECT_EQ(item.stringval(), "old");
  }

  // One item takes three writes in a row without a reset, so the earlier payloads pile up beside
  // the newest and only the tag moves on.
  VarListItem item = Sentinel();
  VarListUtil::ReadObject(item, Value(0.25f));
  EXPECT_EQ(item.type(), KXEngineProtocol::FLOAT);
  EXPECT_EQ(item.floatval(), 0.25f);
  VarListUtil::ReadObject(item, Value(0.125));
  EXPECT_EQ(item.type(), KXEngineProtocol::DOUBLE);
  EXPECT_EQ(item.doubleval(), 0.125);
  VarListUtil::ReadObject(item, Value("new"));
  EXPECT_EQ(item.type(), KXEngineProtocol::STRING);
  EXPECT_EQ(item.stringval(), "new");
  EXPECT_EQ(item.intval(), 111);
  EXPECT_EQ(item.int64val(), 222);
}

TEST(VarListUtilReadObject, UnsupportedKindsFailAndLeaveTheItemUntouched) {
  // An int8 is refused even though uint8 is accepted; char16_t and wrapped objects have no tag
  // either.
  const Value rejected[] = {Value(std::int8_t{1}), Value(char16_t{u'x'}), Value::FromObject(std::make_shared<int>(3))};
  for (const Value& v : rejected) {
    SCOPED_TRACE(ValueKindName(v.Kind()));
    VarListItem item = Sentinel();
    try {
      VarListUtil::ReadObject(item, v);
      ADD_FAILURE() << "no exception";
    } catch (const NotSupportedException& e) {
      EXPECT_STREQ(e.what(), "Specified method is not supported.");
    }
    // Comparing the serialized bytes covers the tag and all five payload fields in one check.
    EXPECT_EQ(item.SerializeAsString(), Sentinel().SerializeAsString());

    VarList list;
    // A refused value must not leave a blank or half-filled item at the end of the list, which
    // would shift the arguments after it.
    EXPECT_THROW(VarListUtil::WriteArg(list, v), NotSupportedException);
    EXPECT_EQ(list.args_size(), 0);
  }
}

TEST(VarListUtilReadObject, NullIsAReferenceErrorBeforeAnythingIsTouched) {
  VarListItem item = Sentinel();
  // Null has its own exception type, so callers can tell a missing value from a kind that cannot
  // be sent.
  EXPECT_THROW(VarListUtil::ReadObject(item, Value()), NullReferenceException);
  EXPECT_EQ(item.SerializeAsString(), Sentinel().SerializeAsString());
  VarList list;
  EXPECT_THROW(VarListUtil::WriteArg(list, Value()), NullReferenceException);
  EXPECT_EQ(list.args_size(), 0);
}

TEST(VarListUtilWriteArg, AppendsFreshItemsInOrder) {
  VarList list;
  VarListUtil::WriteArg(list, Value(std::int32_t{7}));
  VarListUtil::WriteArg(list, Value("a"));
  VarListUtil::WriteArg(list, Value(true));
  ASSERT_EQ(list.args_size(), 3);
  EXPECT_EQ(list.args(0).type(), KXEngineProtocol::DWORD);
  EXPECT_EQ(list.args(0).intval(), 7);
  EXPECT_EQ(list.args(1).type(), KXEngineProtocol::STRING);
  EXPECT_EQ(list.args(1).stringval(), "a");
  EXPECT_EQ(list.args(1).intval(), 0);  // a new item carries nothing else
  EXPECT_EQ(list.args(2).type(), KXEngineProtocol::BYTE);
  EXPECT_EQ(list.args(2).intval(), 1);
}

TEST(VarListUtilTypedSetters, KeepStaleFieldsBesideTheTaggedOne) {
  VarListItem item = Sentinel();
  VarListUtil::ReadLong(item, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(item.type(), KXEngineProtocol::QWORD);
  EXPECT_EQ(item.int64val(), std::numeric_limits<std::int64_t>::min());
  // false is stored as 0 over the sentinel 111, while the int64 written just before stays behind
  // under a tag that no longer points to it.
  VarListUtil::ReadBool(item, false);
  EXPECT_EQ(item.type(), KXEngineProtocol::BYTE);
  EXPECT_EQ(item.intval(), 0);
  EXPECT_EQ(item.stringval(), "old");
  EXPECT_EQ(item.int64val(), std::numeric_limits<std::int64_t>::min());

  // The null check has to come before any write: the item still carries BYTE from ReadBool and the
  // old text.
  EXPECT_THROW(VarListUtil::ReadString(item, static_cast<const char*>(nullptr)), ArgumentNullException);
  EXPECT_EQ(item.type(), KXEngineProtocol::BYTE);
  EXPECT_EQ(item.stringval(), "old");
}

}  // namespace
}  // namespace kx
