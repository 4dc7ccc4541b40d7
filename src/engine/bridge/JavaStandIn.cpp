#include "engine/bridge/JavaStandIn.h"

#include <algorithm>

#include "engine/core/Exceptions.h"

namespace engine {

// --- JavaArguments -----------------------------------------------------------------------------

const JavaValue& JavaArguments::operator[](std::size_t index) const {
  // The index counts from zero but the message counts from one: with two values given, index 2
  // reports "no argument 3 (given 2)".
  if (index >= m_values.size()) {
    throw JavaException(std::string(m_member) + ": no argument " + std::to_string(index + 1) + " (given " +
                        std::to_string(m_values.size()) + ")");
  }
  return m_values[index];
}

void JavaArguments::ExpectCount(std::size_t count) const {
  if (m_values.size() != count) {
    throw JavaException(std::string(m_member) + " takes " + std::to_string(count) + " argument(s), given " +
                        std::to_string(m_values.size()));
  }
}

// Shared by the typed getters: runs the conversion and rethrows its JavaException with the place
// added, so a wrong kind at index 0 of setTempo reads "setTempo: argument 1: " and then the
// original reason.
template <class F>
auto JavaArguments::Checked(std::size_t index, F&& read) const {
  // Outside the try on purpose: operator[] already names the member in its own error, and catching
  // that here would name it twice.
  const JavaValue& value = (*this)[index];
  try {
    return read(value);
  } catch (const JavaException& e) {
    throw JavaException(std::string(m_member) + ": argument " + std::to_string(index + 1) + ": " + e.what());
  }
}

bool JavaArguments::Bool(std::size_t index) const {
  return Checked(index, [](const JavaValue& v) { return v.AsBool(); });
}
int JavaArguments::Int(std::size_t index) const {
  return Checked(index, [](const JavaValue& v) { return v.AsInt(); });
}
std::int64_t JavaArguments::Long(std::size_t index) const {
  return Checked(index, [](const JavaValue& v) { return v.AsLong(); });
}
float JavaArguments::Float(std::size_t index) const {
  return Checked(index, [](const JavaValue& v) { return v.AsFloat(); });
}
double JavaArguments::Double(std::size_t index) const {
  return Checked(index, [](const JavaValue& v) { return v.AsDouble(); });
}
std::string JavaArguments::String(std::size_t index) const {
  return Checked(index, [](const JavaValue& v) { return v.AsString(); });
}
JavaObjectPtr JavaArguments::Object(std::size_t index) const {
  return Checked(index, [](const JavaValue& v) { return v.AsObject(); });
}

// --- MemberTable -------------------------------------------------------------------------------

namespace bridge_detail {

void MemberTable::SetMethod(std::string name, JavaMethod method) {
  m_methods.insert_or_assign(std::move(name), std::move(method));
}

void MemberTable::SetField(std::string name, JavaValue value) {
  m_fields.insert_or_assign(std::move(name), std::move(value));
}

// The pointer leads into the map's own entry. Adding other members leaves it valid, but setting
// the same name again assigns over the function it points to, which is why Run copies before
// calling.
const JavaMethod* MemberTable::FindMethod(std::string_view name) const {
  const auto it = m_methods.find(name);
  return it == m_methods.end() ? nullptr : &it->second;
}

const JavaValue* MemberTable::FindField(std::string_view name) const {
  const auto it = m_fields.find(name);
  return it == m_fields.end() ? nullptr : &it->second;
}

}  // namespace bridge_detail

namespace {

// The word or words in what only serve the error text, telling a missing static method from a
// missing instance one.
JavaValue Run(const bridge_detail::MemberTable& table, std::string_view method, std::span<const JavaValue> args,
              const std::string& className, const char* what) {
  const JavaMethod* found = table.FindMethod(method);
  // An entry can exist and still hold an empty function. It counts as missing, so the caller sees
  // a JavaException and not the std::bad_function_call that calling it would raise.
  if (found == nullptr || !*found) {
    throw JavaException(className + " has no " + what + " \"" + std::string(method) + "\"");
  }
  // A copy: the method may replace itself or drop its object while it runs.
  const JavaMethod fn = *found;
  // JavaArguments only views the name and the values, so both must outlive the call, and the
  // function must not keep the arguments after it returns.
  return fn(JavaArguments(method, args));
}

}  // namespace

// --- JavaObjectStandIn -------------------------------------------------------------------------

JavaObjectStandIn& JavaObjectStandIn::Method(std::string name, JavaMethod method) {
  m_members.SetMethod(std::move(name), std::move(method));
  return *this;
}

JavaObjectStandIn& JavaObjectStandIn::Field(std::string name, JavaValue value) {
  m_members.SetField(std::move(name), std::move(value));
  return *this;
}

JavaValue JavaObjectStandIn::Invoke(std::string_view method, std::span<const JavaValue> args) {
  return Run(m_members, method, args, m_className, "method");
}

JavaValue JavaObjectStandIn::GetField(std::string_view name) const {
  const JavaValue* value = m_members.FindField(name);
  if (value == nullptr) throw JavaException(m_className + " has no field \"" + std::string(name) + "\"");
  return *value;
}

void JavaObjectStandIn::SetField(std::string_view name, JavaValue value) {
  // Tested first because the table's SetField would insert an unknown name; this way a misspelt
  // field raises an error and does not quietly become a new one.
  if (!m_members.HasField(name)) throw JavaException(m_className + " has no field \"" + std::string(name) + "\"");
  m_members.SetField(std::string(name), std::move(value));
}

// --- JavaClassStandIn --------------------------------------------------------------------------

JavaClassStandIn::JavaClassStandIn(std::string_view className) : m_className(DottedName(className)) {
  if (m_className.empty()) throw ArgumentException("A Java class needs a name.", "className");
}

// Changes slashes only, so a name already in dotted form passes through as it is. The constructor
// and the registry lookups share this function, which keeps their keys equal.
std::string JavaClassStandIn::DottedName(std::string_view className) {
  std::string dotted(className);
  std::replace(dotted.begin(), dotted.end(), '/', '.');
  return dotted;
}

JavaClassStandIn& JavaClassStandIn::StaticMethod(std::string name, JavaMethod method) {
  m_statics.SetMethod(std::move(name), std::move(method));
  return *this;
}

JavaClassStandIn& JavaClassStandIn::StaticField(std::string name, JavaValue value) {
  m_statics.SetField(std::move(name), std::move(value));
  return *this;
}

JavaClassStandIn& JavaClassStandIn::Constructor(JavaConstructor constructor) {
  m_constructor = std::move(constructor);
  return *this;
}

JavaValue JavaClassStandIn::InvokeStatic(std::string_view method, std::span<const JavaValue> args) {
  return Run(m_statics, method, args, m_className, "static method");
}

JavaValue JavaClassStandIn::GetStaticField(std::string_view name) const {
  const JavaValue* value = m_statics.FindField(name);
  if (value == nullptr) throw JavaException(m_className + " has no static field \"" + std::string(name) + "\"");
  return *value;
}

void JavaClassStandIn::SetStaticField(std::string_view name, JavaValue value) {
  // The same rule as for instance fields: StaticField declares, and this only overwrites.
  if (!m_statics.HasField(name)) {
    throw JavaException(m_className + " has no static field \"" + std::string(name) + "\"");
  }
  m_statics.SetField(std::string(name), std::move(value));
}

JavaObjectPtr JavaClassStandIn::NewObject(std::span<const JavaValue> args) {
  if (!m_constructor) throw JavaException(m_className + " has no constructor");
  // Copied for the same reason as in Run: the function may call Constructor on this class and
  // replace m_constructor while it is still running.
  const JavaConstructor make = m_constructor;
  // The member name passed here is the JVM's own name for constructors. It takes the place of a
  // method name in argument errors, for example before "no argument 1 (given 0)".
  JavaObjectPtr made = make(JavaArguments("<init>", args));
  // A null result becomes an error at the point of creation, so the caller does not receive a null
  // handle that fails only at its first use.
  if (!made) throw JavaException(m_className + ": the constructor made no object");
  return made;
}

}  // namespace engine
