/*
 * Chooses which registered overload a Lua call runs, and words the errors when none fits.
 * MethodInfo::Dispatch handles a lone overload with a fitting count by itself, so what arrives
 * here is a choice among several or a wrong count. Selection reads the Lua stack without running
 * any overload; the chosen one then goes through CallChosen, which adds the method's name to
 * argument errors.
 */
#include "script/binding/ClassInfo.h"

#include <fmt/format.h>

#include "core/Exceptions.h"
#include "script/binding/Stack.h"

namespace kx::lua {

const char* MemberKindName(MemberKind kind) {
  switch (kind) {
    case MemberKind::Constructor: return "constructor";
    case MemberKind::Method: return "method";
    case MemberKind::StaticMethod: return "static method";
    case MemberKind::Property: return "property";
    case MemberKind::Field: return "field";
    case MemberKind::StaticProperty: return "static property";
    case MemberKind::StaticField: return "static field";
    case MemberKind::StaticEvent: return "static event";
    case MemberKind::EnumValue: return "enum value";
  }
  return "member";
}

namespace {

std::string GivenTypes(lua_State* L) {
  std::string given;
  for (int i = 1; i <= lua_gettop(L); ++i) {
    if (i > 1) given += ", ";
    given += DescribeValue(L, i);
  }
  return "(" + given + ")";
}

}  // namespace

int MethodInfo::DispatchAmongOverloads(lua_State* L) const {
  const int argc = lua_gettop(L);
  const Callable* chosen = nullptr;
  if (overloads.size() == 1) {
    if (overloads.front()->Accepts(argc)) chosen = overloads.front().get();
  } else {
    // By count first: a single candidate is called even when an argument does not fit, so its
    // conversion names the argument. Among several, the best score; the first registered on a tie.
    int candidates = 0;
    // Starting at -1 means an overload that does not fit (-1, or -2 when variadic) is not picked
    // by score. With one exact argument, a fixed overload scores 3 and a variadic one 3 - 1 = 2,
    // so the fixed one wins in either order.
    int best = -1;
    const Callable* onlyByCount = nullptr;
    for (const auto& overload : overloads) {
      if (!overload->Accepts(argc)) continue;
      ++candidates;
      onlyByCount = overload.get();
      // A fixed count beats a variadic overload that fits as well.
      const int score = overload->Score(L) - (overload->IsVariadic() ? 1 : 0);
      if (score > best) {
        best = score;
        chosen = overload.get();
      }
    }
    if (candidates == 1) chosen = onlyByCount;
  }
  if (chosen == nullptr) {
    if (overloads.size() == 1) {
      const Callable& only = *overloads.front();
      // These counts include self for instance members, as does argc. A minimum of 2 and a maximum
      // of 3 reads "2 to 3".
      std::string expected = std::to_string(only.MinLuaArgs());
      if (only.IsVariadic()) {
        expected = "at least " + expected;
      } else if (only.MinLuaArgs() != only.LuaArgCount()) {
        expected += " to " + std::to_string(only.LuaArgCount());
      }
      throw ArgumentException(
          fmt::format("wrong number of arguments to '{}' ({} expected, got {})", qualifiedName, expected, argc));
    }
    std::string candidates;
    for (const auto& overload : overloads) {
      if (!candidates.empty()) candidates += ", ";
      candidates += overload->Signature(L);
    }
    throw ArgumentException(
        fmt::format("no overload of '{}' takes {}; it takes {}", qualifiedName, GivenTypes(L), candidates));
  }
  return CallChosen(L, *chosen);
}

int MethodInfo::CallChosen(lua_State* L, const Callable& chosen) const {
  try {
    return chosen.Call(L);
  } catch (const BadArgument& e) {
    // The conversion that failed knows the argument's index but not the method, so the name is
    // added here. Other exceptions pass through unchanged.
    throw ArgumentException(fmt::format("bad argument #{} to '{}' ({})", e.Index(), qualifiedName, e.what()));
  }
}

}  // namespace kx::lua
