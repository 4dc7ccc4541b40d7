#pragma once
// The asset type of a load as scripts give it: a class table (ResourceManager.LoadAsset(path,
// TextAsset)), the class's name as a string ("Sprite"), or nil for any asset. A class that bundles
// cannot hold (Transform, a script-only class) is an error naming it.

#include <optional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/assets/AssetType.h"
#include "script/binding/Stack.h"
#include "script/binding/TypeToken.h"

namespace kx::lua {

template <>
struct Stack<engine::AssetType> {
  static int Match(lua_State* L, int idx) {
    if (TypeToken::ClassAt(L, idx) != nullptr) return kExact;
    return lua_type(L, idx) == LUA_TSTRING || lua_isnil(L, idx) ? kConvertible : kNoMatch;
  }
  static engine::AssetType Get(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return engine::AssetType::Any();
    std::string_view name;
    if (const ClassInfo* cls = TypeToken::ClassAt(L, idx)) {
      name = cls->name;
    } else if (lua_type(L, idx) == LUA_TSTRING) {
      name = GetStringView(L, idx);
    } else {
      ThrowBadArgument(L, idx, "asset class");
    }
    std::optional<engine::AssetType> type = engine::AssetType::ByName(name);
    if (!type) throw BadArgument(idx, "not an asset class: " + std::string(name));
    return *type;
  }
  static std::string Name(lua_State*) { return "asset class"; }
};

}  // namespace kx::lua
