// Every type code through both value forms.
#include <gtest/gtest.h>

#include "ProtocolTestSupport.h"
#include "core/Exceptions.h"
#include "protocol/MessageCodec.h"
#include "protocol/VarListTypes.h"

namespace {

namespace pb = KXEngineProtocol;
using kx::MessageCodec;
using kx::VarCarrier;
using kx::VarListTypes;
using kxtest::Bytes;
using kxtest::Hex;

// Checks the value builders and readers against a table of nine type codes and a few irregular
// inputs. A table row holds a code, the field that carries its value, the value, and the expected
// bytes in both forms. The first test takes the rows through building, encoding, parsing and
// reading back. The two forms differ in a point that shapes the calls: an item carries its type
// code, a VarData does not, so its reader has to be told the code.
struct TypeCase {
  int code;
  const char* name;
  VarCarrier carrier;
  VarListTypes::Carried value;
  const char* item;  // the VarListItem's bytes
  const char* data;  // the VarData's bytes
};

// BYTE 200 shows how the two byte columns relate: the item is 08 01 for the type and 10 C8 01 for
// the value, the VarData is the value alone under its own tag. C8 01 reads as 72 + 1 * 128.
// UNKNOWN encodes to nothing, since type 0 is a default and there is no value.
const TypeCase TYPE_CASES[] = {
    {0, "UNKNOWN", VarCarrier::None, std::monostate{}, "", ""},
    {1, "BYTE", VarCarrier::IntVal, std::int32_t{200}, "08 01 10 C8 01", "08 C8 01"},
    {2, "WORD", VarCarrier::IntVal, std::int32_t{-2}, "08 02 10 FE FF FF FF FF FF FF FF FF 01", "08 FE FF FF FF FF FF FF FF FF 01"},
    {3, "DWORD", VarCarrier::IntVal, std::int32_t{70000}, "08 03 10 F0 A2 04", "08 F0 A2 04"},
    {4, "QWORD", VarCarrier::Int64Val, std::int64_t{1} << 40, "08 04 18 80 80 80 80 80 20", "10 80 80 80 80 80 20"},
    {5, "FLOAT", VarCarrier::FloatVal, 0.5f, "08 05 25 00 00 00 3F", "1D 00 00 00 3F"},
    {6, "DOUBLE", VarCarrier::DoubleVal, 0.25, "08 06 29 00 00 00 00 00 00 D0 3F", "21 00 00 00 00 00 00 D0 3F"},
    {7, "STRING", VarCarrier::StringVal, std::string_view("ok"), "08 07 32 02 6F 6B", "2A 02 6F 6B"},
    {8, "OBJECT", VarCarrier::Int64Val, std::int64_t{-7}, "08 08 18 F9 FF FF FF FF FF FF FF FF 01", "10 F9 FF FF FF FF FF FF FF FF 01"},
};

TEST(VarListTypesTest, EveryCodeThroughItemAndData) {
  for (const TypeCase& c : TYPE_CASES) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VarListTypes::Name(c.code), c.name);
    EXPECT_EQ(VarListTypes::CarrierOf(c.code), c.carrier);

    const pb::VarListItem item = VarListTypes::MakeItem(c.code, c.value);
    const auto itemWire = MessageCodec::SerializeRequest(item);
    EXPECT_EQ(Hex(itemWire), Hex(Bytes(c.item)));
    const auto itemBack = MessageCodec::Parse<pb::VarListItem>(itemWire);
    ASSERT_NE(itemBack, nullptr);
    EXPECT_EQ(static_cast<int>(itemBack->type()), c.code);
    // Compares variants, so the alternative has to match as well as the number: an int64 200 would
    // not equal the row's int32 200.
    EXPECT_EQ(VarListTypes::ValueOf(*itemBack), c.value);

    const pb::VarData data = VarListTypes::MakeData(c.code, c.value);
    const auto dataWire = MessageCodec::SerializeRequest(data);
    EXPECT_EQ(Hex(dataWire), Hex(Bytes(c.data)));
    const auto dataBack = MessageCodec::Parse<pb::VarData>(dataWire);
    ASSERT_NE(dataBack, nullptr);
    EXPECT_EQ(VarListTypes::ValueOf(*dataBack, c.code), c.value);
  }
}

