// The network layer's classes that scripts use: the compressed-body reader and the in-memory stream
// it hands back, which the scripts' message parser reads from; the network facade with the custom
// message builder it sends; the login flow; and the server clock's two readings.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/MemoryStream.h"
#include "net/LoginLogic.h"
#include "net/LuaNetworkManager.h"
#include "net/PbComPress.h"
#include "net/QuickListSend.h"
#include "net/ServerTimeManager.h"
#include "protocol/ProtocolMessages.h"
#include "script/LuaManager.h"
#include "script/binding/Bind.h"
#include "script/binding/LuaRef.h"

namespace kx {

namespace {

using lua::InOut;

void BindMemoryStream(lua::Binder& binder) {
  // n, buffer = stream:Read(buffer, offset, count): Lua strings cannot be filled in place.
  auto read = [](MemoryStream& self, std::vector<std::uint8_t>& buffer, int offset, int count) {
    if (offset < 0 || count < 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(count) > buffer.size()) {
      throw ArgumentOutOfRangeException("offset and count must lie within the buffer", "count");
    }
    return self.Read(std::span<std::uint8_t>(buffer).subspan(static_cast<std::size_t>(offset),
                                                             static_cast<std::size_t>(count)));
  };
  binder.Class<MemoryStream>("MemoryStream")
      .Ctor<>()
      .Ctor<int>()
      .Ctor<std::span<const std::uint8_t>>()
      .Property("Length", &MemoryStream::Length)
      .Property("Capacity", &MemoryStream::Capacity, &MemoryStream::SetCapacity)
      .Property("Position", &MemoryStream::Position, &MemoryStream::SetPosition)
      .Method("SetLength", &MemoryStream::SetLength)
      .Method("Seek", &MemoryStream::Seek)
      .Method("Read", read, InOut<1>{})
      .Method("ReadByte", &MemoryStream::ReadByte)
      .Method("Write", &MemoryStream::Write)
      .Method("WriteByte", &MemoryStream::WriteByte)
      .Method("ToArray", &MemoryStream::ToArray);
}

void BindQuickListSend(lua::Binder& binder) {
  // The message the builder holds, as a copy: the builder reuses its own for the next message.
  binder.Class<KXEngineProtocol::ClientCustomMsg>("ClientCustomMsg");
  // nil (or nothing) is a null text: the write fails and its pooled item is skipped.
  auto writeString = [](QuickListSend& self, const std::optional<std::string>& value) {
    if (value) {
      self.WriteString(*value);
    } else {
      self.WriteString(static_cast<const char*>(nullptr));
    }
  };
  binder.Class<QuickListSend>("QuickListSend")
      .Ctor<>()
      .Method("GetCustomMsg",
              [](QuickListSend& self) { return std::make_shared<KXEngineProtocol::ClientCustomMsg>(self.GetCustomMsg()); })
      .Method("ClearVarListItemList", &QuickListSend::ClearVarListItemList)
      .Method("WriteCommandID", &QuickListSend::WriteCommandID)
      .Method("WriteInt32", &QuickListSend::WriteInt32)
      .Method("WriteInt64", &QuickListSend::WriteInt64)
      .Method("WriteFloat", &QuickListSend::WriteFloat)
      .Method("WriteDouble", &QuickListSend::WriteDouble)
      .Method("WriteBool", &QuickListSend::WriteBool)
      .Method("WriteString", writeString)
      .Property("CommandID", &QuickListSend::CommandID);
}

void BindFacade(lua::Binder& binder) {
  using M = LuaNetworkManager;
  binder.StaticClass("LuaNetworkManager")
      .StaticProperty("NoBoxing", &M::GetNoBoxing, &M::SetNoBoxing)
      .StaticMethod("SetServerCustomCallBack", &M::SetServerCustomCallBack)
      .StaticMethod("RegisterServerCustom", &M::RegisterServerCustom)
      .StaticMethod("UnregisterServerCustom", &M::UnregisterServerCustom)
      .StaticMethod("ClearServerCustom", &M::ClearServerCustom)
      .StaticMethod("RegisterConnectedToServer", &M::RegisterConnectedToServer)
      .StaticMethod("UnregisterConnectedToServer", &M::UnregisterConnectedToServer)
      .StaticMethod("RegisterDisconnectedFromServer", &M::RegisterDisconnectedFromServer)
      .StaticMethod("UnregisterDisconnectedFromServer", &M::UnregisterDisconnectedFromServer)
      .StaticMethod("RegisterServerErrorCode", &M::RegisterServerErrorCode)
      .StaticMethod("UnregisterServerErrorCode", &M::UnregisterServerErrorCode)
      .StaticMethod("SendCustom", &M::SendCustom)
      .StaticMethod("SendGMCommand", &M::SendGMCommand)
      .StaticMethod("Disconnect", &M::Disconnect)
      .StaticMethod("GetConnected", &M::GetConnected)
      .StaticMethod("GetNetworkReachability", &M::GetNetworkReachability);
}

// A login callback set from a script. The flow object belongs to the script machine that made it,
// so its callbacks hold uncounted references: they never keep that machine open (a counted one
// would, and with it the flow and its bus subscriptions, through a host reset). A callback runs only
// while its machine is the script host's current one; a flow left behind by a reset stays silent.
template <class... A>
struct ScriptCallback {
  lua::LuaRef function;
  void operator()(A... args) const {
    const lua::LuaRef keep = function;  // the call may replace the callback holding this copy
    const LuaEnvEx* env = LuaManager::GetLuaEnv();
    if (!keep.IsAlive() || env == nullptr || keep.Core() != env->Core().get()) return;
    keep.Call<void>(args...);
  }
};

template <class... A>
lua::LuaRef ScriptFunctionOf(const std::function<void(A...)>& callback) {
  const auto* script = callback.template target<ScriptCallback<A...>>();
  return script != nullptr ? script->function : lua::LuaRef();
}

template <class... A>
void SetScriptFunction(std::function<void(A...)>& callback, const lua::LuaRef& function) {
  if (function.IsEmpty()) {
    callback = nullptr;
    return;
  }
  if (!function.IsFunction()) throw ArgumentException("a function or nil expected", "value");
  callback = ScriptCallback<A...>{function};
}

// Read and write access to one callback field as a Lua function (nil when unset or set from C++).
template <auto Field>
void CallbackProperty(lua::ClassBuilder<LoginLogic>& builder, const char* name) {
  builder.Property(
      name, [](LoginLogic& self) { return ScriptFunctionOf(self.*Field); },
      [](LoginLogic& self, const lua::LuaRef& function) { SetScriptFunction(self.*Field, function); });
}

void BindLoginLogic(lua::Binder& binder) {
  auto builder = binder.Class<LoginLogic>("LoginLogic");
  builder.Ctor<>()
      .Method("Register", &LoginLogic::Register)
      .Method("UnResgister", &LoginLogic::UnResgister)
      .Method("Connect", &LoginLogic::Connect)
      .Method("ReConnect", &LoginLogic::ReConnect)
      .Method("Disconnect", &LoginLogic::Disconnect)
      .Method("Login", &LoginLogic::Login)
      .Method("SendLoginRequestWithSession", &LoginLogic::SendLoginRequestWithSession)
      .Method("ReLogin", &LoginLogic::ReLogin)
      .Method("CreateRole", &LoginLogic::CreateRole)
      .Method("ChooseRole", &LoginLogic::ChooseRole)
      .Method("DeleteRole", &LoginLogic::DeleteRole);
  CallbackProperty<&LoginLogic::socketConnected>(builder, "socketConnected");
  CallbackProperty<&LoginLogic::socketFailed>(builder, "socketFailed");
  CallbackProperty<&LoginLogic::loginFailed>(builder, "loginFailed");
  CallbackProperty<&LoginLogic::exitLoginScene>(builder, "exitLoginScene");
  CallbackProperty<&LoginLogic::createRoleAct>(builder, "createRoleAct");
  CallbackProperty<&LoginLogic::gameReset>(builder, "gameReset");
}

void BindServerClock(lua::Binder& binder) {
  binder.StaticClass("ServerTimeManager")
      .StaticMethod("GetServerTime", &ServerTimeManager::GetServerTime)
      .StaticMethod("GetClientTime", &ServerTimeManager::GetClientTime);
}

}  // namespace

void RegisterNetBindings(lua::Binder& binder) {
  BindMemoryStream(binder);
  BindQuickListSend(binder);
  BindFacade(binder);
  BindLoginLogic(binder);
  BindServerClock(binder);
  binder.StaticClass("PbComPress").StaticMethod("ReadRecBuf", &PbComPress::ReadRecBuf);
}

}  // namespace kx
