#pragma once
// Calling C++ from Lua: how the arguments of a bound callable are read, how it is called, and how
// its results come back. Also delegates: std::function values made from script functions.
//
// Parameters, in the callable's order:
// - ordinary parameters are read from Lua, in order (self first for member functions);
// - lua_State* receives the calling state and takes no Lua argument;
// - parameters marked Out<I...> (0-based C++ parameter indices; a non-const T& or T*) take no Lua
//   argument: they start value-initialised and come back as extra results after the main result;
// - parameters marked InOut<I...> are read like ordinary ones and come back like Out ones.
//   .Method("GetSizeDeltaXY", &LuaApi::GetSizeDeltaXY, Out<1, 2>{})   -- w, h = GetSizeDeltaXY(obj)
// A non-const reference to a bound class (a Struct included) is the object itself: changes made
// through it are seen by the Lua value.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "script/binding/ClassInfo.h"
#include "script/binding/LuaRef.h"
#include "script/binding/Stack.h"
#include "script/binding/Thunk.h"

namespace kx::lua {

template <std::size_t... I>
struct Out {};
template <std::size_t... I>
struct InOut {};

// Picks one function of an overload set: Pick<void(const Vector3&)>(&Transform::LookAt), or for a
// const member function Pick<Vector3(const Vector3&) const>(&Transform::TransformPoint). When the
// set holds member templates too, name the class: Pick<Sig, GameObject>(&GameObject::GetComponent).
template <class Sig, class C>
constexpr auto Pick(Sig C::*member) {
  return member;
}
template <class Sig>
  requires(!std::is_same_v<std::add_pointer_t<Sig>, Sig>)  // not a const-qualified function type
constexpr Sig* Pick(Sig* function) {
  return function;
}

namespace detail {

template <class... T>
struct TypeList {
  static constexpr std::size_t kSize = sizeof...(T);
};

template <class F, class = void>
struct FunctionTraits;

template <class R, class... A>
struct FunctionTraits<R (*)(A...)> {
  using Result = R;
  using Args = TypeList<A...>;
  using Class = void;
  static constexpr bool kMember = false;
};
template <class R, class... A>
struct FunctionTraits<R (*)(A...) noexcept> : FunctionTraits<R (*)(A...)> {};

template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...)> {
  using Result = R;
  using Args = TypeList<A...>;
  using Class = C;
  static constexpr bool kMember = true;
};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...) const> : FunctionTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...) noexcept> : FunctionTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...) const noexcept> : FunctionTraits<R (C::*)(A...)> {};

// Lambdas and other function objects: called like free functions.
template <class F>
struct FunctionTraits<F, std::void_t<decltype(&F::operator())>> {
  using Call = FunctionTraits<decltype(&F::operator())>;
  using Result = typename Call::Result;
  using Args = typename Call::Args;
  using Class = void;
  static constexpr bool kMember = false;
};

enum class Mode { In, Out, InOut, State };

template <std::size_t I, class Mark>
struct MarkHas : std::false_type {};
template <std::size_t I, std::size_t... J>
struct MarkHas<I, Out<J...>> : std::bool_constant<((I == J) || ...)> {};
template <std::size_t I, std::size_t... J>
struct MarkHas<I, InOut<J...>> : std::bool_constant<((I == J) || ...)> {};

template <class Mark>
struct IsOutMark : std::false_type {};
template <std::size_t... J>
struct IsOutMark<Out<J...>> : std::true_type {};

template <std::size_t I, class P, class... Marks>
constexpr Mode ModeOf() {
  if constexpr (std::is_same_v<std::remove_cv_t<P>, lua_State*>) {
    return Mode::State;
  } else if constexpr (((MarkHas<I, Marks>::value && IsOutMark<Marks>::value) || ...)) {
    return Mode::Out;
  } else if constexpr (((MarkHas<I, Marks>::value && !IsOutMark<Marks>::value) || ...)) {
    return Mode::InOut;
  } else {
    return Mode::In;
  }
}

template <class P, Mode M>
struct Param;