TEST(VarListTypesTest, NamedBuildersSetTypeAndCarrier) {
  EXPECT_EQ(Hex(MessageCodec::SerializeRequest(VarListTypes::Bool(true))), "08 01 10 01");
  // False is 0, the default of intVal, so the value drops out and the type code alone remains.
  EXPECT_EQ(Hex(MessageCodec::SerializeRequest(VarListTypes::Bool(false))), "08 01");
  EXPECT_EQ(Hex(MessageCodec::SerializeRequest(VarListTypes::Byte(255))), "08 01 10 FF 01");
  EXPECT_EQ(VarListTypes::Word(std::uint16_t{65535}).intval(), 65535);
  // 65535 and -1 share the same 16 bits but come out as different numbers, because the signedness
  // of the argument is kept when it widens to 32 bits.
  EXPECT_EQ(VarListTypes::Word(std::int16_t{-1}).intval(), -1);
  EXPECT_EQ(VarListTypes::Qword(5).type(), pb::QWORD);
  EXPECT_EQ(VarListTypes::Object(5).type(), pb::OBJECT);
  EXPECT_EQ(VarListTypes::Object(5).int64val(), 5);
}

TEST(VarListTypesTest, ReadersTakeOnlyTheTypesCarrier) {
  // A reused item may still hold an earlier value in another field.
  pb::VarListItem item = VarListTypes::Dword(4);
  item.set_int64val(99);
  item.set_stringval("stale");
  EXPECT_EQ(VarListTypes::ValueOf(item), VarListTypes::Carried(std::int32_t{4}));

  pb::VarData data;
  data.set_intval(1);
  data.set_stringval("text");
  EXPECT_EQ(VarListTypes::ValueOf(data, pb::STRING), VarListTypes::Carried(std::string_view("text")));
  EXPECT_EQ(VarListTypes::ValueOf(data, pb::BYTE), VarListTypes::Carried(std::int32_t{1}));
  // A value in a field other than the one its declared type selects reads as that field's default.
  EXPECT_EQ(VarListTypes::ValueOf(data, pb::QWORD), VarListTypes::Carried(std::int64_t{0}));
  EXPECT_EQ(VarListTypes::ValueOf(data, 9), VarListTypes::Carried(std::monostate{}));
  EXPECT_EQ(VarListTypes::Name(9), "");
  EXPECT_EQ(VarListTypes::CarrierOf(-1), VarCarrier::None);
}

TEST(VarListTypesTest, MismatchedValueIsRefused) {
  // The held alternative decides, not the size of the number: int64 1 would fit a DWORD and is
  // refused all the same. UNKNOWN and the unnamed code 42 have no carrier, so they refuse a value.
  EXPECT_THROW(VarListTypes::MakeItem(pb::DWORD, std::int64_t{1}), kx::ArgumentException);
  EXPECT_THROW(VarListTypes::MakeData(pb::STRING, 1.0), kx::ArgumentException);
  EXPECT_THROW(VarListTypes::MakeItem(pb::UNKNOWN, std::int32_t{1}), kx::ArgumentException);
  EXPECT_THROW(VarListTypes::MakeItem(42, std::int32_t{1}), kx::ArgumentException);
  // An unnamed type with no value keeps its number.
  EXPECT_EQ(static_cast<int>(VarListTypes::MakeItem(42, std::monostate{}).type()), 42);
}

TEST(VarListTypesTest, CommandIdIsTheFirstItem) {
  pb::VarList args;
  EXPECT_FALSE(VarListTypes::CommandId(args).has_value());
  *args.add_args() = VarListTypes::String("old");
  // BeginCommand empties the list before it writes the id, so the "old" argument is gone and the
  // size is 1. Further arguments therefore have to be added after this call.
  VarListTypes::BeginCommand(args, 999);
  ASSERT_EQ(args.args_size(), 1);
  EXPECT_EQ(args.args(0).type(), pb::DWORD);
  EXPECT_EQ(VarListTypes::CommandId(args), 999);
  // The receivers read the first item's intVal whatever its type.
  pb::VarList odd;
  *odd.add_args() = VarListTypes::Byte(7);
  EXPECT_EQ(VarListTypes::CommandId(odd), 7);
}

}  // namespace
