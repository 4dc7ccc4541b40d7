/*
 * Turns a chain of C++ registration calls into the records that a ClassInfo holds. Each call wraps
 * its function or field pointer in a type-erased Callable and passes it to AddOverload or
 * AddProperty, which file it by name and report the change to the binder. Binder::Class and
 * Binder::Struct first create or find the ClassInfo and fill in its pointer operations, then hand
 * out a builder that refers to it. Overload depends on call order, since it extends whatever
 * Method or StaticMethod ran last on the same builder. Enum values skip ClassInfo and go straight
 * to the binder.
 */
#pragma once
// The registration side of the binder: one line per member.
//
//   binder.Class<Derived>("Derived").Base<Base>()          // a Derived passes where a Base is wanted;
//                                                          // Base's members are seen on it
//       .Ctor<>().Ctor<int, std::string>()                 // Derived() / Derived.New(...), overloads
//       .Method("Foo", &Derived::Foo)                      // obj:Foo(...)
//       .Method("Foo", Pick<void(int)>(&Derived::Foo))     // more overloads: by count, then Lua type
//       .Method("Split", &Derived::Split, Out<1>{})        // a, b = obj:Split(x)
//       .Method("Twice", &TwiceOf)                         // an extension: a free function taking
//                                                          // Derived& (or a base, or a pointer) first
//       .Method("__add", &Add)                             // metamethods by their Lua names
//       .Property("name", &Derived::GetName, &Derived::SetName)   // no setter: read-only
//       .Field("m_count", &Derived::m_count)
//       .StaticMethod("Make", &Derived::Make)
//       .StaticProperty("Count", &Derived::GetCount)
//       .StaticField("defaultPath", &Derived::defaultPath)
//       .StaticEvent("changed", &Derived::changed)         // a static ScriptEvent<...>
//       .Constant("MAX", 10);
//
// Registering the same C++ type again (from another folder's Bindings.cpp) adds to its class: that
// is how a folder extends an engine class with methods of its own.

#include <string>
#include <type_traits>
#include <utility>

#include "engine/core/ScriptComponent.h"
#include "script/binding/Binder.h"
#include "script/binding/Call.h"
#include "script/binding/ScriptEvent.h"

namespace kx::lua {

// A light handle: it owns neither the binder nor the class, so both must outlive it, and dropping
// it at the end of a chain loses nothing but m_last. T is void for a static class, which is what
// the void checks below are for.
template <class T>
class ClassBuilder {
 public:
  ClassBuilder(Binder& binder, ClassInfo& cls) : m_binder(&binder), m_class(&cls) {}

  template <class B>
  ClassBuilder& Base() {
    static_assert(!std::is_void_v<T> && std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "Base<B> needs a base class");
    // Only the type index is stored here; the base pointer is resolved from it when the binder is
    // finalised, so the base need not be registered before the derived class. A class has one base
    // slot, and a second Base call overwrites it.
    m_class->baseTypeIndex = TypeIndexOf<B>();
    // The cast goes through T* because a void* carries no layout. If B sits 16 bytes into T, an
    // object at 0x1000 has its B at 0x1010, and casting the void* straight to B* would miss that
    // shift.
    m_class->toBase = [](void* object) -> void* { return static_cast<B*>(static_cast<T*>(object)); };
    m_binder->Changed();
    return *this;
  }

  template <class... A>
  ClassBuilder& Ctor() {
    static_assert(!std::is_void_v<T>, "a static class has no constructor");
    // The first Ctor creates the shared MethodInfo and later ones append to it, also when they
    // come from another registration of the same class. m_last is left alone, so an Overload after
    // a Ctor still extends the last method.
    if (!m_class->constructor) {
      m_class->constructor = std::make_shared<MethodInfo>();
      m_class->constructor->name = "New";
      m_class->constructor->qualifiedName = m_class->name + ".New";
      m_class->constructor->isStatic = true;
    }
    m_class->constructor->overloads.push_back(std::make_shared<detail::Constructor<T, A...>>());
    m_binder->Changed();
    return *this;
  }

  // An instance method: a member function of T (or of a base of T), or a free function or lambda
  // whose first parameter is T (by reference or pointer; a base class of T works too).
  template <class F, class... Marks>
  ClassBuilder& Method(std::string name, F function, Marks...) {
    static_assert(!std::is_void_v<T>, "a static class has no instance methods");
    // Metamethods land in the same map as ordinary methods, told apart by name alone. The marks
    // matter only as types, so their values are dropped.
    CheckFirstParameter<F>();
    AddOverload(m_class->methods, std::move(name), false,
                std::make_shared<detail::Invoker<T, F, detail::TypeList<Marks...>>>(std::move(function)));
    return *this;
  }

