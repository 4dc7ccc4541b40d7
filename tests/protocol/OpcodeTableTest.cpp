// The opcode tables the frame codec dispatches by.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ProtocolTestSupport.h"
#include "protocol/MessageCodec.h"
#include "protocol/OpcodeTable.h"

namespace {

namespace pb = KXEngineProtocol;
using kx::GameEventTypes;
using kx::OpcodeTable;

// Checks the tables that tie opcodes, message classes and game events together, in both the
// receiving and the sending direction. The expected receive rows are written out as plain numbers
// and class names, so a change in the table or in an enumeration value shows up as a mismatch. The
// same rows also supply the set of routed opcodes, from which the test of unrouted values works
// out what must find nothing.
struct ReceiveRow {
  int opcode;
  // The class name without its package, which the comparison puts in front.
  const char* type;
  int gameEvent;
};

// The receive table as the frame codec relies on it, in its order.
const ReceiveRow RECEIVE_ROWS[] = {
    {101, "LoginSuccessMsg", 4},        {102, "DeclareAttrDictMsg", 5},     {103, "DeclareRecDictMsg", 6},
    {104, "EnterSceneMsg", 7},          {105, "LeaveSceneMsg", 8},          {106, "AddSceneObjectMsg", 9},
    {107, "RemoveSceneObjectMsg", 10},  {108, "SetSceneAttrMsg", 11},       {109, "SetObjectAttrMsg", 12},
    {110, "CreateCViewMsg", 13},        {111, "DeleteCViewMsg", 14},        {112, "SetViewAttrMsg", 15},
    {113, "CViewAddMsg", 16},           {114, "CViewRemoveMsg", 17},        {115, "ObjInCViewPosChangeMsg", 18},
    {116, "RecAddRowMsg", 19},          {117, "RecRmRowMsg", 20},           {118, "RecChangeMsg", 21},
    {119, "ClearRecMsg", 22},           {124, "ServerCustomMsg", 23},       {126, "ServerBatchCustomMsg", 24},
    {125, "LocateObjMsg", 25},          {130, "SetMultiObjAttrsMsg", 28},   {131, "AddMoreObjectMsg", 29},
    {132, "RemoveMoreObjectMsg", 30},   {133, "ServerErrorCodeMsg", 31},    {134, "TimeChkMsg", 32},
    {136, "LoginTokenMsg", 34},         {201, "AddSceneObjectMsg", 9},      {202, "RecAddRowMsg", 19},
    {203, "CViewAddMsg", 16},           {204, "ServerCustomMsg", 23},       {207, "ServerBatchCustomMsg", 24},
    {205, "SetMultiObjAttrsMsg", 28},   {206, "AddMoreObjectMsg", 29},
};

TEST(OpcodeTableTest, ReceiveTableRowsInOrder) {
  const auto table = OpcodeTable::ReceiveTable();
  // Has to stop the test on a mismatch, because the loop indexes the expected rows by the table's
  // size and a longer table would read past their end.
  ASSERT_EQ(table.size(), std::size(RECEIVE_ROWS));
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(RECEIVE_ROWS[i].opcode);
    EXPECT_EQ(static_cast<int>(table[i].opcode), RECEIVE_ROWS[i].opcode);
    EXPECT_EQ(table[i].prototype->GetDescriptor()->full_name(), std::string("KXEngineProtocol.") + RECEIVE_ROWS[i].type);
    EXPECT_EQ(static_cast<int>(table[i].gameEvent), RECEIVE_ROWS[i].gameEvent);
    // Compares addresses: the lookup must return the table's own row. A duplicated opcode would
    // fail here too, since one lookup cannot return two rows.
    EXPECT_EQ(OpcodeTable::FindReceiveRoute(RECEIVE_ROWS[i].opcode), &table[i]);
    EXPECT_EQ(OpcodeTable::EventOf(table[i].prototype->GetDescriptor()), table[i].gameEvent);
  }
}

TEST(OpcodeTableTest, EveryOtherByteHasNoParser) {
  std::set<int> routed;
  for (const ReceiveRow& row : RECEIVE_ROWS) routed.insert(row.opcode);
  // Runs one step past both ends of a byte, so -1 and 256 must find nothing and not wrap round to
  // 255 and 0.
  for (int opcode = -1; opcode <= 256; ++opcode) {
    if (!routed.count(opcode)) {
      EXPECT_EQ(OpcodeTable::FindReceiveRoute(opcode), nullptr) << opcode;
    }
  }
}