template <class P>
struct Param<P, Mode::In> {
  using Decayed = std::remove_cvref_t<P>;
  static_assert(!(std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>> &&
                  !std::is_class_v<Decayed>),
                "a non-const reference to a non-class type must be marked Out or InOut");
  using Holder = decltype(Stack<Decayed>::Get(nullptr, 0));
  static Holder Read(lua_State* L, int idx) { return Stack<Decayed>::Get(L, idx); }
  static decltype(auto) Pass(Holder& holder) {
    // A reference into a Lua-held object is passed as it is (copied for a by-value parameter);
    // a converted value is the call's own and may be moved.
    if constexpr (std::is_reference_v<Holder>) {
      return static_cast<Holder>(holder);
    } else if constexpr (std::is_lvalue_reference_v<P>) {
      return static_cast<Holder&>(holder);
    } else {
      return std::move(holder);
    }
  }
  static int Match(lua_State* L, int idx) { return Stack<Decayed>::Match(L, idx); }
  static std::string Name(lua_State* L) { return Stack<Decayed>::Name(L); }
};

template <class P>
struct OutValue {
  static_assert((std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>) ||
                    (std::is_pointer_v<P> && !std::is_const_v<std::remove_pointer_t<P>>),
                "Out and InOut parameters are non-const references or pointers");
  using Holder = std::conditional_t<std::is_pointer_v<P>, std::remove_pointer_t<P>, std::remove_cvref_t<P>>;
  static P Pass(Holder& holder) {
    if constexpr (std::is_pointer_v<P>) {
      return &holder;
    } else {
      return holder;
    }
  }
  static void PushBack(lua_State* L, const Holder& holder) { Stack<Holder>::Push(L, holder); }
};

template <class P>
struct Param<P, Mode::Out> : OutValue<P> {
  using typename OutValue<P>::Holder;
  static Holder Read(lua_State*, int) { return Holder{}; }
};

template <class P>
struct Param<P, Mode::InOut> : OutValue<P> {
  using typename OutValue<P>::Holder;
  static Holder Read(lua_State* L, int idx) { return Holder(Stack<Holder>::Get(L, idx)); }
  static int Match(lua_State* L, int idx) { return Stack<Holder>::Match(L, idx); }
  static std::string Name(lua_State* L) { return Stack<Holder>::Name(L); }
};

template <class P>
struct Param<P, Mode::State> {
  using Holder = lua_State*;
  static Holder Read(lua_State* L, int) { return L; }
  static lua_State* Pass(Holder holder) { return holder; }
};

// The parameter layout of a callable: each parameter's mode and Lua index.
template <class ArgList, class MarkList, int kFirst>
struct Layout;

template <class... A, class... Marks, int kFirst>
struct Layout<TypeList<A...>, TypeList<Marks...>, kFirst> {
  static constexpr std::size_t kCount = sizeof...(A);

  template <std::size_t... I>
  static constexpr std::array<Mode, kCount> MakeModes(std::index_sequence<I...>) {
    return {ModeOf<I, A, Marks...>()...};
  }
  static constexpr std::array<Mode, kCount> kModes = MakeModes(std::index_sequence_for<A...>{});

  static constexpr bool TakesLua(Mode mode) { return mode == Mode::In || mode == Mode::InOut; }
  static constexpr bool Returns(Mode mode) { return mode == Mode::Out || mode == Mode::InOut; }

  static constexpr std::array<int, kCount + 1> MakeIndices() {
    std::array<int, kCount + 1> indices{};
    int next = kFirst;
    for (std::size_t i = 0; i < kCount; ++i) {
      indices[i] = next;
      if (TakesLua(kModes[i])) ++next;
    }
    indices[kCount] = next;
    return indices;
  }
  static constexpr std::array<int, kCount + 1> kIndices = MakeIndices();
  static constexpr int kLuaArgs = kIndices[kCount] - 1;  // kFirst - 1 counts self
  static constexpr int CountReturned() {
    int count = 0;
    for (Mode mode : kModes) count += Returns(mode) ? 1 : 0;
    return count;
  }
  static constexpr int kReturned = CountReturned();
  // Trailing parameters that may be left out: std::optional ones and Params.
  template <class T>
  struct IsOptional : std::false_type {};
  template <class T>
  struct IsOptional<std::optional<T>> : std::true_type {};
  static constexpr int CountOptionalTail() {
    constexpr bool optional[] = {false, (IsOptional<std::remove_cvref_t<A>>::value ||
                                         std::is_same_v<std::remove_cvref_t<A>, Params>)...};
    int count = 0;
    for (std::size_t i = kCount; i > 0; --i) {
      if (kModes[i - 1] == Mode::Out || kModes[i - 1] == Mode::State) continue;
      if (!optional[i] || kModes[i - 1] != Mode::In) break;
      ++count;
    }
    return count;
  }
  static constexpr int kOptionalTail = CountOptionalTail();
  static constexpr bool kVariadic = [] {
    if constexpr (kCount == 0) {
      return false;
    } else {
      return std::is_same_v<std::remove_cvref_t<std::tuple_element_t<kCount - 1, std::tuple<A...>>>, Params>;
    }
  }();

