#pragma once
// The C++ stand-ins of Java classes and objects. On a device the bridge would reach real Java;
// here each class the system may ask for is a JavaClassStandIn registered with JavaBridge under its
// Java name (none on Linux, so callers take their fallback roads; tests register fakes). Members
// are looked up by name; a method checks its own arguments through JavaArguments, which turns a
// wrong count or kind into the JavaException a mismatched signature would raise.
//
//   auto activity = std::make_shared<engine::JavaClassStandIn>("com.example.MainActivity");
//   activity->StaticMethod("GetCPU", [](const engine::JavaArguments& a) {
//     a.ExpectCount(0);
//     return engine::JavaValue("arm64");
//   });
//   engine::JavaBridge::RegisterClass(activity);

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/bridge/JavaValue.h"

namespace engine {

// The arguments of one call, with the checks a Java signature would make.
class JavaArguments {
 public:
  JavaArguments(std::string_view member, std::span<const JavaValue> values) : m_member(member), m_values(values) {}

  std::size_t Count() const { return m_values.size(); }
  const JavaValue& operator[](std::size_t index) const;  // throws JavaException past the end
  void ExpectCount(std::size_t count) const;             // throws JavaException for another count

  // The argument at `index` as that kind; a JavaException names the member and the position.
  bool Bool(std::size_t index) const;
  int Int(std::size_t index) const;
  std::int64_t Long(std::size_t index) const;
  float Float(std::size_t index) const;
  double Double(std::size_t index) const;
  std::string String(std::size_t index) const;
  JavaObjectPtr Object(std::size_t index) const;

  std::string_view Member() const { return m_member; }

 private:
  template <class F>
  auto Checked(std::size_t index, F&& read) const;

  std::string_view m_member;
  std::span<const JavaValue> m_values;
};

using JavaMethod = std::function<JavaValue(const JavaArguments&)>;
using JavaConstructor = std::function<JavaObjectPtr(const JavaArguments&)>;

namespace bridge_detail {

// Methods and fields by name. A method runs from a copy, so it may add or replace members of its
// own object (or drop the object) while it runs.
class MemberTable {
 public:
  void SetMethod(std::string name, JavaMethod method);
  void SetField(std::string name, JavaValue value);
  bool HasMethod(std::string_view name) const { return m_methods.find(name) != m_methods.end(); }
  bool HasField(std::string_view name) const { return m_fields.find(name) != m_fields.end(); }
  // Null when there is no such member.
  const JavaMethod* FindMethod(std::string_view name) const;
  const JavaValue* FindField(std::string_view name) const;

 private:
  std::map<std::string, JavaMethod, std::less<>> m_methods;
  std::map<std::string, JavaValue, std::less<>> m_fields;
};

}  // namespace bridge_detail

// A Java object: its instance methods and fields.
class JavaObjectStandIn {
 public:
  explicit JavaObjectStandIn(std::string className) : m_className(std::move(className)) {}
  virtual ~JavaObjectStandIn() = default;
  JavaObjectStandIn(const JavaObjectStandIn&) = delete;
  JavaObjectStandIn& operator=(const JavaObjectStandIn&) = delete;

  const std::string& ClassName() const { return m_className; }

  // Set up by the class that makes the object (or a test); each returns *this for chaining.
  JavaObjectStandIn& Method(std::string name, JavaMethod method);
  JavaObjectStandIn& Field(std::string name, JavaValue value);
  bool HasMethod(std::string_view name) const { return m_members.HasMethod(name); }

  // Throw JavaException for a member that is not there.
  virtual JavaValue Invoke(std::string_view method, std::span<const JavaValue> args);
  virtual JavaValue GetField(std::string_view name) const;
  virtual void SetField(std::string_view name, JavaValue value);

 private:
  std::string m_className;
  bridge_detail::MemberTable m_members;
};

// A Java class: its static methods and fields, and its constructor.
class JavaClassStandIn {
 public:
  // "a.b.C" or the JNI form "a/b/C"; kept in the dotted form.
  explicit JavaClassStandIn(std::string_view className);
  virtual ~JavaClassStandIn() = default;
  JavaClassStandIn(const JavaClassStandIn&) = delete;
  JavaClassStandIn& operator=(const JavaClassStandIn&) = delete;

  const std::string& ClassName() const { return m_className; }

  JavaClassStandIn& StaticMethod(std::string name, JavaMethod method);
  JavaClassStandIn& StaticField(std::string name, JavaValue value);
  JavaClassStandIn& Constructor(JavaConstructor constructor);
  bool HasStaticMethod(std::string_view name) const { return m_statics.HasMethod(name); }

  // Throw JavaException for a member or constructor that is not there, or a constructor that gave
  // no object.
  virtual JavaValue InvokeStatic(std::string_view method, std::span<const JavaValue> args);
  virtual JavaValue GetStaticField(std::string_view name) const;
  virtual void SetStaticField(std::string_view name, JavaValue value);
  virtual JavaObjectPtr NewObject(std::span<const JavaValue> args);

  // "a/b/C" -> "a.b.C".
  static std::string DottedName(std::string_view className);

 private:
  std::string m_className;
  bridge_detail::MemberTable m_statics;
  JavaConstructor m_constructor;
};

}  // namespace engine