TEST(OpcodeTableTest, NoClassIsMappedToTwoEvents) {
  for (const auto& a : OpcodeTable::ReceiveTable()) {
    for (const auto& b : OpcodeTable::ReceiveTable()) {
      // Rows of one class are recognised by a shared prototype. RecAddRowMsg, for example, stands
      // under 116 and 202, and both rows must give event 19.
      if (a.prototype == b.prototype) {
        EXPECT_EQ(a.gameEvent, b.gameEvent) << a.opcode << " " << b.opcode;
      }
    }
  }
  // The requests and the sub-messages reach no event.
  EXPECT_FALSE(OpcodeTable::EventOf(pb::ClientCustomMsg::descriptor()).has_value());
  EXPECT_FALSE(OpcodeTable::EventOf(pb::Position::descriptor()).has_value());
}

TEST(OpcodeTableTest, BoxedMessagesReadBackUnderTheirClass) {
  // The tag 10 is field 2 as a varint, and AC 02 is 44 + 2 * 128 = 300, the object id checked
  // below.
  const kx::MessagePtr message = kx::MessageCodec::ParseBody(pb::STOC_ADD_OBJECT, kxtest::Bytes("10 AC 02"));
  ASSERT_NE(message, nullptr);
  const kx::Value boxed = OpcodeTable::FindReceiveRoute(pb::STOC_ADD_OBJECT)->box(message);
  const auto typed = boxed.AsObject<const pb::AddSceneObjectMsg>();
  ASSERT_NE(typed, nullptr);
  // The same address shows that boxing shares the parsed message and does not copy it.
  EXPECT_EQ(typed.get(), message.get());
  EXPECT_EQ(typed->objid(), 300);
  // Asking for another class gives null and does not throw, so a handler can test the type this
  // way.
  EXPECT_EQ(boxed.AsObject<const pb::RemoveSceneObjectMsg>(), nullptr);
}

TEST(OpcodeTableTest, SendTableGivesEachRequestItsOpcode) {
  const std::pair<const google::protobuf::Descriptor*, int> rows[] = {
      {pb::LoginRequestMsg::descriptor(), 1},    {pb::CreateRoleRequestMsg::descriptor(), 2},
      {pb::DeleteRoleRequestMsg::descriptor(), 3}, {pb::ChooseRoleRequestMsg::descriptor(), 4},
      {pb::ClientReadyMsg::descriptor(), 5},     {pb::ClientCustomMsg::descriptor(), 6},
      {pb::LoginRequestWithSessionMsg::descriptor(), 7}, {pb::AckSrvTimeChkMsg::descriptor(), 8},
  };
  // The loop checks only the rows listed here; the equal size rules out a further request in the
  // table.
  EXPECT_EQ(OpcodeTable::SendTable().size(), std::size(rows));
  for (const auto& [type, opcode] : rows) {
    SCOPED_TRACE(type->name());
    // Both directions are checked, from class to opcode and from opcode back to a prototype of
    // that class.
    EXPECT_EQ(OpcodeTable::RequestOpcodeOf(type), opcode);
    ASSERT_NE(OpcodeTable::RequestPrototype(opcode), nullptr);
    EXPECT_EQ(OpcodeTable::RequestPrototype(opcode)->GetDescriptor(), type);
  }
  EXPECT_FALSE(OpcodeTable::RequestOpcodeOf(pb::ServerCustomMsg::descriptor()).has_value());
  EXPECT_EQ(OpcodeTable::RequestPrototype(0), nullptr);
  // 106 is a receive opcode, so the send lookup must not find it.
  EXPECT_EQ(OpcodeTable::RequestPrototype(106), nullptr);
}

TEST(OpcodeTableTest, NamesAndCompression) {
  EXPECT_EQ(OpcodeTable::Name(134), "STOC_TIME_CHK");
  // Range markers have names as well, although no message is routed under them.
  EXPECT_EQ(OpcodeTable::Name(0), "CTOS_MSG_BEGIN");
  EXPECT_EQ(OpcodeTable::Name(205), "STOC_CP_OBJ_ATTRS");
  EXPECT_EQ(OpcodeTable::Name(299), "STOC_COMPRESSED_MSG_END");
  for (int unnamed : {9, 98, 120, 123, 127, 129, 135, 137, 198, 208, 255, -1}) {
    EXPECT_EQ(OpcodeTable::Name(unnamed), "") << unnamed;
  }
  // The compressed range starts after 200, not at it. 255 counts as compressed though it has
  // neither a name nor a route, so the answer does not depend on the opcode being known.
  EXPECT_FALSE(OpcodeTable::IsCompressed(200));
  EXPECT_TRUE(OpcodeTable::IsCompressed(201));
  EXPECT_TRUE(OpcodeTable::IsCompressed(255));
}

}  // namespace
