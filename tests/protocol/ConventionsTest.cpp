// How every message decodes and encodes: unknown fields, repeated enumerations, open enumerations,
// repeated occurrences, malformed bodies, invalid UTF-8, and -0.0 on the client's send path.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ProtocolTestSupport.h"
#include "core/Exceptions.h"
#include "protocol/MessageCodec.h"
#include "protocol/OpcodeTable.h"
#include "protocol/VarListTypes.h"
#include "support/TestSupport.h"

namespace {

namespace pb = KXEngineProtocol;
using engine::LogType;
using kx::MessageCodec;
using kx::VarListTypes;
using kxtest::Bytes;
using kxtest::Hex;

class ConventionsTest : public kxtest::EngineTest {};

struct UnknownCase {
  const char* name;
  const char* field;  // an undeclared field, or a declared number with another wire type
};

// Spliced between two declared fields of a RemoveSceneObjectMsg (domain 3 ... ObjId 300).
const UnknownCase UNKNOWN_FIELDS[] = {
    {"varint", "48 96 01"},                                  // field 9
    {"fixed64", "79 01 02 03 04 05 06 07 08"},               // field 15
    {"length-delimited", "52 03 61 62 63"},                  // field 10
    {"fixed32", "5D 01 02 03 04"},                           // field 11
    {"group", "63 08 01 12 01 7A 64"},                       // field 12, with fields inside, up to its end
    {"nested group", "63 6B 08 01 6C 64"},                   // a group inside a group
    {"large field number", "F8 FF FF FF 0F 01"},             // field 2^29 - 1
    {"declared number, length-delimited", "12 02 08 09"},    // ObjId (field 2) as wire type 2
    {"declared number, fixed32", "0D 01 00 00 00"},          // domain (field 1) as wire type 5
};

TEST_F(ConventionsTest, UnknownFieldsAreSkippedAndNotReencoded) {
  for (const UnknownCase& c : UNKNOWN_FIELDS) {
    SCOPED_TRACE(c.name);
    const auto body = Bytes(std::string("08 03 ") + c.field + " 10 AC 02");
    const auto message = MessageCodec::Parse<pb::RemoveSceneObjectMsg>(body);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->syncdatadomaintype(), 3);
    EXPECT_EQ(message->objid(), 300);
    EXPECT_TRUE(message->GetReflection()->GetUnknownFields(*message).empty());
    EXPECT_EQ(Hex(MessageCodec::SerializeRequest(*message)), "08 03 10 AC 02");
  }
  EXPECT_EQ(log.Entries().size(), 0u);
}

