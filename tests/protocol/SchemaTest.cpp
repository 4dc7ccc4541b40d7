// The shape of the five schema files as other code relies on it: declaration order (it fixes the
// descriptor positions), the enumerations' values, and a round trip of every message with every
// field set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <google/protobuf/descriptor.pb.h>

#include "ProtocolTestSupport.h"
#include "protocol/MessageCodec.h"
#include "support/TestSupport.h"

namespace {

namespace pb = KXEngineProtocol;
using google::protobuf::Descriptor;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// Pins the generated descriptors of five schema files to literal lists, then sends filled messages
// through the codec and back. The first three tests read names, values and field kinds from the
// descriptors, with MessageNames and EnumValues turning a file or an enumeration into strings that
// are compared as a whole. RoundTripTest takes its message types from AllMessageTypes, builds a
// message by reflection in FillEveryField, encodes and parses it, and lets ExpectEveryFieldSet
// walk the result. Fill and check are a pair: both count on two elements per repeated field and on
// non-default single values.
std::vector<std::string> MessageNames(const FileDescriptor* file) {
  std::vector<std::string> names;
  for (int i = 0; i < file->message_type_count(); ++i) names.push_back(file->message_type(i)->name());
  return names;
}

// Joins name and number in declaration order, so a rename, a renumbering or a reordering changes
// the list. Position and number can differ: RELOCATE is at index 2 of MotionMode and comes out as
// "RELOCATE=4".
std::vector<std::string> EnumValues(const EnumDescriptor* type) {
  std::vector<std::string> values;
  for (int i = 0; i < type->value_count(); ++i) {
    values.push_back(type->value(i)->name() + "=" + std::to_string(type->value(i)->number()));
  }
  return values;
}

TEST(SchemaTest, FilesDeclareTheirMessagesInOrder) {
  const FileDescriptor* varList = pb::VarListItem::descriptor()->file();
  const FileDescriptor* c2s = pb::LoginRequestMsg::descriptor()->file();
  const FileDescriptor* s2c = pb::PlayerInfo::descriptor()->file();
  EXPECT_EQ(varList->name(), "VarList.proto");
  EXPECT_EQ(varList->package(), "KXEngineProtocol");
  EXPECT_EQ(varList->dependency_count(), 0);
  ASSERT_EQ(c2s->dependency_count(), 1);
  EXPECT_EQ(c2s->dependency(0), varList);
  ASSERT_EQ(s2c->dependency_count(), 1);
  EXPECT_EQ(s2c->dependency(0), varList);

  EXPECT_EQ(MessageNames(varList), (std::vector<std::string>{"VarListItem", "VarList", "VarDataList", "VarData"}));
  EXPECT_EQ(MessageNames(c2s),
            (std::vector<std::string>{"LoginRequestMsg", "LoginRequestWithSessionMsg", "CreateRoleRequestMsg",
                                      "DeleteRoleRequestMsg", "ChooseRoleRequestMsg", "ClientReadyMsg",
                                      "ClientCustomMsg", "AckSrvTimeChkMsg"}));
  EXPECT_EQ(MessageNames(s2c),
            (std::vector<std::string>{
                "PlayerInfo", "LoginSuccessMsg", "DeclareAttrEntry", "DeclareAttrDictMsg", "DeclareRecDictEntry",
                "DeclareRecDictMsg", "SetAttrEntry", "EnterSceneMsg", "LeaveSceneMsg", "Position",
                "AddSceneObjectMsg", "RemoveSceneObjectMsg", "SetSceneAttrMsg", "SetObjectAttrEntry",
                "SetObjectAttrMsg", "CreateCViewMsg", "DeleteCViewMsg", "SetViewAttrMsg", "CViewAddMsg",
                "CViewRemoveMsg", "ObjInCViewPosChangeMsg", "RecOpTarget", "RecAddRowMsg", "RecRmRowMsg",
                "SetRecEntry", "RecChangeMsg", "ClearRecMsg", "ServerCustomMsg", "LocateObjMsg",
                "ServerBatchCustomMsg", "SetMultiObjAttrsMsg", "AddMoreObjectMsg", "RemoveMoreObjectMsg",
                "ServerErrorCodeMsg", "TimeChkMsg", "LoginTokenMsg"}));

  // Each enumeration sits alone in its file or after the messages.
  EXPECT_EQ(varList->enum_type_count(), 1);
  EXPECT_EQ(s2c->enum_type_count(), 1);
  EXPECT_EQ(c2s->enum_type_count(), 0);
  EXPECT_EQ(pb::Opcodes_descriptor()->file()->message_type_count(), 0);
  EXPECT_EQ(pb::MotionMode_descriptor()->file()->message_type_count(), 0);
}

// The gaps are part of the expectation: no opcode has 120 to 123, 127 to 129 or 135, and
// MotionMode jumps from 1 to 4. A value added in a gap makes the vector longer and fails the test,
// so a new opcode has to be entered here as well.
TEST(SchemaTest, EnumerationsHoldExactlyTheirValues) {
  EXPECT_EQ(EnumValues(pb::VarListDataTypes_descriptor()),
            (std::vector<std::string>{"UNKNOWN=0", "BYTE=1", "WORD=2", "DWORD=3", "QWORD=4", "FLOAT=5", "DOUBLE=6",
                                      "STRING=7", "OBJECT=8"}));
  EXPECT_EQ(EnumValues(pb::ObjectIDTypes_descriptor()),
            (std::vector<std::string>{"SceneObject=0", "CViewObject=1", "Scene=2", "CView=3"}));
  EXPECT_EQ(EnumValues(pb::MotionMode_descriptor()), (std::vector<std::string>{"STOP=0", "MOVE=1", "RELOCATE=4"}));
  EXPECT_EQ(
      EnumValues(pb::Opcodes_descriptor()),
      (std::vector<std::string>{
          "CTOS_MSG_BEGIN=0", "CTOS_CLI_LOGIN=1", "CTOS_CLI_CREATE_ROLE=2", "CTOS_CLI_DELETE_ROLE=3",
          "CTOS_CLI_CHOOSE_ROLE=4", "CTOS_CLI_READY=5", "CTOS_CLI_CUSTOM=6", "CTOS_CLI_LOGIN_WITH_SESSION=7",
          "CTOS_ACK_SRV_TIME_CHK=8", "CTOS_MSG_END=99", "STOC_MSG_BEGIN=100", "STOC_LOGIN_SUCCEED=101",
          "STOC_ATTR_DICT=102", "STOC_REC_DICT=103", "STOC_PLAYER_ENTER_SCENE=104", "STOC_PLAYER_LEAVE_SCENE=105",
          "STOC_ADD_OBJECT=106", "STOC_REMOVE_OBJECT=107", "STOC_SCENE_ATTR=108", "STOC_OBJ_ATTR=109",
          "STOC_CREATE_CVIEW=110", "STOC_DELETE_CVIEW=111", "STOC_CVIEW_ATTR=112", "STOC_ADD_CVIEW=113",
          "STOC_REMOVE_CVIEW=114", "STOC_OBJ_IN_CVIEW_POS_CHANGE=115", "STOC_REC_ADD_ROW=116", "STOC_REC_RM_ROW=117",
          "STOC_REC_CHANGE=118", "STOC_CLEAR_REC=119", "STOC_CUSTOM=124", "STOC_LOCATE_OBJ=125",
          "STOC_BATCH_CUSTOM=126", "STOC_MULTI_OBJ_ATTRS=130", "STOC_ADD_MORE_OBJECT=131",
          "STOC_REMOVE_MORE_OBJECT=132", "STOC_ERROR_CODE=133", "STOC_TIME_CHK=134", "STOC_LOGIN_TOKEN=136",
          "STOC_MSG_END=199", "STOC_COMPRESSED_MSG_BEGIN=200", "STOC_CP_ADD_OBJECT=201", "STOC_CP_REC_ADD_ROW=202",
          "STOC_CP_ADD_CVIEW=203", "STOC_CP_CUSTOM=204", "STOC_CP_OBJ_ATTRS=205", "STOC_CP_ADD_MORE_OBJECT=206",
          "STOC_CP_BATCH_CUSTOM=207", "STOC_COMPRESSED_MSG_END=299"}));
}

// The schema's field kinds only: no option, no presence label, no packing beyond proto3's default,
// and a one-byte tag for every field.
TEST(SchemaTest, FieldsUseOnlyTheProtocolsKinds) {
  for (const FileDescriptor* file : {pb::VarListItem::descriptor()->file(), pb::LoginRequestMsg::descriptor()->file(),
                                     pb::PlayerInfo::descriptor()->file(), pb::Opcodes_descriptor()->file(),
                                     pb::MotionMode_descriptor()->file()}) {
    SCOPED_TRACE(file->name());
    google::protobuf::FileDescriptorProto proto;
    file->CopyTo(&proto);
    EXPECT_EQ(proto.syntax(), "proto3");
    EXPECT_FALSE(proto.has_options());
    for (int i = 0; i < file->message_type_count(); ++i) {
      const Descriptor* type = file->message_type(i);
      EXPECT_EQ(type->nested_type_count(), 0);
      // A proto3 scalar marked optional sits in a synthetic oneof, which this count includes, so
      // zero rules out such scalars as well as written oneofs.
      EXPECT_EQ(type->oneof_decl_count(), 0);
      for (int j = 0; j < type->field_count(); ++j) {
        const FieldDescriptor* field = type->field(j);
        SCOPED_TRACE(field->full_name());
        // A tag is the field number times 8 plus the wire type. Number 15 gives at most 15 * 8 + 7
        // = 127, which fits one varint byte; number 16 starts at 128 and needs two.
        EXPECT_LT(field->number(), 16);
        EXPECT_FALSE(field->has_presence() && field->message_type() == nullptr);
        // type() is finer than cpp_type(): sint32 and int32 share a C++ type, as do bytes and
        // string, yet their encoding or UTF-8 rules differ. FillEveryField switches on cpp_type()
        // and would not notice such a change.
        switch (field->type()) {
          case FieldDescriptor::TYPE_INT32:
          case FieldDescriptor::TYPE_INT64:
          case FieldDescriptor::TYPE_BOOL:
          case FieldDescriptor::TYPE_FLOAT:
          case FieldDescriptor::TYPE_DOUBLE:
          case FieldDescriptor::TYPE_STRING:
          case FieldDescriptor::TYPE_ENUM:
          case FieldDescriptor::TYPE_MESSAGE:
            break;
          default:
            ADD_FAILURE() << "unexpected field type " << field->type_name();
        }
        // The one repeated enumeration of the schema is RecColTypes.
        if (field->is_repeated() && field->type() == FieldDescriptor::TYPE_ENUM) {
          EXPECT_EQ(field->full_name(), "KXEngineProtocol.DeclareRecDictEntry.RecColTypes");
          EXPECT_TRUE(field->is_packed());
        }
      }
    }
  }
}

// Fills every field with a value that is not its default: repeated fields get two elements, enums a
// named non-zero value, strings text beyond ASCII.
void FillEveryField(Message& message, int seed) {
  // Walking the fields by reflection means that a field added to the schema is filled without a
  // change here. No message type may contain itself, directly or through another, or the recursion
  // below would not end.
  const Descriptor* type = message.GetDescriptor();
  const Reflection* r = message.GetReflection();
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* f = type->field(i);
    const int n = f->is_repeated() ? 2 : 1;
    for (int k = 0; k < n; ++k) {
      // Spreads the values over seeds, fields and elements, so that swapped fields show up. With
      // seed 1, field 0 gets v = 31 + 0 + 0 + 1 = 32 and, if repeated, 33 for its second element;
      // field 1 starts at 39. The cases below need v above zero, so the seed must not be negative.
      const int v = seed * 31 + i * 7 + k + 1;
      switch (f->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
          // Reflection has separate calls for repeated and single fields, and the wrong one aborts
          // the program, hence the choice in these cases. The minus sign gives the longest varint:
          // a negative int32 is sign-extended to 64 bits and takes ten bytes.
          f->is_repeated() ? r->AddInt32(&message, f, -v) : r->SetInt32(&message, f, -v);
          break;
        case FieldDescriptor::CPPTYPE_INT64:
          // The low 40 bits are zero, so a value cut to 32 bits would arrive as 0: v = 32 becomes
          // 2^45. v is widened first because an int is too narrow for the shift.
          f->is_repeated() ? r->AddInt64(&message, f, std::int64_t{v} << 40) : r->SetInt64(&message, f, std::int64_t{v} << 40);
          break;
        case FieldDescriptor::CPPTYPE_BOOL:
          f->is_repeated() ? r->AddBool(&message, f, true) : r->SetBool(&message, f, true);
          break;
        case FieldDescriptor::CPPTYPE_FLOAT:
          f->is_repeated() ? r->AddFloat(&message, f, v + 0.25f) : r->SetFloat(&message, f, v + 0.25f);
          break;
        case FieldDescriptor::CPPTYPE_DOUBLE:
          f->is_repeated() ? r->AddDouble(&message, f, v / 3.0) : r->SetDouble(&message, f, v / 3.0);
          break;
        case FieldDescriptor::CPPTYPE_STRING: {
          // The accented letter takes two bytes, so v = 32 gives four characters in five bytes.
          // The text has to be valid UTF-8, since proto3 parsing rejects a string field that is
          // not.
          const std::string text = "v\xC3\xA9" + std::to_string(v);
          f->is_repeated() ? r->AddString(&message, f, text) : r->SetString(&message, f, text);
          break;
        }
        case FieldDescriptor::CPPTYPE_ENUM: {
          const EnumDescriptor* e = f->enum_type();
          // Picks an index from 1 to value_count - 1 and so skips the first value, which proto3
          // requires to be zero. With v = 32 and the four values of ObjectIDTypes, 32 % 3 + 1 = 3
          // selects CView. The enumeration needs at least two values, or the remainder divides by
          // zero.
          const int number = e->value((v % (e->value_count() - 1)) + 1)->number();
          f->is_repeated() ? r->AddEnumValue(&message, f, number) : r->SetEnumValue(&message, f, number);
          break;
        }
        case FieldDescriptor::CPPTYPE_MESSAGE:
          // v is the seed one level down, so two elements of a repeated message differ: 32 leads
          // to a first value of 32 * 31 + 1 = 993, 33 to 1024.
          FillEveryField(f->is_repeated() ? *r->AddMessage(&message, f) : *r->MutableMessage(&message, f), v);
          break;
        default:
          ADD_FAILURE() << "a field kind the schema does not use: " << f->full_name();
      }
    }
  }
}