  template <std::size_t I>
  using ParamOf = Param<std::tuple_element_t<I, std::tuple<A...>>, kModes[I]>;
};

template <class ArgList, class MarkList, int kFirst, std::size_t... I>
auto ReadArgs(lua_State* L, std::index_sequence<I...>) {
  using L_ = Layout<ArgList, MarkList, kFirst>;
  (void)L;  // unused without parameters
  // Braced initialisation reads the arguments left to right.
  return std::tuple<typename L_::template ParamOf<I>::Holder...>{
      L_::template ParamOf<I>::Read(L, L_::kIndices[I])...};
}

template <class ArgList, class MarkList, int kFirst, std::size_t... I>
int ScoreArgs(lua_State* L, std::index_sequence<I...>) {
  using L_ = Layout<ArgList, MarkList, kFirst>;
  int total = 0;
  bool fits = true;
  auto one = [&](auto index) {
    constexpr std::size_t i = decltype(index)::value;
    if constexpr (L_::TakesLua(L_::kModes[i])) {
      const int score = L_::template ParamOf<i>::Match(L, L_::kIndices[i]);
      if (score == kNoMatch) fits = false;
      total += score;
    }
  };
  (one(std::integral_constant<std::size_t, I>{}), ...);
  (void)one;
  return fits ? total : -1;
}

template <class ArgList, class MarkList, int kFirst, std::size_t... I>
std::string NameArgs(lua_State* L, std::index_sequence<I...>) {
  using L_ = Layout<ArgList, MarkList, kFirst>;
  std::string names;
  auto one = [&](auto index) {
    constexpr std::size_t i = decltype(index)::value;
    if constexpr (L_::TakesLua(L_::kModes[i])) {
      if (!names.empty()) names += ", ";
      names += L_::template ParamOf<i>::Name(L);
    }
  };
  (one(std::integral_constant<std::size_t, I>{}), ...);
  (void)one;
  return names;
}

template <class ArgList, class MarkList, int kFirst, class Holders, std::size_t... I>
void PushOuts(lua_State* L, Holders& holders, std::index_sequence<I...>) {
  using L_ = Layout<ArgList, MarkList, kFirst>;
  auto one = [&](auto index) {
    constexpr std::size_t i = decltype(index)::value;
    if constexpr (L_::Returns(L_::kModes[i])) L_::template ParamOf<i>::PushBack(L, std::get<i>(holders));
  };
  (one(std::integral_constant<std::size_t, I>{}), ...);
  (void)one;
}

// Calls f with the arguments at the stack (self at index 1 when Self is not void and F is a member
// function; Self is the class the member is registered on, so a base's member works on it).
template <class Self, class F, class MarkList>
int InvokeFromStack(lua_State* L, const F& f) {
  using Traits = FunctionTraits<F>;
  using ArgList = typename Traits::Args;
  using R = typename Traits::Result;
  constexpr bool kMember = Traits::kMember;
  static_assert(!kMember || !std::is_void_v<Self>, "a member function needs its class");
  constexpr int kFirst = kMember ? 2 : 1;
  using L_ = Layout<ArgList, MarkList, kFirst>;
  constexpr auto kSeq = std::make_index_sequence<ArgList::kSize>{};

  auto call = [&](auto&&... self) -> int {
    auto holders = ReadArgs<ArgList, MarkList, kFirst>(L, kSeq);
    auto invoke = [&]<std::size_t... I>(std::index_sequence<I...>) -> decltype(auto) {
      return std::invoke(f, self..., L_::template ParamOf<I>::Pass(std::get<I>(holders))...);
    };
    int results = 0;
    if constexpr (std::is_void_v<R>) {
      invoke(kSeq);
    } else {
      PushResult<R>(L, invoke(kSeq));
      results = 1;
    }
    PushOuts<ArgList, MarkList, kFirst>(L, holders, kSeq);
    return results + L_::kReturned;
  };
  if constexpr (kMember) {
    return call(Stack<Self>::Get(L, 1));
  } else {
    return call();
  }
}

