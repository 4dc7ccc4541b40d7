#pragma once
// The table-driven check of the script-visible members: each area lists what it exposes, by class,
// in its own *CoverageTest.cpp and calls ExpectExposed on the rows. The default binder must have
// each member, and a fresh state must show each class and static member.

#include <span>

#include "script/binding/Bind.h"

namespace kxtest {

struct Exposed {
  const char* cls;
  const char* member;
  kx::lua::MemberKind kind;
};

namespace coverage {
using kx::lua::MemberKind;
constexpr MemberKind kCtor = MemberKind::Constructor;
constexpr MemberKind kMethod = MemberKind::Method;
constexpr MemberKind kStatic = MemberKind::StaticMethod;
constexpr MemberKind kProp = MemberKind::Property;
constexpr MemberKind kField = MemberKind::Field;
constexpr MemberKind kStaticProp = MemberKind::StaticProperty;
constexpr MemberKind kStaticField = MemberKind::StaticField;
constexpr MemberKind kEvent = MemberKind::StaticEvent;
constexpr MemberKind kEnum = MemberKind::EnumValue;
}  // namespace coverage

// Adds a GoogleTest failure naming every row the binder or a fresh state lacks.
void ExpectExposed(std::span<const Exposed> rows);

}  // namespace kxtest
