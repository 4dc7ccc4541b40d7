/*
 * Checks rows in two passes: first against what the default binder has registered, then against
 * the global tables of a newly built Lua state. Both passes use non-fatal expectations, so one
 * missing row does not hide the rows after it.
 */
#include "BindingCoverage.h"

#include <gtest/gtest.h>

#include <string>

#include "script/binding/LuaEnv.h"

namespace kxtest {

void ExpectExposed(std::span<const Exposed> rows) {
  using kx::lua::MemberKind;
  const kx::lua::Binder& binder = kx::lua::Binder::Default();
  for (const Exposed& row : rows) {
    const bool has = row.kind == MemberKind::EnumValue ? binder.HasEnumValue(row.cls, row.member)
                                                       : binder.HasMember(row.cls, row.member, row.kind);
    EXPECT_TRUE(has) << row.cls << "." << row.member << " (" << kx::lua::MemberKindName(row.kind) << ")";
  }

  kx::lua::LuaEnv env;
  // Takes class, member and kind name as varargs. The literals must match MemberKindName: an
  // unmatched kind, such as a property or field, passes once its class table exists. rawget keeps
  // a metatable from supplying a name.
  auto present = env.Load(R"(
    local cls, member, kind = ...
    -- Nested names ("Outer.Inner") are tables inside their outer class's table.
    local t = _G
    for part in cls:gmatch('[^.]+') do
      if type(t) ~= 'table' then return false end
      t = rawget(t, part)
    end
    if type(t) ~= 'table' then return false end
    if kind == 'static method' or kind == 'constructor' then return type(rawget(t, member)) == 'function' end
    if kind == 'enum value' then return math.type(t[member]) == 'integer' end
    return true
  )", "coverage");
  for (const Exposed& row : rows) {
    const bool shown = present.Call<bool>(std::string(row.cls), std::string(row.member),
                                          std::string(kx::lua::MemberKindName(row.kind)));
    EXPECT_TRUE(shown) << row.cls << "." << row.member << " is not visible in a fresh state";
  }
}

}  // namespace kxtest
