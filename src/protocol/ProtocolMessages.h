#pragma once
// The wire messages of the game protocol, generated from the schema files beside this header
// (namespace KXEngineProtocol). Include this rather than the generated headers one by one.

#include <memory>

#include "protocol/C2S.pb.h"
#include "protocol/MotionMode.pb.h"
#include "protocol/Opcodes.pb.h"
#include "protocol/S2C.pb.h"
#include "protocol/VarList.pb.h"

namespace kx {

// A decoded message, shared read-only between the decoding thread and its handlers.
using MessagePtr = std::shared_ptr<const google::protobuf::Message>;

}  // namespace kx
