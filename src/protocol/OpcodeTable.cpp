/*
 * Maps opcodes to message classes and back through constant tables. A received opcode byte indexes
 * a 256-slot array that points into the receive rows, and the row supplies the prototype, the
 * event and the boxing function. The reverse questions, from a message class to its event or
 * request opcode, are answered by scanning rows and comparing descriptors. The tables are
 * function-local statics, built once on first call and only read afterwards, so lookups need no
 * lock and the pointers and spans handed out stay valid until static destruction.
 */
#include "protocol/OpcodeTable.h"

#include <array>

namespace kx {

namespace {

namespace pb = KXEngineProtocol;

// The cast is unchecked, so the message must really be a T. That holds when it was created from
// the prototype of the same row. The box shares ownership with the caller's pointer and does not
// copy the message.
template <class T>
Value BoxAs(const MessagePtr& message) {
  return Value::FromObject(std::static_pointer_cast<const T>(message));
}

// One T supplies both the prototype and the boxing function, so the two cannot disagree within a
// row. Only the pairing of opcode, event and class is left to the table below.
template <class T>
ReceiveRoute Row(pb::Opcodes opcode, GameEventTypes gameEvent) {
  return ReceiveRoute{opcode, gameEvent, &T::default_instance(), &BoxAs<T>};
}

// Built on first use: the default instances belong to the generated code's own initialisation.
const std::array<ReceiveRoute, 35>& ReceiveRows() {
  using E = GameEventTypes;
  // The size must equal the number of rows. A larger size would compile and leave trailing rows
  // with a null prototype, which EventOf would dereference.
  static const std::array<ReceiveRoute, 35> rows{
      Row<pb::LoginSuccessMsg>(pb::STOC_LOGIN_SUCCEED, E::EngineLoginSuccess),
      Row<pb::DeclareAttrDictMsg>(pb::STOC_ATTR_DICT, E::EngineDeclarePropertyTable),
      Row<pb::DeclareRecDictMsg>(pb::STOC_REC_DICT, E::EngineDeclareRecordTable),
      Row<pb::EnterSceneMsg>(pb::STOC_PLAYER_ENTER_SCENE, E::EngineEnterScene),
      Row<pb::LeaveSceneMsg>(pb::STOC_PLAYER_LEAVE_SCENE, E::EngineLeaveScene),
      Row<pb::AddSceneObjectMsg>(pb::STOC_ADD_OBJECT, E::EngineAddSceneObject),
      Row<pb::RemoveSceneObjectMsg>(pb::STOC_REMOVE_OBJECT, E::EngineRemoveSceneObject),
      Row<pb::SetSceneAttrMsg>(pb::STOC_SCENE_ATTR, E::EngineSetSceneProperty),
      Row<pb::SetObjectAttrMsg>(pb::STOC_OBJ_ATTR, E::EngineSetObjectProperty),
      Row<pb::CreateCViewMsg>(pb::STOC_CREATE_CVIEW, E::EngineCreateView),
      Row<pb::DeleteCViewMsg>(pb::STOC_DELETE_CVIEW, E::EngineDeleteView),
      Row<pb::SetViewAttrMsg>(pb::STOC_CVIEW_ATTR, E::EngineSetViewPropery),
      Row<pb::CViewAddMsg>(pb::STOC_ADD_CVIEW, E::EngineViewAdd),
      Row<pb::CViewRemoveMsg>(pb::STOC_REMOVE_CVIEW, E::EngineViewRemove),
      Row<pb::ObjInCViewPosChangeMsg>(pb::STOC_OBJ_IN_CVIEW_POS_CHANGE, E::EngineViewChange),
      Row<pb::RecAddRowMsg>(pb::STOC_REC_ADD_ROW, E::EngineRecordAddRow),
      Row<pb::RecRmRowMsg>(pb::STOC_REC_RM_ROW, E::EngineRecordRemoveRow),
      Row<pb::RecChangeMsg>(pb::STOC_REC_CHANGE, E::EngineRecordSetValue),
      Row<pb::ClearRecMsg>(pb::STOC_CLEAR_REC, E::EngineRecordClear),
      Row<pb::ServerCustomMsg>(pb::STOC_CUSTOM, E::EngineServerCustom),
      Row<pb::ServerBatchCustomMsg>(pb::STOC_BATCH_CUSTOM, E::EngineBatchServerCustom),
      Row<pb::LocateObjMsg>(pb::STOC_LOCATE_OBJ, E::EngineRelocate),
      Row<pb::SetMultiObjAttrsMsg>(pb::STOC_MULTI_OBJ_ATTRS, E::EngineSetMultiObjectProp),
      Row<pb::AddMoreObjectMsg>(pb::STOC_ADD_MORE_OBJECT, E::EngineAddMultiSceneObject),
      Row<pb::RemoveMoreObjectMsg>(pb::STOC_REMOVE_MORE_OBJECT, E::EngineRemoveMultiSceneObject),
      Row<pb::ServerErrorCodeMsg>(pb::STOC_ERROR_CODE, E::EngineServerErrorCode),
      Row<pb::TimeChkMsg>(pb::STOC_TIME_CHK, E::EngineIdle),
      Row<pb::LoginTokenMsg>(pb::STOC_LOGIN_TOKEN, E::EngineSetLoginString),
      // The compressed twins: same class, same event.
      Row<pb::AddSceneObjectMsg>(pb::STOC_CP_ADD_OBJECT, E::EngineAddSceneObject),
      Row<pb::RecAddRowMsg>(pb::STOC_CP_REC_ADD_ROW, E::EngineRecordAddRow),
      Row<pb::CViewAddMsg>(pb::STOC_CP_ADD_CVIEW, E::EngineViewAdd),
      Row<pb::ServerCustomMsg>(pb::STOC_CP_CUSTOM, E::EngineServerCustom),
      Row<pb::ServerBatchCustomMsg>(pb::STOC_CP_BATCH_CUSTOM, E::EngineBatchServerCustom),
      Row<pb::SetMultiObjAttrsMsg>(pb::STOC_CP_OBJ_ATTRS, E::EngineSetMultiObjectProp),
      Row<pb::AddMoreObjectMsg>(pb::STOC_CP_ADD_MORE_OBJECT, E::EngineAddMultiSceneObject),
  };
  return rows;
}

// Opcode byte -> row; found by index on every received frame.
const std::array<const ReceiveRoute*, 256>& RoutesByOpcode() {
  static const std::array<const ReceiveRoute*, 256> slots = [] {
    // The braces set all slots to null, and an opcode without a row keeps that null.
    std::array<const ReceiveRoute*, 256> result{};
    // Storing addresses works because the rows live in a static array that never moves. The index
    // is unchecked, so a row's opcode must be below 256. If two rows had the same opcode, the
    // later one would win.
    for (const ReceiveRoute& row : ReceiveRows()) result[static_cast<std::size_t>(row.opcode)] = &row;
    return result;
  }();
  return slots;
}

const std::array<SendRoute, 8>& SendRows() {
  // As with the receive rows, the size has to match the entries, because both request lookups
  // dereference or return the prototype.
  static const std::array<SendRoute, 8> rows{
      SendRoute{&pb::LoginRequestMsg::default_instance(), pb::CTOS_CLI_LOGIN},
      SendRoute{&pb::CreateRoleRequestMsg::default_instance(), pb::CTOS_CLI_CREATE_ROLE},
      SendRoute{&pb::DeleteRoleRequestMsg::default_instance(), pb::CTOS_CLI_DELETE_ROLE},
      SendRoute{&pb::ChooseRoleRequestMsg::default_instance(), pb::CTOS_CLI_CHOOSE_ROLE},
      SendRoute{&pb::ClientReadyMsg::default_instance(), pb::CTOS_CLI_READY},
      SendRoute{&pb::ClientCustomMsg::default_instance(), pb::CTOS_CLI_CUSTOM},
      SendRoute{&pb::LoginRequestWithSessionMsg::default_instance(), pb::CTOS_CLI_LOGIN_WITH_SESSION},
      SendRoute{&pb::AckSrvTimeChkMsg::default_instance(), pb::CTOS_ACK_SRV_TIME_CHK},
  };
  return rows;
}

}  // namespace

std::string_view OpcodeTable::Name(int opcode) {
  // Tested first so that an unknown number gives an empty view without being cast to the
  // enumeration.
  if (!pb::Opcodes_IsValid(opcode)) return {};
  return pb::Opcodes_Name(static_cast<pb::Opcodes>(opcode));
}

std::span<const ReceiveRoute> OpcodeTable::ReceiveTable() { return ReceiveRows(); }

std::span<const SendRoute> OpcodeTable::SendTable() { return SendRows(); }

const ReceiveRoute* OpcodeTable::FindReceiveRoute(int opcode) {
  // The range test comes before the conversion to an unsigned index, where -1 would become a huge
  // number and read far outside the 256 slots.
  if (opcode < 0 || opcode > 255) return nullptr;
  return RoutesByOpcode()[static_cast<std::size_t>(opcode)];
}

// Compressed twins repeat the class and event of their plain row, so stopping at the first match
// gives the same answer for both.
std::optional<GameEventTypes> OpcodeTable::EventOf(const google::protobuf::Descriptor* type) {
  for (const ReceiveRoute& row : ReceiveRows()) {
    // Descriptors are compared by address. A descriptor built in another pool does not match, even
    // if its type has the same name.
    if (row.prototype->GetDescriptor() == type) return row.gameEvent;
  }
  return std::nullopt;
}

std::optional<KXEngineProtocol::Opcodes> OpcodeTable::RequestOpcodeOf(const google::protobuf::Descriptor* type) {
  for (const SendRoute& row : SendRows()) {
    if (row.prototype->GetDescriptor() == type) return row.opcode;
  }
  return std::nullopt;
}

// Returns the shared default instance, which the caller does not own. Call New() on it to get a
// message that can be filled.
const google::protobuf::Message* OpcodeTable::RequestPrototype(int opcode) {
  for (const SendRoute& row : SendRows()) {
    if (row.opcode == opcode) return row.prototype;
  }
  return nullptr;
}

}  // namespace kx