  // Another overload of the method registered last (instance or static).
  template <class F, class... Marks>
  ClassBuilder& Overload(F function, Marks... marks) {
    if (m_last == nullptr) throw InvalidOperationException("Overload without a method before it");
    // Decided at compile time, because instantiating Method for a void T would trip its
    // static_assert.
    if constexpr (std::is_void_v<T>) {
      return StaticMethod(m_last->name, std::move(function), marks...);
    } else if constexpr (detail::FunctionTraits<F>::kMember) {
      return Method(m_last->name, std::move(function), marks...);
    } else {
      // A free function could be either kind, so the kind of the last method decides at run time.
      // Both branches are still compiled, so for a non-void T the function needs at least one
      // parameter even when it ends up static.
      if (m_last->isStatic) return StaticMethod(m_last->name, std::move(function), marks...);
      return Method(m_last->name, std::move(function), marks...);
    }
  }

  template <class F, class... Marks>
  ClassBuilder& StaticMethod(std::string name, F function, Marks...) {
    static_assert(!detail::FunctionTraits<F>::kMember, "a static method is a free function");
    // The void in Invoker stands for the missing object: all arguments, the first included, are
    // ordinary ones.
    AddOverload(m_class->staticMethods, std::move(name), true,
                std::make_shared<detail::Invoker<void, F, detail::TypeList<Marks...>>>(std::move(function)));
    return *this;
  }

  template <class G>
  ClassBuilder& Property(std::string name, G getter) {
    return AddProperty(m_class->properties, std::move(name), MemberKind::Property,
                       std::make_shared<detail::Invoker<T, G, detail::TypeList<>>>(std::move(getter)), nullptr);
  }
  template <class G, class S>
  ClassBuilder& Property(std::string name, G getter, S setter) {
    return AddProperty(m_class->properties, std::move(name), MemberKind::Property,
                       std::make_shared<detail::Invoker<T, G, detail::TypeList<>>>(std::move(getter)),
                       std::make_shared<detail::Invoker<T, S, detail::TypeList<>>>(std::move(setter)));
  }

  template <class M, class C>
  ClassBuilder& Field(std::string name, M C::*field) {
    static_assert(std::is_base_of_v<C, T>, "a field of the class or of a base");
    std::shared_ptr<const Callable> setter;
    // A const member, such as const int, deduces M as const int and leaves the setter null, which
    // marks the property read-only. C may be a base of T, since a pointer to an inherited member
    // has the base's type.
    if constexpr (!std::is_const_v<M>) setter = std::make_shared<detail::FieldSetter<T, M, C>>(field);
    return AddProperty(m_class->properties, std::move(name), MemberKind::Field,
                       std::make_shared<detail::FieldGetter<T, M, C>>(field), std::move(setter));
  }

  template <class G>
  ClassBuilder& StaticProperty(std::string name, G getter) {
    return AddProperty(m_class->staticProperties, std::move(name), MemberKind::StaticProperty,
                       std::make_shared<detail::Invoker<void, G, detail::TypeList<>>>(std::move(getter)), nullptr);
  }
  template <class G, class S>
  ClassBuilder& StaticProperty(std::string name, G getter, S setter) {
    return AddProperty(m_class->staticProperties, std::move(name), MemberKind::StaticProperty,
                       std::make_shared<detail::Invoker<void, G, detail::TypeList<>>>(std::move(getter)),
                       std::make_shared<detail::Invoker<void, S, detail::TypeList<>>>(std::move(setter)));
  }

  template <class M>
  ClassBuilder& StaticField(std::string name, M* field) {
    std::shared_ptr<const Callable> setter;
    if constexpr (!std::is_const_v<M>) setter = std::make_shared<detail::StaticFieldSetter<M>>(field);
    return AddProperty(m_class->staticProperties, std::move(name), MemberKind::StaticField,
                       std::make_shared<detail::StaticFieldGetter<M>>(field), std::move(setter));
  }

  // Reading gives the event object; assigning that same object back (after + or -) is allowed.
  template <class... A>
  ClassBuilder& StaticEvent(std::string name, ScriptEvent<A...>* event) {
    // Dropping to the base class erases the argument types, so one getter and setter shape serves
    // every event signature. The lambdas keep this raw pointer, so the event has to live as long
    // as the binding.
    ScriptEventBase* base = event;
    auto get = [base]() { return base; };
    auto set = [base](ScriptEventBase* assigned) {
      // The setter stores nothing on success. It exists so that the assignment in C.changed =
      // C.changed + f is accepted, while another event or a null is turned down.
      if (assigned != base) throw InvalidOperationException("an event can only be changed with Add and Remove");
    };
    return AddProperty(m_class->staticProperties, std::move(name), MemberKind::StaticEvent,
                       std::make_shared<detail::Invoker<void, decltype(get), detail::TypeList<>>>(get),
                       std::make_shared<detail::Invoker<void, decltype(set), detail::TypeList<>>>(set));
  }

  template <class V>
  ClassBuilder& Constant(std::string name, V value) {
    // The value is copied into the lambda at registration, so later changes to the source are not
    // seen. With no setter, the constant is read-only and is listed as a static property.
    return StaticProperty(std::move(name), [value]() { return value; });
  }

 private:
  template <class F>
  static constexpr void CheckFirstParameter() {
    using Traits = detail::FunctionTraits<F>;
    if constexpr (!Traits::kMember) {
      static_assert(Traits::Args::kSize > 0, "an extension method takes its object first");
    }
  }

