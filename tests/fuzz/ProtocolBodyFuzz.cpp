// Message bodies from the wire: the first byte picks the opcode, the rest is the body. Whatever
// parses must hold no unknown field, re-encode, parse again and re-encode to the same bytes; nothing
// may crash or leak.
// Client request opcodes (1 to 8) are parsed as their request classes, so both directions are fed.
//
// Seeds are written by code: LLVMFuzzerInitialize puts a few encoded messages into every corpus
// folder named on the command line (files "seed-*", rewritten at each start), so no binary fixture is
// committed.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Log.h"
#include "protocol/MessageCodec.h"
#include "protocol/OpcodeTable.h"
#include "protocol/VarListTypes.h"

namespace {

namespace pb = KXEngineProtocol;
using kx::VarListTypes;

std::string Seed(int opcode, const google::protobuf::Message& message) {
  return std::string(1, static_cast<char>(opcode)) + message.SerializeAsString();
}

std::vector<std::pair<std::string, std::string>> Seeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  {
    pb::AddSceneObjectMsg m;
    m.set_objid(300);
    m.set_objcfgid(1001);
    m.mutable_objpos()->set_x(1.5f);
    pb::SetAttrEntry* attr = m.add_objattrs();
    attr->set_attridx(3);
    attr->mutable_attrdata()->set_intval(100);
    seeds.emplace_back("add-object", Seed(pb::STOC_ADD_OBJECT, m));
  }
  {
    pb::ServerCustomMsg m;
    VarListTypes::BeginCommand(*m.mutable_customargs(), 999);
    *m.mutable_customargs()->add_args() = VarListTypes::Qword(1700000000000);
    *m.mutable_customargs()->add_args() = VarListTypes::String("text");
    *m.mutable_customargs()->add_args() = VarListTypes::Double(0.25);
    seeds.emplace_back("custom", Seed(pb::STOC_CUSTOM, m));
  }
  {
    pb::DeclareRecDictMsg m;
    pb::DeclareRecDictEntry* entry = m.add_recdict();
    entry->set_recname("bag");
    entry->set_reccolcnt(3);
    entry->add_reccoltypes(pb::DWORD);
    entry->add_reccoltypes(pb::STRING);
    entry->add_reccoltypes(pb::QWORD);
    seeds.emplace_back("rec-dict", Seed(pb::STOC_REC_DICT, m));
  }
  {
    pb::RecAddRowMsg m;
    m.mutable_rec()->set_objid(300);
    m.set_rowcount(1);
    m.mutable_data()->add_args()->set_intval(1);
    m.mutable_data()->add_args()->set_stringval("a");
    seeds.emplace_back("rec-add-row", Seed(pb::STOC_REC_ADD_ROW, m));
  }
  {
    pb::SetMultiObjAttrsMsg m;
    pb::SetObjectAttrMsg* entry = m.add_setobjectattrmsgs();
    entry->set_objidtype(pb::CViewObject);
    entry->mutable_setattrinfo()->set_objid((std::int64_t{3} << 32) | 6);
    entry->mutable_setattrinfo()->add_objattrs()->mutable_attrdata()->set_int64val(5);
    seeds.emplace_back("multi-attrs", Seed(pb::STOC_MULTI_OBJ_ATTRS, m));
  }
  {
    pb::LoginRequestMsg m;
    m.set_account("account");
    m.set_accounttoken("secret");
    seeds.emplace_back("login", Seed(pb::CTOS_CLI_LOGIN, m));
  }
  return seeds;
}

void WriteSeeds(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.empty() || arg[0] == '-') continue;
    std::error_code error;
    if (!std::filesystem::is_directory(arg, error)) continue;
    for (const auto& [name, bytes] : Seeds()) {
      std::ofstream out(std::filesystem::path(arg) / ("seed-" + name), std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Every rejected body writes an error line; the console would only slow the run down.
  engine::Log::SetConsoleEnabled(false);
  WriteSeeds(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int opcode = data[0];
  const std::span<const std::uint8_t> body(data + 1, size - 1);

  const google::protobuf::Message* prototype = nullptr;
  if (const kx::ReceiveRoute* route = kx::OpcodeTable::FindReceiveRoute(opcode)) {
    prototype = route->prototype;
  } else {
    prototype = kx::OpcodeTable::RequestPrototype(opcode);
  }
  if (prototype == nullptr) {
    if (kx::MessageCodec::ParseBody(opcode, body) != nullptr) __builtin_trap();  // no parser, no message
    return 0;
  }

  const kx::MessagePtr message = kx::MessageCodec::Parse(*prototype, body);
  if (message == nullptr) return 0;
  const std::vector<std::uint8_t> first = kx::MessageCodec::SerializeRequest(*message);
  // No unknown field may survive the parse: the runtime's own discard must change nothing.
  std::unique_ptr<google::protobuf::Message> discarded(message->New());
  discarded->CopyFrom(*message);
  discarded->DiscardUnknownFields();
  if (kx::MessageCodec::SerializeRequest(*discarded) != first) __builtin_trap();
  const kx::MessagePtr again = kx::MessageCodec::Parse(*prototype, first);
  if (again == nullptr) __builtin_trap();
  if (kx::MessageCodec::SerializeRequest(*again) != first) __builtin_trap();
  return 0;
}
