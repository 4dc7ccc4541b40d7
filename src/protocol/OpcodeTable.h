#pragma once
// The opcodes of the frame: their names, the server message class and bus event behind each
// receivable opcode, and the opcode of each client request. The tables are fixed at compile time and
// shared by every thread.

#include <optional>
#include <span>
#include <string_view>

#include "core/GameEventTypes.h"
#include "core/Value.h"
#include "protocol/ProtocolMessages.h"

namespace kx {

// One row of the receive table: what a server frame with this opcode carries and the event that
// carries the decoded message to the main thread.
struct ReceiveRoute {
  KXEngineProtocol::Opcodes opcode;
  GameEventTypes gameEvent;
  const google::protobuf::Message* prototype;  // the class's default instance
  // Boxes a message of this row's class as an event argument under its own class, so a handler
  // reads it back with Value::AsObject<const KXEngineProtocol::AddSceneObjectMsg>().
  Value (*box)(const MessagePtr& message);
};

// One row of the send table: a client request class and its opcode.
struct SendRoute {
  const google::protobuf::Message* prototype;
  KXEngineProtocol::Opcodes opcode;
};

class OpcodeTable {
 public:
  // Opcodes from here on carry a QuickLZ block whose decompressed bytes are the message.
  static constexpr int FIRST_COMPRESSED_OPCODE = 201;

  static constexpr bool IsCompressed(int opcode) { return opcode >= FIRST_COMPRESSED_OPCODE; }

  // The schema name of an opcode ("STOC_TIME_CHK"); empty for a number the enumeration does not name.
  static std::string_view Name(int opcode);

  // The 35 server opcodes that have a parser, in table order (compressed twins last).
  static std::span<const ReceiveRoute> ReceiveTable();
  // The eight client requests, by opcode.
  static std::span<const SendRoute> SendTable();

  // The row of an opcode byte, or null when frames with that opcode are dropped unparsed.
  static const ReceiveRoute* FindReceiveRoute(int opcode);
  // The event that carries a server message class; none for a class that no opcode delivers.
  static std::optional<GameEventTypes> EventOf(const google::protobuf::Descriptor* type);
  // The opcode a client request class is sent with; none for any other class.
  static std::optional<KXEngineProtocol::Opcodes> RequestOpcodeOf(const google::protobuf::Descriptor* type);
  // The client request class sent under an opcode (1 to 8), or null.
  static const google::protobuf::Message* RequestPrototype(int opcode);
};

}  // namespace kx