template <class Self, class F, class MarkList>
class Invoker final : public Callable {
 public:
  explicit Invoker(F f)
      : Callable(L_::kLuaArgs, L_::kLuaArgs - L_::kOptionalTail, L_::kVariadic), m_fn(std::move(f)) {}

  int Score(lua_State* L) const override {
    return ScoreArgs<ArgList, MarkList, kFirst>(L, std::make_index_sequence<ArgList::kSize>{});
  }
  int Call(lua_State* L) const override { return InvokeFromStack<Self, F, MarkList>(L, m_fn); }
  std::string Signature(lua_State* L) const override {
    return "(" + NameArgs<ArgList, MarkList, kFirst>(L, std::make_index_sequence<ArgList::kSize>{}) + ")";
  }

 private:
  using Traits = FunctionTraits<F>;
  using ArgList = typename Traits::Args;
  static constexpr int kFirst = Traits::kMember ? 2 : 1;
  using L_ = Layout<ArgList, MarkList, kFirst>;
  F m_fn;
};

// T(A...) into a new Lua value: a Struct in its userdata, another class as a new shared object.
template <class T, class... A>
class Constructor final : public Callable {
  using CtorLayout = Layout<TypeList<A...>, TypeList<>, 1>;

 public:
  Constructor() : Callable(CtorLayout::kLuaArgs, CtorLayout::kLuaArgs - CtorLayout::kOptionalTail, CtorLayout::kVariadic) {}
  int Score(lua_State* L) const override {
    return ScoreArgs<TypeList<A...>, TypeList<>, 1>(L, std::index_sequence_for<A...>{});
  }
  int Call(lua_State* L) const override {
    static_assert(!kIsEngineObject<T>, "engine objects are made by the engine, not by constructors");
    const ClassInfo* cls = ClassFor<T>(L);
    auto make = [&](auto&&... args) -> int {
      if (cls->kind == ClassKind::Struct) {
        void* storage = ObjectBox::PushValue(L, cls);
        T* made = new (storage) T(std::forward<decltype(args)>(args)...);
        ObjectBox::Constructed(L, -1, made);
      } else {
        auto owner = std::make_shared<T>(std::forward<decltype(args)>(args)...);
        ObjectBox::PushShared(L, cls, owner.get(), owner);
      }
      return 1;
    };
    using L_ = Layout<TypeList<A...>, TypeList<>, 1>;
    auto holders = ReadArgs<TypeList<A...>, TypeList<>, 1>(L, std::index_sequence_for<A...>{});
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return make(L_::template ParamOf<I>::Pass(std::get<I>(holders))...);
    }(std::index_sequence_for<A...>{});
  }
  std::string Signature(lua_State* L) const override {
    return "(" + NameArgs<TypeList<A...>, TypeList<>, 1>(L, std::index_sequence_for<A...>{}) + ")";
  }
};

// Data members: obj.field reads a copy (a Struct field is a new value), obj.field = v assigns.
template <class Self, class M, class C>
class FieldGetter final : public Callable {
 public:
  explicit FieldGetter(M C::*field) : Callable(1, 1, false), m_field(field) {}
  int Score(lua_State*) const override { return 0; }
  int Call(lua_State* L) const override {
    Self& self = Stack<Self>::Get(L, 1);
    Stack<std::remove_cv_t<M>>::Push(L, self.*m_field);
    return 1;
  }
  std::string Signature(lua_State*) const override { return {}; }

 private:
  M C::*m_field;
};

template <class Self, class M, class C>
class FieldSetter final : public Callable {
 public:
  explicit FieldSetter(M C::*field) : Callable(2, 2, false), m_field(field) {}
  int Score(lua_State*) const override { return 0; }
  int Call(lua_State* L) const override {
    Self& self = Stack<Self>::Get(L, 1);
    self.*m_field = Stack<M>::Get(L, 2);
    return 0;
  }
  std::string Signature(lua_State*) const override { return {}; }