// Every field of the message and of its sub-messages is set (present, non-default, or two elements).
void ExpectEveryFieldSet(const Message& message) {
  const Descriptor* type = message.GetDescriptor();
  const Reflection* r = message.GetReflection();
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* f = type->field(i);
    SCOPED_TRACE(f->full_name());
    if (f->is_repeated()) {
      ASSERT_EQ(r->FieldSize(message, f), 2);
      if (f->message_type() != nullptr) {
        for (int k = 0; k < 2; ++k) ExpectEveryFieldSet(r->GetRepeatedMessage(message, f, k));
      }
    } else {
      // For a proto3 scalar without presence, HasField means that the value differs from the
      // default, so a field filled with zero would fail here.
      EXPECT_TRUE(r->HasField(message, f));
      if (f->message_type() != nullptr) ExpectEveryFieldSet(r->GetMessage(message, f));
    }
  }
}

class RoundTripTest : public kxtest::EngineTest, public ::testing::WithParamInterface<const Descriptor*> {};

TEST_P(RoundTripTest, EveryFieldSurvives) {
  const Message* prototype = google::protobuf::MessageFactory::generated_factory()->GetPrototype(GetParam());
  std::unique_ptr<Message> original(prototype->New());
  FillEveryField(*original, 1);

  const std::vector<std::uint8_t> wire = kx::MessageCodec::SerializeRequest(*original);
  EXPECT_EQ(wire.size(), original->ByteSizeLong());
  EXPECT_EQ(kxtest::Hex(wire), kxtest::Hex(original->SerializeAsString()));

  const kx::MessagePtr decoded = kx::MessageCodec::Parse(*prototype, wire);
  ASSERT_NE(decoded, nullptr);
  EXPECT_TRUE(kxtest::SameMessage(*decoded, *original)) << decoded->ShortDebugString();
  // Equality alone would also pass if the fill had left a field unset on both sides; this walk
  // rules that out.
  ExpectEveryFieldSet(*decoded);
  EXPECT_EQ(kxtest::Hex(kx::MessageCodec::SerializeRequest(*decoded)), kxtest::Hex(wire));
  EXPECT_EQ(log.Entries().size(), 0u);
}

// Three files are enough because the other two hold no messages, which the first test checks. A
// message added to one of the three gets its round trip without further work.
std::vector<const Descriptor*> AllMessageTypes() {
  std::vector<const Descriptor*> types;
  for (const FileDescriptor* file : {pb::VarListItem::descriptor()->file(), pb::LoginRequestMsg::descriptor()->file(),
                                     pb::PlayerInfo::descriptor()->file()}) {
    for (int i = 0; i < file->message_type_count(); ++i) types.push_back(file->message_type(i));
  }
  return types;
}

INSTANTIATE_TEST_SUITE_P(Protocol, RoundTripTest, ::testing::ValuesIn(AllMessageTypes()),
                         [](const auto& info) { return info.param->name(); });

}  // namespace