  void AddOverload(std::map<std::string, std::shared_ptr<MethodInfo>, std::less<>>& into, std::string name,
                   bool isStatic, std::shared_ptr<const Callable> overload) {
    // On a new name this inserts a null entry, which is filled at once; on a known name it finds
    // the existing method and the overload is appended. Overloads keep registration order, which
    // settles ties, and duplicates are not filtered out.
    auto& method = into[name];
    if (!method) {
      method = std::make_shared<MethodInfo>();
      method->name = name;
      method->qualifiedName = m_class->name + "." + name;
      method->isStatic = isStatic;
    }
    method->overloads.push_back(std::move(overload));
    // The map holds shared pointers, so this address stays valid while further methods are added.
    m_last = method.get();
    m_binder->Changed();
  }

  ClassBuilder& AddProperty(std::map<std::string, std::shared_ptr<PropertyInfo>, std::less<>>& into, std::string name,
                            MemberKind kind, std::shared_ptr<const Callable> getter,
                            std::shared_ptr<const Callable> setter) {
    auto property = std::make_shared<PropertyInfo>();
    property->name = name;
    property->kind = kind;
    property->getter = std::move(getter);
    property->setter = std::move(setter);
    // Unlike a method, a property is replaced as a whole: registering it again with only a getter
    // drops the earlier setter. The name is moved last because property->name needed its copy
    // first.
    into[std::move(name)] = std::move(property);
    m_binder->Changed();
    return *this;
  }

  Binder* m_binder;
  ClassInfo* m_class;
  MethodInfo* m_last = nullptr;
};

// Collects the named values of one C++ enum. Nothing reaches the binder until Value is called, and
// each value is passed on as a lua_Integer, so an enumerator of -1 stays -1.
template <class E>
class EnumBuilder {
 public:
  EnumBuilder(Binder& binder, std::string name) : m_binder(&binder), m_name(std::move(name)) {}
  EnumBuilder& Value(std::string name, E value) {
    m_binder->AddEnumValue(m_name, std::move(name), static_cast<lua_Integer>(value));
    return *this;
  }

 private:
  Binder* m_binder;
  std::string m_name;
};

namespace detail {

template <class T>
void FillClassOps(ClassInfo& cls) {
  // Both operations need a virtual table: without one, typeid would give just the static type and
  // the dynamic_cast would not compile. For other classes the pointers stay null. mostDerived
  // gives one address for an object however many bases it is seen through.
  if constexpr (std::is_polymorphic_v<T>) {
    cls.dynamicType = [](const void* object) -> const std::type_info& { return typeid(*static_cast<const T*>(object)); };
    cls.mostDerived = [](const void* object) -> const void* { return dynamic_cast<const void*>(static_cast<const T*>(object)); };
  }
  if constexpr (kIsEngineObject<T>) {
    // Yields null for a null object or one of another class. The result is a T* behind the void*,
    // the form toBase expects to start from.
    cls.fromObject = [](engine::Object* object) -> void* { return dynamic_cast<T*>(object); };
    cls.scriptComponent = std::is_base_of_v<engine::ScriptComponent, T>;
  } else {
    cls.toValue = [](const std::shared_ptr<void>& object) { return Value::FromObject(std::static_pointer_cast<T>(object)); };
  }
}

}  // namespace detail

template <class T>
ClassBuilder<T> Binder::Class(std::string name) {
  static_assert(std::is_class_v<T>);
  ClassInfo& cls = AddClass(std::move(name), kIsEngineObject<T> ? ClassKind::Engine : ClassKind::Shared,
                            TypeIndexOf<T>(), &typeid(T));
  detail::FillClassOps<T>(cls);
  return ClassBuilder<T>(*this, cls);
}

template <class T>
ClassBuilder<T> Binder::Struct(std::string name) {
  static_assert(std::is_class_v<T> && std::is_copy_constructible_v<T> && !kIsEngineObject<T>);
  ClassInfo& cls = AddClass(std::move(name), ClassKind::Struct, TypeIndexOf<T>(), &typeid(T));
  detail::FillClassOps<T>(cls);
  cls.valueSize = sizeof(T);
  cls.valueAlign = alignof(T);
  // Constructs into raw storage, which must offer valueSize bytes at valueAlign. Each value built
  // this way needs one destroyValue call, and the storage itself is not freed by it.
  cls.copyValue = [](void* storage, const void* from) { new (storage) T(*static_cast<const T*>(from)); };
  cls.destroyValue = [](void* value) { static_cast<T*>(value)->~T(); };
  cls.copyToShared = [](const void* value) -> std::shared_ptr<void> {
    return std::make_shared<T>(*static_cast<const T*>(value));
  };
  return ClassBuilder<T>(*this, cls);
}

template <class E>
EnumBuilder<E> Binder::Enum(std::string name) {
  static_assert(std::is_enum_v<E>);
  return EnumBuilder<E>(*this, std::move(name));
}

}  // namespace kx::lua
