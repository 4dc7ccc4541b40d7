#pragma once
// What callers hold: a handle on a Java class (static calls and fields) and on a Java object
// (instance calls and fields), with typed results:
//
//   engine::JavaClass activity("com.example.MainActivity");     // JavaException when absent
//   bool emulator = activity.CallStatic<bool>("IsEmulator");
//   engine::JavaObject recorder = engine::JavaClass("com.example.AudioEncoder")
//                                     .CallStatic<engine::JavaObject>("getInstance");
//   recorder.Call("setTempo", 1.5);
//   int code = recorder.Call<int>("stop");
//
// A result is read as R: void (dropped), bool, int, std::int64_t, float, double, std::string (Java's
// null reads as ""), JavaObject (null gives a null handle) or JavaValue (as it came). A result of
// another kind, like a missing member, raises JavaException. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/bridge/JavaStandIn.h"
#include "engine/bridge/JavaValue.h"
#include "engine/core/Exceptions.h"

namespace engine {

class JavaObject;

namespace bridge_detail {

template <class T>
JavaValue ToJava(T&& value);

template <class R>
R FromJava(const JavaValue& value, std::string_view member, const std::string& className);

template <class... A>
std::vector<JavaValue> Pack(A&&... args) {
  std::vector<JavaValue> values;
  values.reserve(sizeof...(A));
  (values.push_back(ToJava(std::forward<A>(args))), ...);
  return values;
}

// Rethrows a kind mismatch of a result with the member it came from.
[[noreturn]] void ResultMismatch(const std::string& className, std::string_view member, const char* reason);

}  // namespace bridge_detail

class JavaObject {
 public:
  JavaObject() = default;  // null
  explicit JavaObject(JavaObjectPtr standIn) : m_object(std::move(standIn)) {}
  // A new object of the registered class, made by its constructor.
  template <class... A>
  explicit JavaObject(std::string_view className, A&&... args);

  bool IsNull() const { return m_object == nullptr; }
  explicit operator bool() const { return m_object != nullptr; }
  const std::string& ClassName() const;  // NullReferenceException on a null handle
  const JavaObjectPtr& StandIn() const { return m_object; }

  template <class R = void, class... A>
  R Call(std::string_view method, A&&... args) const {
    return bridge_detail::FromJava<R>(Invoke(method, bridge_detail::Pack(std::forward<A>(args)...)), method,
                                      ClassName());
  }
  template <class R>
  R Get(std::string_view field) const {
    return bridge_detail::FromJava<R>(GetValue(field), field, ClassName());
  }
  template <class V>
  void Set(std::string_view field, V&& value) const {
    SetValue(field, bridge_detail::ToJava(std::forward<V>(value)));
  }

  // The untyped forms under the typed ones.
  JavaValue Invoke(std::string_view method, const std::vector<JavaValue>& args) const;
  JavaValue GetValue(std::string_view field) const;
  void SetValue(std::string_view field, JavaValue value) const;

 private:
  const JavaObjectStandIn& Checked() const;
  JavaObjectPtr m_object;
};

class JavaClass {
 public:
  // "a.b.C" or "a/b/C"; JavaException when no such class is registered.
  explicit JavaClass(std::string_view className);

  const std::string& ClassName() const;

  template <class R = void, class... A>
  R CallStatic(std::string_view method, A&&... args) const {
    return bridge_detail::FromJava<R>(InvokeStatic(method, bridge_detail::Pack(std::forward<A>(args)...)), method,
                                      ClassName());
  }
  template <class R>
  R GetStatic(std::string_view field) const {
    return bridge_detail::FromJava<R>(GetStaticValue(field), field, ClassName());
  }
  template <class V>
  void SetStatic(std::string_view field, V&& value) const {
    SetStaticValue(field, bridge_detail::ToJava(std::forward<V>(value)));
  }
  template <class... A>
  JavaObject New(A&&... args) const {
    return NewObject(bridge_detail::Pack(std::forward<A>(args)...));
  }

  JavaValue InvokeStatic(std::string_view method, const std::vector<JavaValue>& args) const;
  JavaValue GetStaticValue(std::string_view field) const;
  void SetStaticValue(std::string_view field, JavaValue value) const;
  JavaObject NewObject(const std::vector<JavaValue>& args) const;

 private:
  std::shared_ptr<JavaClassStandIn> m_class;
};

template <class... A>
JavaObject::JavaObject(std::string_view className, A&&... args)
    : JavaObject(JavaClass(className).New(std::forward<A>(args)...)) {}

namespace bridge_detail {

template <class T>
JavaValue ToJava(T&& value) {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<D, JavaObject>) {
    return JavaValue(value.StandIn());
  } else {
    static_assert(std::is_constructible_v<JavaValue, T>, "not a value the Java bridge can pass");
    return JavaValue(std::forward<T>(value));
  }
}

template <class R>
R FromJava(const JavaValue& value, std::string_view member, const std::string& className) {
  if constexpr (std::is_void_v<R>) {
    (void)value, (void)member, (void)className;
    return;
  } else if constexpr (std::is_same_v<R, JavaValue>) {
    return value;
  } else {
    try {
      if constexpr (std::is_same_v<R, bool>) return value.AsBool();
      else if constexpr (std::is_same_v<R, int>) return value.AsInt();
      else if constexpr (std::is_same_v<R, std::int64_t>) return value.AsLong();
      else if constexpr (std::is_same_v<R, float>) return value.AsFloat();
      else if constexpr (std::is_same_v<R, double>) return value.AsDouble();
      else if constexpr (std::is_same_v<R, std::string>) return value.AsString();
      else if constexpr (std::is_same_v<R, JavaObject>) return JavaObject(value.AsObject());
      else static_assert(!sizeof(R), "not a result type of the Java bridge");
    } catch (const JavaException& e) {
      ResultMismatch(className, member, e.what());
    }
  }
}

}  // namespace bridge_detail

}  // namespace engine
