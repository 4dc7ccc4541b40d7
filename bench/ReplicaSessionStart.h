#pragma once
// The replica benchmarks' session start as a server sends it: the declared attribute table,
// entering the scene as the main player, the other objects joining and the main player's own object
// last (after it the scene takes no new object), all framed as the socket receives them and fed
// through the codec on the main thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/GameEventManager.h"
#include "net/ProtobufAdapter.h"
#include "protocol/ProtocolMessages.h"
#include "protocol/VarListTypes.h"

namespace kxbench {

namespace pb = KXEngineProtocol;

constexpr std::int64_t kPlayerID = 7000001;
constexpr std::int64_t kFirstOtherID = 7100001;
constexpr std::int32_t kSceneConfig = 1001;
constexpr int kReceiveChunk = 4096;  // the socket's receive buffer

struct DeclaredAttr {
  const char* name;
  pb::VarListDataTypes type;
};

// Object 0 is the main player.
inline std::int64_t ObjectID(int index) { return index == 0 ? kPlayerID : kFirstOtherID + index - 1; }

// A new value of the declared type for each counter step.
inline pb::VarData ValueFor(pb::VarListDataTypes type, std::int64_t step) {
  using kx::VarListTypes;
  switch (type) {
    case pb::BYTE: return VarListTypes::MakeData(type, static_cast<std::int32_t>(step % 251));
    case pb::WORD: return VarListTypes::MakeData(type, static_cast<std::int32_t>(step % 30011));
    case pb::DWORD: return VarListTypes::MakeData(type, static_cast<std::int32_t>(step));
    case pb::QWORD: return VarListTypes::MakeData(type, (step << 20) + 17);
    case pb::FLOAT: return VarListTypes::MakeData(type, static_cast<float>(step % 100000) * 0.25f);
    default: return VarListTypes::MakeData(type, "role_" + std::to_string(step % 997));
  }
}

// One frame as the wire carries it: the length (body and opcode byte, little-endian), the opcode,
// the body.
inline void AppendFrame(std::vector<std::uint8_t>& out, int opcode, const google::protobuf::Message& msg) {
  const std::string body = msg.SerializeAsString();
  const auto length = static_cast<std::uint32_t>(body.size() + 1);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  out.push_back(static_cast<std::uint8_t>(opcode));
  out.insert(out.end(), body.begin(), body.end());
}

// The session's start: declarations, entering scene 0, the others joining, then the main player;
// every object joins with all its declared attributes set.
inline std::vector<std::uint8_t> SessionStartFrames(std::span<const DeclaredAttr> attrs, int objects) {
  std::vector<std::uint8_t> wire;
  const int attrCount = static_cast<int>(attrs.size());
  pb::DeclareAttrDictMsg declare;
  declare.set_syncdatadomaintype(0);
  declare.set_attrcnt(attrCount);
  for (const DeclaredAttr& attr : attrs) {
    pb::DeclareAttrEntry* entry = declare.add_attrtable();
    entry->set_attrname(attr.name);
    entry->set_attrtype(attr.type);
  }
  AppendFrame(wire, pb::STOC_ATTR_DICT, declare);

  pb::EnterSceneMsg enter;
  enter.set_syncdatadomaintype(0);
  enter.set_objid(kPlayerID);
  enter.set_scenecfgid(kSceneConfig);
  AppendFrame(wire, pb::STOC_PLAYER_ENTER_SCENE, enter);

  for (int i = objects - 1; i >= 0; --i) {
    pb::AddSceneObjectMsg add;
    add.set_syncdatadomaintype(0);
    add.set_objid(ObjectID(i));
    add.set_objcfgid(i == 0 ? 100 : 200 + i % 7);
    for (int a = 0; a < attrCount; ++a) {
      pb::SetAttrEntry* entry = add.add_objattrs();
      entry->set_attridx(a);
      *entry->mutable_attrdata() = ValueFor(attrs[static_cast<std::size_t>(a)].type, a + 1);
    }
    AppendFrame(wire, pb::STOC_ADD_OBJECT, add);
  }
  return wire;
}

// Feeds the frames through a fresh codec in receive-sized chunks with firing on, so each message is
// queued on the bus for the frame to dispatch. False when the codec refuses a chunk.
inline bool FeedSessionStart(kx::ProtobufAdapter& codec, const std::vector<std::uint8_t>& wire) {
  codec.Reset();
  kx::GameEventManager::SetEnableEventFiring(true);
  for (std::size_t at = 0; at < wire.size(); at += kReceiveChunk) {
    const int n = static_cast<int>(std::min<std::size_t>(kReceiveChunk, wire.size() - at));
    if (codec.OnReceive(wire.data(), static_cast<int>(at), n) != kx::ReceiveStatus::Ok) return false;
  }
  return true;
}

}  // namespace kxbench
