#pragma once
// What an event delegate may reach by name. Nothing is found by reflection: each component type
// that may be a target registers the methods it lets scenes call, with their parameter and return
// types, and each object type that may serve a parameter registers the members it lets be read.
// Lookups walk the registered base types, so a method registered on a base is found on a subclass.
//
//   EventDelegateRegistry::Type<TweenBase>("Component").Method("Play", &TweenBase::Play);
//   EventDelegateRegistry::Type<TweenSprite>("TweenBase").Method("NextFrame", &TweenSprite::NextFrame);

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class GameObject;
}

namespace kx {

// A value handed to a method: its type's name ("" for none) and the value itself.
struct EventDelegateArg {
  std::string type;
  std::any value;
};

namespace detail {

template <class T>
std::string EventArgTypeName() {
  if constexpr (std::is_same_v<T, bool>) return "bool";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "int";
  else if constexpr (std::is_same_v<T, float>) return "float";
  else if constexpr (std::is_same_v<T, std::string>) return "string";
  else if constexpr (std::is_same_v<T, engine::GameObject*>) return "GameObject";
  else if constexpr (std::is_pointer_v<T> && requires { std::remove_pointer_t<T>::StaticClassName; })
    return std::string(std::remove_pointer_t<T>::StaticClassName);
  else if constexpr (std::is_same_v<T, engine::Object*>) return "Object";
  else static_assert(sizeof(T) == 0, "no event-delegate name for this parameter type");
}

template <class T>
std::any EventArgBox(T value) {
  if constexpr (std::is_pointer_v<T>) return std::any(static_cast<engine::Object*>(value));
  else return std::any(std::move(value));
}

// Unboxes one argument; false when it does not fit the parameter (numbers widen as C# would).
template <class T>
bool EventArgUnbox(const EventDelegateArg& arg, T& out) {
  if constexpr (std::is_pointer_v<T>) {
    if (!arg.value.has_value()) {  // none fits any object parameter
      out = nullptr;
      return true;
    }
    auto* object = std::any_cast<engine::Object*>(&arg.value);
    if (object == nullptr) return false;
    if (*object == nullptr) {
      out = nullptr;
      return true;
    }
    out = dynamic_cast<T>(*object);
    return out != nullptr;
  } else {
    if (auto* exact = std::any_cast<T>(&arg.value)) {
      out = *exact;
      return true;
    }
    if constexpr (std::is_same_v<T, float>) {
      if (auto* i = std::any_cast<std::int32_t>(&arg.value)) {
        out = static_cast<float>(*i);
        return true;
      }
    }
    return false;
  }
}

}  // namespace detail

class EventDelegateRegistry {
 public:
  // A callable method: return and parameter type names, and the call. The call is given arguments
  // that already fit (see Fits).
  struct MethodEntry {
    std::string name;
    std::string returnType;  // "void" for none
    std::vector<std::string> parameterTypes;
    // Converts the arguments and calls; a message naming the first misfit, or none when called.
    std::function<std::optional<std::string>(engine::Component&, const std::vector<EventDelegateArg>&)> invoke;
  };
  // A readable member of a parameter object.
  struct MemberEntry {
    bool isProperty = false;
    std::function<EventDelegateArg(engine::Object&)> get;
  };

  template <class T>
  class TypeBuilder {
   public:
    explicit TypeBuilder(std::string typeName) : m_type(std::move(typeName)) {}

    template <class R, class C, class... A>
    TypeBuilder& Method(std::string name, R (C::*method)(A...)) {
      return Add<R, A...>(std::move(name), [method](T& self, A... a) -> R { return (self.*method)(a...); });
    }
    template <class R, class C, class... A>
    TypeBuilder& Method(std::string name, R (C::*method)(A...) const) {
      return Add<R, A...>(std::move(name), [method](T& self, A... a) -> R { return (self.*method)(a...); });
    }

