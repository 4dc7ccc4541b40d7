// The protocol's worked byte examples, each encoded and decoded.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>

#include "ProtocolTestSupport.h"
#include "protocol/MessageCodec.h"
#include "protocol/VarListTypes.h"
#include "support/TestSupport.h"

namespace {

namespace pb = KXEngineProtocol;
using kx::MessageCodec;
using kx::VarListTypes;
using kxtest::Bytes;
using kxtest::Hex;

// Holds a table of messages with their exact wire bytes and checks that the codec gets from one to
// the other in both directions. An Example pairs a factory function with hex text;
// WorkedExampleTest calls the factory, encodes the result, and parses the bytes back for
// comparison. Storing a function keeps the entries copyable, which a unique_ptr to a message would
// not, and builds a message when its test runs. Two separate tests at the end parse bytes directly
// to look at the presence of sub-messages.
struct Example {
  const char* name;
  std::function<std::unique_ptr<google::protobuf::Message>()> make;
  const char* wire;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failing parameter;
// without it the struct would appear as a dump of raw bytes.
void PrintTo(const Example& example, std::ostream* os) { *os << example.name; }

// T has to be named at the call: the generic lambdas passed in offer nothing to deduce it from,
// and it fixes the type behind their auto& parameter. Returning a pointer to the base Message lets
// one table hold many message types.
template <class T>
std::unique_ptr<google::protobuf::Message> Make(const std::function<void(T&)>& fill) {
  auto message = std::make_unique<T>();
  fill(*message);
  return message;
}

// Index 0 is the proto3 default and leaves no bytes, so an entry for attribute 0 starts directly
// with its value: 12 02 10 05 in the SetObjectAttrMsg example.
pb::SetAttrEntry Attr(int index, pb::VarData data) {
  pb::SetAttrEntry entry;
  entry.set_attridx(index);
  *entry.mutable_attrdata() = std::move(data);
  return entry;
}

const Example EXAMPLES[] = {
    {"AddSceneObjectMsg with position and one attribute",
     [] {
       return Make<pb::AddSceneObjectMsg>([](auto& m) {
         m.set_objid(300);
         m.set_objcfgid(1001);
         m.mutable_objpos()->set_x(1.5f);
         // Just two coordinates are set, and their tags 0D and 1D belong to fields 1 and 3. With
         // four bytes of float behind each tag the position is ten bytes long, hence the length
         // 0A. The object id 300 is AC 02, that is 44 + 2 * 128.
         m.mutable_objpos()->set_z(-2.0f);
         *m.add_objattrs() = Attr(3, VarListTypes::MakeData(pb::DWORD, 100));
       });
     },
     "10 AC 02 18 E9 07 22 0A 0D 00 00 C0 3F 1D 00 00 00 C0 2A 06 08 03 12 02 08 64"},
    {"AddSceneObjectMsg with an all-zero position", [] { return Make<pb::AddSceneObjectMsg>([](auto& m) { m.mutable_objpos(); }); },
     "22 00"},
    {"EnterSceneMsg", [] { return Make<pb::EnterSceneMsg>([](auto& m) { m.set_objid(12345), m.set_scenecfgid(7); }); },
     "10 B9 60 18 07"},
    {"empty EnterSceneMsg", [] { return Make<pb::EnterSceneMsg>([](auto&) {}); }, ""},
    {"domain -1 takes ten bytes", [] { return Make<pb::LeaveSceneMsg>([](auto& m) { m.set_syncdatadomaintype(-1); }); },
     "08 FF FF FF FF FF FF FF FF FF 01"},
    {"LocateObjMsg", [] { return Make<pb::LocateObjMsg>([](auto& m) { m.set_objid(300), m.mutable_pos()->set_x(1.5f); }); },
     "10 AC 02 1A 05 0D 00 00 C0 3F"},
    {"SetObjectAttrMsg for slot 3 of view 6",
     [] {
       return Make<pb::SetObjectAttrMsg>([](auto& m) {
         m.set_objidtype(pb::CViewObject);
         // Puts the slot in the high 32 bits and the view in the low ones: 3 * 2^32 + 6 =
         // 12884901894, on the wire 86 80 80 80 30. The cast comes before the shift because
         // shifting a 32-bit int by 32 is undefined.
         m.mutable_setattrinfo()->set_objid((std::int64_t{3} << 32) | 6);
         *m.mutable_setattrinfo()->add_objattrs() = Attr(0, VarListTypes::MakeData(pb::QWORD, std::int64_t{5}));
       });
     },
     "10 01 1A 0C 08 86 80 80 80 30 12 04 12 02 10 05"},
    {"SetAttrEntry without value", [] { return Make<pb::SetAttrEntry>([](auto&) {}); }, ""},
    {"CViewAddMsg",
     [] {
       return Make<pb::CViewAddMsg>([](auto& m) {
         m.set_cviewid(6), m.set_objindex(3), m.set_configid(20001);
         *m.add_objattrs() = Attr(4, VarListTypes::MakeData(pb::DWORD, 2));
       });
     },
     "08 06 10 03 18 A1 9C 01 22 06 08 04 12 02 08 02"},
    {"ObjInCViewPosChangeMsg",
     [] { return Make<pb::ObjInCViewPosChangeMsg>([](auto& m) { m.set_cviewid(6), m.set_oldobjindex(3), m.set_newobjindex(5); }); },
     "08 06 10 03 18 05"},
    {"RecAddRowMsg of two DWORD/STRING rows",
     [] {
       return Make<pb::RecAddRowMsg>([](auto& m) {
         m.mutable_rec()->set_objidtype(pb::SceneObject);
         m.mutable_rec()->set_objid(300);
         m.mutable_rec()->set_recindex(2);
         // The rows are flattened into one list, row after row: 1, a, 2, b. No row boundary is on
         // the wire, so the count of 2 is what divides the four values into rows of two.
         // SceneObject is 0 and leaves no bytes in the target.
         m.set_rowcount(2);
         auto* data = m.mutable_data();
         *data->add_args() = VarListTypes::MakeData(pb::DWORD, 1);
         *data->add_args() = VarListTypes::MakeData(pb::STRING, std::string_view("a"));
         *data->add_args() = VarListTypes::MakeData(pb::DWORD, 2);
         *data->add_args() = VarListTypes::MakeData(pb::STRING, std::string_view("b"));
       });
     },
     "0A 05 18 AC 02 20 02 18 02 22 12 0A 02 08 01 0A 03 2A 01 61 0A 02 08 02 0A 03 2A 01 62"},
    {"RecChangeMsg setting a FLOAT cell of the scene",
     [] {
       return Make<pb::RecChangeMsg>([](auto& m) {
         // Scene is 2, so unlike SceneObject it is written, as 10 02; the object id stays unset
         // and takes no bytes.
         m.mutable_rec()->set_objidtype(pb::Scene);
         m.mutable_rec()->set_recindex(1);
         auto* cell = m.add_data();
         cell->set_row(1);
         *cell->mutable_attrvalue() = VarListTypes::MakeData(pb::FLOAT, 0.5f);
       });
     },
     "0A 04 10 02 20 01 12 09 08 01 1A 05 1D 00 00 00 3F"},
    {"ClearRecMsg with an all-zero target", [] { return Make<pb::ClearRecMsg>([](auto& m) { m.mutable_rec(); }); }, "0A 00"},
    {"column types DWORD STRING QWORD",
     [] {
       return Make<pb::DeclareRecDictEntry>([](auto& m) {
         // A packed field: one tag 1A, the length 3, then the codes 03 07 04 without further tags.
         m.add_reccoltypes(pb::DWORD), m.add_reccoltypes(pb::STRING), m.add_reccoltypes(pb::QWORD);
       });
     },
     "1A 03 03 07 04"},
    {"attribute entry of type DWORD", [] { return Make<pb::DeclareAttrEntry>([](auto& m) { m.set_attrname("hp"), m.set_attrtype(pb::DWORD); }); },
     "0A 02 68 70 10 03"},
    {"attribute entry of type UNKNOWN", [] { return Make<pb::DeclareAttrEntry>([](auto& m) { m.set_attrname("hp"); }); },
     "0A 02 68 70"},
    {"DWORD item 0", [] { return Make<pb::VarListItem>([](auto& m) { m = VarListTypes::Dword(0); }); }, "08 03"},
    {"empty STRING item", [] { return Make<pb::VarListItem>([](auto& m) { m = VarListTypes::String(""); }); }, "08 07"},
    {"STRING item abc", [] { return Make<pb::VarListItem>([](auto& m) { m = VarListTypes::String("abc"); }); },
     "08 07 32 03 61 62 63"},
    {"list of the STRING item abc", [] { return Make<pb::VarList>([](auto& m) { *m.add_args() = VarListTypes::String("abc"); }); },
     "0A 07 08 07 32 03 61 62 63"},
    {"UNKNOWN item", [] { return Make<pb::VarListItem>([](auto&) {}); }, ""},
    {"list of an UNKNOWN item", [] { return Make<pb::VarList>([](auto& m) { m.add_args(); }); }, "0A 00"},
    {"VarData int 5", [] { return Make<pb::VarData>([](auto& m) { m.set_intval(5); }); }, "08 05"},
    {"DWORD item 5", [] { return Make<pb::VarListItem>([](auto& m) { m = VarListTypes::Dword(5); }); }, "08 03 10 05"},
    {"login with an empty password", [] { return Make<pb::LoginRequestMsg>([](auto& m) { m.set_account("ab"); }); },
     "0A 02 61 62"},
    {"role creation without a role",
     [] {
       return Make<pb::CreateRoleRequestMsg>([](auto& m) {
         *m.mutable_customargs()->add_args() = VarListTypes::Byte(1);
         *m.mutable_customargs()->add_args() = VarListTypes::String("cn");
       });
     },
     "1A 0E 0A 04 08 01 10 01 0A 06 08 07 32 02 63 6E"},
    {"choose role 0", [] { return Make<pb::ChooseRoleRequestMsg>([](auto&) {}); }, ""},
    {"delete role 0", [] { return Make<pb::DeleteRoleRequestMsg>([](auto&) {}); }, ""},
    {"custom command 4", [] { return Make<pb::ClientCustomMsg>([](auto& m) { VarListTypes::BeginCommand(*m.mutable_customargs(), 4); }); },
     "0A 06 0A 04 08 03 10 04"},
    {"custom command 0", [] { return Make<pb::ClientCustomMsg>([](auto& m) { VarListTypes::BeginCommand(*m.mutable_customargs(), 0); }); },
     "0A 04 0A 02 08 03"},
    {"command text go",
     [] {
       return Make<pb::ClientCustomMsg>([](auto& m) {
         // Has to run before the text is added, because it empties the list.
         VarListTypes::BeginCommand(*m.mutable_customargs(), 1);
         *m.mutable_customargs()->add_args() = VarListTypes::String("go");
       });
     },
     "0A 0E 0A 04 08 03 10 01 0A 06 08 07 32 02 67 6F"},
    {"role 0 of a login answer", [] { return Make<pb::PlayerInfo>([](auto&) {}); }, ""},
    {"login answer without roles", [] { return Make<pb::LoginSuccessMsg>([](auto&) {}); }, ""},
    {"ClientReadyMsg", [] { return Make<pb::ClientReadyMsg>([](auto&) {}); }, ""},
    {"AckSrvTimeChkMsg", [] { return Make<pb::AckSrvTimeChkMsg>([](auto&) {}); }, ""},
    {"TimeChkMsg", [] { return Make<pb::TimeChkMsg>([](auto&) {}); }, ""},
};

class WorkedExampleTest : public kxtest::EngineTest, public ::testing::WithParamInterface<Example> {};

TEST_P(WorkedExampleTest, EncodesAndDecodes) {
  const Example& example = GetParam();
  const auto message = example.make();
  const auto wire = Bytes(example.wire);

  EXPECT_EQ(Hex(MessageCodec::SerializeRequest(*message)), Hex(wire));
  EXPECT_EQ(MessageCodec::RequestSize(*message), wire.size());

  const kx::MessagePtr decoded = MessageCodec::Parse(*message, wire);
  ASSERT_NE(decoded, nullptr);
  // Equality includes presence: a set but empty sub-message differs from an absent one. Examples
  // such as 22 00 therefore also show that parsing keeps the distinction.
  EXPECT_TRUE(kxtest::SameMessage(*decoded, *message)) << decoded->ShortDebugString();
  EXPECT_EQ(log.Entries().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Protocol, WorkedExampleTest, ::testing::ValuesIn(EXAMPLES),
                         [](const auto& info) {
                           std::string name;
                           // GoogleTest accepts letters, digits and underscores here, so "domain
                           // -1 takes ten bytes" turns into domain__1_takes_ten_bytes. Two example
                           // names that differ just in replaced characters would clash. The cast
                           // is needed because isalnum is undefined for negative char values.
                           for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

TEST(WorkedExampleDecode, AbsentAndPresentSubMessagesStayApart) {
  const auto absent = MessageCodec::Parse<pb::AddSceneObjectMsg>(Bytes("10 AC 02"));
  ASSERT_NE(absent, nullptr);
  // Reading objpos() here would give a default position of zeros, the same as for 22 00 below, so
  // has_objpos() is what tells the two apart.
  EXPECT_FALSE(absent->has_objpos());
  const auto present = MessageCodec::Parse<pb::AddSceneObjectMsg>(Bytes("22 00"));
  ASSERT_NE(present, nullptr);
  EXPECT_TRUE(present->has_objpos());
  EXPECT_EQ(present->objpos().x(), 0.0f);

  // Zero bytes are a valid message with its fields at their defaults, so Parse returns an object
  // and not null.
  const auto entry = MessageCodec::Parse<pb::SetAttrEntry>(Bytes(""));
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->has_attrdata());
  const auto rec = MessageCodec::Parse<pb::RecRmRowMsg>(Bytes("10 04"));
  ASSERT_NE(rec, nullptr);
  EXPECT_FALSE(rec->has_rec());
  EXPECT_EQ(rec->row(), 4);
}

TEST(WorkedExampleDecode, ChooseRoleCarriesNoArgumentList) {
  pb::ChooseRoleRequestMsg choose;
  choose.set_rguid(77);
  const auto decoded = MessageCodec::Parse<pb::ChooseRoleRequestMsg>(MessageCodec::SerializeRequest(choose));
  ASSERT_NE(decoded, nullptr);
  // The type has a customargs field, but setting the role id leaves it absent: the tag 08 and 4D,
  // which is 77, are the full message.
  EXPECT_FALSE(decoded->has_customargs());
  EXPECT_EQ(Hex(MessageCodec::SerializeRequest(choose)), "08 4D");
}

}  // namespace
