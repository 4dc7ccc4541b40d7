/*
 * Fetches text assets from the code and config bundles. LoadLuaCode returns the raw bytes without
 * running them, while LoadLuaTable compiles the text and runs it at once in the host's
 * environment.
 */
#include "script/LuaConfigManager.h"

#include <string_view>

#include "core/Exceptions.h"
#include "engine/assets/TextAsset.h"
#include "resources/ResourceManager.h"
#include "script/LuaManager.h"

namespace kx {

namespace {

const engine::TextAsset* LoadText(const std::string& bundle, const std::string& asset) {
  // The cast also turns an asset of another type into null, so callers treat it as missing.
  return dynamic_cast<const engine::TextAsset*>(
      ResourceManager::LoadAsset(bundle, asset, engine::AssetType::Of<engine::TextAsset>()));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> LuaConfigManager::LoadLuaCode(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  // "ui/main/Login" becomes "Login", so modules that differ only in their folders share one asset.
  const std::string asset = slash == std::string::npos ? name : name.substr(slash + 1);
  const engine::TextAsset* text = LoadText(CodeBundle, asset);
  if (text == nullptr) return std::nullopt;
  return text->GetBytes();
}

lua::LuaRef LuaConfigManager::LoadLuaTable(const std::string& name) {
  LuaEnvEx* env = LuaManager::GetLuaEnv();
  if (env == nullptr) throw InvalidOperationException("the Lua host has no environment");
  const engine::TextAsset* text = LoadText(ConfigBundle, name);
  if (text == nullptr) return {};
  lua_State* L = env->State();
  lua::VmCore::CallScope scope(*env->Core());
  lua::StackGuard guard(L);
  // Only the first result matters, and it must stay a reference (DoString would convert it).
  const lua::LuaRef chunk = env->Load(text->GetText(), "chunk");
  chunk.Push(L);
  // Asking for exactly one result pads with nil when the script returns nothing, so index -1 below
  // is always valid.
  lua::ProtectedCall(L, 0, 1);
  return lua_istable(L, -1) ? lua::LuaRef::FromStack(L, -1) : lua::LuaRef();
}

}  // namespace kx