    // A value readable by a parameter; properties are preferred over fields of the same name.
    template <class V>
    TypeBuilder& Property(std::string name, std::function<V(T&)> get) {
      return Member<V>(std::move(name), true, std::move(get));
    }
    template <class V>
    TypeBuilder& Field(std::string name, V T::*field) {
      return Member<V>(std::move(name), false, [field](T& self) { return self.*field; });
    }

   private:
    template <class R, class... A, class F>
    TypeBuilder& Add(std::string name, F call) {
      MethodEntry entry;
      entry.name = name;
      if constexpr (std::is_void_v<R>) entry.returnType = "void";
      else entry.returnType = detail::EventArgTypeName<R>();
      (entry.parameterTypes.push_back(detail::EventArgTypeName<std::decay_t<A>>()), ...);
      entry.invoke = [call](engine::Component& target,
                            const std::vector<EventDelegateArg>& args) -> std::optional<std::string> {
        auto* self = dynamic_cast<T*>(&target);
        if (self == nullptr) return "the target is not a " + std::string(T::StaticClassName);
        return Call<R, std::decay_t<A>...>(*self, call, args, std::index_sequence_for<A...>{});
      };
      AddMethod(m_type, std::move(entry));
      return *this;
    }

    template <class V>
    TypeBuilder& Member(std::string name, bool isProperty, std::function<V(T&)> get) {
      MemberEntry entry;
      entry.isProperty = isProperty;
      entry.get = [get = std::move(get)](engine::Object& object) {
        auto* self = dynamic_cast<T*>(&object);
        if (self == nullptr) return EventDelegateArg{};
        return EventDelegateArg{detail::EventArgTypeName<V>(), detail::EventArgBox<V>(get(*self))};
      };
      AddMember(m_type, std::move(name), std::move(entry));
      return *this;
    }

    template <class R, class... A, class F, std::size_t... I>
    static std::optional<std::string> Call(T& self, const F& call, const std::vector<EventDelegateArg>& args,
                                           std::index_sequence<I...>) {
      if (args.size() != sizeof...(A)) return "Parameter count mismatch.";
      std::tuple<A...> values;
      std::optional<std::string> misfit;
      (void)values;
      ((misfit ? void() : Unbox(args[I], std::get<I>(values), misfit)), ...);
      if (misfit) return misfit;
      (void)call(self, std::get<I>(values)...);
      return std::nullopt;
    }
    template <class V>
    static void Unbox(const EventDelegateArg& arg, V& out, std::optional<std::string>& misfit) {
      if (!detail::EventArgUnbox(arg, out))
        misfit = "Object of type '" + (arg.type.empty() ? std::string("null") : arg.type) +
                 "' cannot be converted to type '" + detail::EventArgTypeName<V>() + "'.";
    }

    std::string m_type;
  };

  // Registers (or extends) a type under its class name with the name of its base ("" for none).
  template <class T>
  static TypeBuilder<T> Type(std::string_view baseName) {
    SetBase(std::string(T::StaticClassName), std::string(baseName));
    return TypeBuilder<T>(std::string(T::StaticClassName));
  }
  template <class T>
  static TypeBuilder<T> Type(std::string typeName, std::string_view baseName) {
    SetBase(typeName, std::string(baseName));
    return TypeBuilder<T>(std::move(typeName));
  }

  // The method on the type or the nearest base that has it; null when none does.
  static const MethodEntry* FindMethod(std::string_view typeName, std::string_view methodName);
  // The member (a property before a field) on the type or a base; null when none has it.
  static const MemberEntry* FindMember(std::string_view typeName, std::string_view memberName);

  // The registered type name of an object: a component's class name, "GameObject", else "Object".
  static std::string TypeNameOf(const engine::Object* object);

 private:
  static void SetBase(const std::string& typeName, const std::string& baseName);
  static void AddMethod(const std::string& typeName, MethodEntry entry);
  static void AddMember(const std::string& typeName, std::string name, MemberEntry entry);
};

}  // namespace kx