 private:
  M C::*m_field;
};

template <class M>
class StaticFieldGetter final : public Callable {
 public:
  explicit StaticFieldGetter(M* field) : Callable(0, 0, false), m_field(field) {}
  int Score(lua_State*) const override { return 0; }
  int Call(lua_State* L) const override {
    Stack<std::remove_cv_t<M>>::Push(L, *m_field);
    return 1;
  }
  std::string Signature(lua_State*) const override { return {}; }

 private:
  M* m_field;
};

template <class M>
class StaticFieldSetter final : public Callable {
 public:
  explicit StaticFieldSetter(M* field) : Callable(1, 1, false), m_field(field) {}
  int Score(lua_State*) const override { return 0; }
  int Call(lua_State* L) const override {
    *m_field = Stack<M>::Get(L, 1);
    return 0;
  }
  std::string Signature(lua_State*) const override { return {}; }

 private:
  M* m_field;
};

// The callable inside a std::function made from a script function: a counted reference, called
// with lua_pcall and a traceback; a Lua error becomes kx::LuaException.
template <class R, class... A>
struct LuaCaller {
  LuaRef function;
  R operator()(A... args) const {
    // A copy: the std::function holding this caller may be destroyed by the call itself.
    const LuaRef keep = function;
    if (!keep.IsAlive()) throw LuaException("attempt to call a function of a closed Lua state", "");
    return keep.Call<R>(args...);
  }
};

// C++ functions handed to Lua become closures over a userdata that owns them.
void PushNativeFunction(lua_State* L, std::shared_ptr<void> function, lua_CFunction thunk);
void* NativeFunctionOf(lua_State* L);  // inside the closure: the function it owns

template <class R, class... A>
int NativeFunctionBody(lua_State* L) {
  using Fn = std::function<R(A...)>;
  const Fn& fn = *static_cast<const Fn*>(NativeFunctionOf(L));
  using L_ = Layout<TypeList<A...>, TypeList<>, 1>;
  if (lua_gettop(L) < L_::kLuaArgs - L_::kOptionalTail || lua_gettop(L) > L_::kLuaArgs) {
    throw ArgumentException("wrong number of arguments to a native function (" + std::to_string(L_::kLuaArgs) +
                            " expected, got " + std::to_string(lua_gettop(L)) + ")");
  }
  try {
    return InvokeFromStack<void, Fn, TypeList<>>(L, fn);
  } catch (const BadArgument& e) {
    throw ArgumentException("bad argument #" + std::to_string(e.Index()) + " to a native function (" + e.what() + ")");
  }
}

}  // namespace detail

// Delegates: a script function becomes a std::function (nil an empty one); pushing one back gives
// the same script function, or for a C++ function a Lua closure that calls it.
template <class R, class... A>
struct Stack<std::function<R(A...)>> {
  using Fn = std::function<R(A...)>;
  using Caller = detail::LuaCaller<R, A...>;
  static int Match(lua_State* L, int idx) {
    return lua_isfunction(L, idx) ? kExact : lua_isnil(L, idx) ? kConvertible : kNoMatch;
  }
  static Fn Get(lua_State* L, int idx) {
    if (lua_isnil(L, idx)) return {};
    if (!lua_isfunction(L, idx)) ThrowBadArgument(L, idx, "function");
    return Fn(Caller{LuaRef::CountedFromStack(L, idx)});
  }
  static void Push(lua_State* L, const Fn& fn);
  static std::string Name(lua_State*) { return "function"; }
};

template <class R, class... A>
void Stack<std::function<R(A...)>>::Push(lua_State* L, const Fn& fn) {
  if (!fn) {
    lua_pushnil(L);
  } else if (const Caller* caller = fn.template target<Caller>();
             caller != nullptr && caller->function.Core() == VmCore::Of(L)) {
    caller->function.Push(L);
  } else {
    // A C++ function, or a script function of another state: a closure that calls it.
    detail::PushNativeFunction(L, std::make_shared<Fn>(fn), &Protected<&detail::NativeFunctionBody<R, A...>>);
  }
}

}  // namespace kx::lua