TEST_F(ConventionsTest, UnknownFieldsInsideSubMessagesAreDroppedToo) {
  // ServerCustomMsg { CustomArgs { item { DWORD 7, field 9 } } } with field 9 unknown to VarListItem.
  const auto message = MessageCodec::Parse<pb::ServerCustomMsg>(Bytes("12 08 0A 06 08 03 10 07 48 01"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(VarListTypes::CommandId(message->customargs()), 7);
  EXPECT_EQ(Hex(MessageCodec::SerializeRequest(*message)), "12 06 0A 04 08 03 10 07");
}

TEST_F(ConventionsTest, LoginTokenUnderFieldOneIsSkipped) {
  const auto token = MessageCodec::Parse<pb::LoginTokenMsg>(Bytes("0A 02 61 62"));
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(token->token(), "");
  EXPECT_EQ(MessageCodec::RequestSize(*token), 0u);
}

TEST_F(ConventionsTest, RepeatedEnumerationReadsPackedAndUnpacked) {
  struct Case {
    const char* wire;
    std::vector<int> types;
  };
  const Case cases[] = {
      {"1A 03 03 07 04", {3, 7, 4}},
      {"18 03 18 07 18 04", {3, 7, 4}},
      {"18 03 1A 02 07 04 18 01", {3, 7, 4, 1}},  // both forms in one entry accumulate in order
      {"1A 00", {}},
      {"1A 0B 2A FF FF FF FF FF FF FF FF FF 01", {42, -1}},  // unnamed values are kept, -1 takes ten bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wire);
    const auto entry = MessageCodec::Parse<pb::DeclareRecDictEntry>(Bytes(c.wire));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::vector<int>(entry->reccoltypes().begin(), entry->reccoltypes().end()), c.types);
    // Always written packed.
    pb::DeclareRecDictEntry again;
    for (int t : c.types) again.add_reccoltypes(static_cast<pb::VarListDataTypes>(t));
    EXPECT_EQ(Hex(MessageCodec::SerializeRequest(*entry)), Hex(MessageCodec::SerializeRequest(again)));
  }
  EXPECT_EQ(Hex(MessageCodec::SerializeRequest(*MessageCodec::Parse<pb::DeclareRecDictEntry>(Bytes("18 03 18 07 18 04")))),
            "1A 03 03 07 04");
}

TEST_F(ConventionsTest, OutOfRangeEnumValuesAreKept) {
  const auto target = MessageCodec::Parse<pb::RecOpTarget>(Bytes("10 07 20 01"));
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(static_cast<int>(target->objidtype()), 7);
  EXPECT_EQ(Hex(MessageCodec::SerializeRequest(*target)), "10 07 20 01");

  const auto item = MessageCodec::Parse<pb::VarListItem>(Bytes("08 FB FF FF FF FF FF FF FF FF 01 10 05"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(static_cast<int>(item->type()), -5);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(VarListTypes::ValueOf(*item)));
}

TEST_F(ConventionsTest, RepeatedOccurrencesReplaceMergeOrAppend) {
  // A scalar twice: the last wins. A sub-message twice: merged. List elements: appended.
  const auto message =
      MessageCodec::Parse<pb::AddSceneObjectMsg>(Bytes("18 01 18 02 22 05 0D 00 00 80 3F 22 05 15 00 00 00 40 "
                                                       "2A 02 08 01 2A 02 08 02"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->objcfgid(), 2);
  EXPECT_EQ(message->objpos().x(), 1.0f);
  EXPECT_EQ(message->objpos().y(), 2.0f);
  ASSERT_EQ(message->objattrs_size(), 2);
  EXPECT_EQ(message->objattrs(1).attridx(), 2);
}

TEST_F(ConventionsTest, FloatsAtZeroNaNAndEquality) {
  pb::Position position;
  position.set_x(std::numeric_limits<float>::quiet_NaN());
  const auto decoded = MessageCodec::Parse<pb::Position>(MessageCodec::SerializeRequest(position));
  ASSERT_NE(decoded, nullptr);
  EXPECT_TRUE(std::isnan(decoded->x()));
  EXPECT_EQ(MessageCodec::RequestSize(position), 5u);
  EXPECT_FALSE(kxtest::SameMessage(*decoded, position));  // NaN never matches
}

TEST_F(ConventionsTest, MalformedBodiesAreDroppedWithAnErrorLine) {
  const char* bodies[] = {
      "08",                 // truncated varint
      "08 FF FF FF FF FF FF FF FF FF FF 01",  // varint longer than ten bytes
      "12 05 61 62",        // length beyond the end
      "00 08 01",           // a zero tag
      "08 01 00",           // a zero tag after a field
      "0C",                 // an end-group without its start
      "0B 08 01",           // a group that never ends
      "0F 00 00 00 00",     // wire type 7
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    log.Clear();
    EXPECT_EQ(MessageCodec::ParseBody(pb::STOC_ERROR_CODE, Bytes(body)), nullptr);
    EXPECT_EQ(log.Count(LogType::Error, "KXEngineProtocol.ServerErrorCodeMsg"), 1);
  }
}

TEST_F(ConventionsTest, InvalidUtf8DropsTheWholeMessage) {
  // LoginTokenMsg { Token: C3 28 }: a lead byte followed by a byte that cannot continue it.
  EXPECT_EQ(MessageCodec::ParseBody(pb::STOC_LOGIN_TOKEN, Bytes("12 02 C3 28")), nullptr);
  EXPECT_EQ(log.Count(LogType::Error), 1);
  EXPECT_EQ(log.Count(LogType::Error, "KXEngineProtocol.LoginTokenMsg"), 1);
  // The runtime's own detail names the field, as a warning beside the error line.
  EXPECT_EQ(log.Count(LogType::Warning, "KXEngineProtocol.LoginTokenMsg.Token"), 1);

  // Deep inside a custom message's item, the message named is the one that was dropped.
  log.Clear();
  EXPECT_EQ(MessageCodec::ParseBody(pb::STOC_CUSTOM, Bytes("12 0A 0A 08 08 07 32 04 61 FF 62 63")), nullptr);
  EXPECT_EQ(log.Count(LogType::Error, "KXEngineProtocol.ServerCustomMsg"), 1);

  // Valid multi-byte text passes.
  const auto ok = MessageCodec::ParseBody(pb::STOC_LOGIN_TOKEN, Bytes("12 02 C3 A9"));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(static_cast<const pb::LoginTokenMsg&>(*ok).token(), "\xC3\xA9");
}

TEST_F(ConventionsTest, OpcodesWithoutParserYieldNothingSilently) {
  for (int opcode : {0, 1, 8, 99, 100, 120, 135, 137, 199, 200, 208, 255, 256, -1}) {
    SCOPED_TRACE(opcode);
    EXPECT_EQ(MessageCodec::ParseBody(opcode, Bytes("08 01")), nullptr);
  }
  EXPECT_EQ(log.Entries().size(), 0u);
}

TEST_F(ConventionsTest, CompressedTwinsParseAsTheirUncompressedOpcode) {
  const std::pair<int, int> twins[] = {{106, 201}, {116, 202}, {113, 203}, {124, 204}, {130, 205}, {131, 206}, {126, 207}};
  for (auto [plain, compressed] : twins) {
    SCOPED_TRACE(compressed);
    const auto a = MessageCodec::ParseBody(plain, Bytes("08 05"));
    const auto b = MessageCodec::ParseBody(compressed, Bytes("08 05"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetDescriptor(), b->GetDescriptor());
    EXPECT_TRUE(kxtest::SameMessage(*a, *b));
  }
}

TEST_F(ConventionsTest, NegativeZeroIsNotWrittenOnTheSendPath) {
  pb::ClientCustomMsg request;
  VarListTypes::BeginCommand(*request.mutable_customargs(), 9);
  *request.mutable_customargs()->add_args() = VarListTypes::Float(-0.0f);
  *request.mutable_customargs()->add_args() = VarListTypes::Double(-0.0);
  *request.mutable_customargs()->add_args() = VarListTypes::Float(-1.5f);

  // The generated code alone writes the -0.0 values as their sign bit.
  EXPECT_EQ(Hex(request.SerializeAsString()),
            "0A 25 0A 04 08 03 10 09 0A 07 08 05 25 00 00 00 80 0A 0B 08 06 29 00 00 00 00 00 00 00 80 "
            "0A 07 08 05 25 00 00 C0 BF");
  // The send path writes the type alone, as for +0.0; other negative values are untouched.
  const std::string expected = "0A 17 0A 04 08 03 10 09 0A 02 08 05 0A 02 08 06 0A 07 08 05 25 00 00 C0 BF";
  EXPECT_EQ(Hex(MessageCodec::SerializeRequest(request)), expected);
  EXPECT_EQ(MessageCodec::RequestSize(request), Bytes(expected).size());
  // The caller's message is left as it was.
  EXPECT_TRUE(std::signbit(request.customargs().args(1).floatval()));

  // The bare item: a FLOAT holding -0.0 is its type alone and reads back as 0.0.
  const auto item = MessageCodec::SerializeRequest(VarListTypes::Float(-0.0f));
  EXPECT_EQ(Hex(item), "08 05");
  const auto back = MessageCodec::Parse<pb::VarListItem>(item);
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(std::signbit(back->floatval()));
}

TEST_F(ConventionsTest, NormaliseReachesListsAndSubMessages) {
  pb::AddMoreObjectMsg batch;
  batch.add_addsceneobjmsgs()->mutable_objpos()->set_z(-0.0f);
  batch.add_addsceneobjmsgs()->mutable_objpos()->set_x(2.0f);
  EXPECT_TRUE(MessageCodec::HasNegativeZero(batch));
  MessageCodec::NormaliseNegativeZero(batch);
  EXPECT_FALSE(MessageCodec::HasNegativeZero(batch));
  EXPECT_FALSE(std::signbit(batch.addsceneobjmsgs(0).objpos().z()));
  EXPECT_EQ(batch.addsceneobjmsgs(1).objpos().x(), 2.0f);
}

TEST_F(ConventionsTest, SerializeRefusesAShortBuffer) {
  pb::LoginRequestMsg login;
  login.set_account("account");
  std::vector<std::uint8_t> buffer(8, 0xEE);
  try {
    MessageCodec::SerializeRequest(login, std::span(buffer).first(8));
    ADD_FAILURE() << "no exception";
  } catch (const kx::ArgumentException& e) {
    EXPECT_EQ(e.ParamName(), "buffer");
  }
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(8, 0xEE));
  buffer.resize(9);
  EXPECT_EQ(MessageCodec::SerializeRequest(login, buffer), 9u);
  EXPECT_EQ(Hex(buffer), "0A 07 61 63 63 6F 75 6E 74");
}

TEST_F(ConventionsTest, ParsingAlwaysStartsFromANewMessage) {
  const auto first = MessageCodec::ParseBody(pb::STOC_ERROR_CODE, Bytes("08 05"));
  const auto second = MessageCodec::ParseBody(pb::STOC_ERROR_CODE, Bytes(""));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(static_cast<const pb::ServerErrorCodeMsg&>(*second).errorcode(), 0);
}

}  // namespace
