/*
 * Supplies the Lua environment that script tests run in, along with a set of small bindings that
 * exercise the binder. TestBinder registers the engine, the core and the test types once, and all
 * later calls share that binder. ScriptTest creates a new LuaEnv for each test and destroys it
 * afterwards, while static state such as the Ticker event and the Sentinel count outlives it and
 * is reset by hand. ErrorOf runs statements in that environment and turns a raised error into
 * text.
 */
#include "ScriptTestSupport.h"

#include <cstring>
#include <stdexcept>

#include "engine/core/Object.h"

namespace scripttest {

using kx::lua::Binder;
using kx::lua::InOut;
using kx::lua::Out;
using kx::lua::TypeToken;

// Storage for the static members, shared by all tests in the process; SetUp resets the event and
// the count, but not the motto.
kx::lua::ScriptEvent<int> Ticker::tick;
std::string Ticker::motto = "steady";
int Sentinel::destroyed = 0;

// The binder is built on the first call, which C++ guarantees to happen once even with several
// threads. It is never deleted, so the returned reference stays valid until the process ends.
const Binder& TestBinder() {
  static const Binder* binder = [] {
    auto* b = new Binder();
    kx::RegisterEngineBindings(*b);
    kx::RegisterCoreBindings(*b);

    // The engine and core bindings are already in place at this point, and the test types join
    // them in the same binder.
    b->Class<Shape>("Shape")
        .Ctor<>()
        .Method("Kind", &Shape::Kind)
        .Method("Describe", &Shape::Describe)
        .Field("id", &Shape::id);
    // Naming Shape as the base lets a Circle be used in Lua with the methods registered for Shape.
    b->Class<Circle>("Circle").Base<Shape>().Ctor<>().Field("radius", &Circle::radius);
    // A second registration of the same class adds to it: an extension method on the base.
    b->Class<Shape>("Shape").Method("Twice", [](const Shape& shape) { return shape.Describe() + ", " + shape.Describe(); });

    // F has eight candidates in all, the first from StaticMethod and seven from the Overload calls
    // chained to it. They include pairs that are easily confused: int with double, Shape with its
    // derived Circle, and two arguments in either order.
    b->StaticClass("Overloads")
        .StaticMethod("F", &Overloads::None)
        .Overload(&Overloads::Int)
        .Overload(&Overloads::Double)
        .Overload(&Overloads::String)
        .Overload(&Overloads::OfShape)
        .Overload(&Overloads::OfCircle)
        .Overload(&Overloads::IntString)
        .Overload(&Overloads::StringInt);

    // The numbers are parameter positions counted from 0, so Out<1, 2> marks the second and third
    // parameters as results. InOut<0> marks one that is both passed in and handed back.
    b->StaticClass("OutParams")
        .StaticMethod("Split", &OutParams::Split, Out<1, 2>{})
        .StaticMethod("MinMax", &OutParams::MinMax, Out<1, 2>{})
        .StaticMethod("Bump", &OutParams::Bump, InOut<0>{})
        .StaticMethod("Name", &OutParams::Name, Out<0>{});

    // The property doubled has only a getter, while scaled pairs its getter with SetScale.
    b->Class<Counter>("Counter")
        .Ctor<>()
        .Field("value", &Counter::value)
        .Field("limit", &Counter::limit)
        .Field("label", &Counter::label)
        .Field("onChange", &Counter::onChange)
        .Method("Add", &Counter::Add)
        .Property("doubled", &Counter::GetDoubled)
        .Property("scaled", &Counter::GetScaled, &Counter::SetScale);

    b->StaticClass("Ticker")
        .StaticEvent("tick", &Ticker::tick)
        .StaticField("motto", &Ticker::motto)
        .StaticMethod("Fire", &Ticker::Fire);

    b->Enum<Mood>("Mood").Value("Calm", Mood::Calm).Value("Angry", Mood::Angry);

    b->StaticClass("Probe")
        .StaticMethod("Throw", [](const std::string& text) -> int { throw kx::ArgumentException(text); })
        .StaticMethod("ThrowRuntime", [](const std::string& text) -> int { throw std::runtime_error(text); })
        .StaticMethod("RaiseLua", [](lua_State* L) {
          // Both locals are alive when luaL_error leaves the function without returning. Their
          // destructors run only if the error unwinds the C++ stack, so a plain jump would leak
          // the string and skip the sentinel.
          Sentinel sentinel;
          const std::string held(100, 'x');  // a heap allocation for the sanitiser to watch
          luaL_error(L, "raised by Lua with %d bytes held", static_cast<int>(held.size()));
        })
        .StaticMethod("CallUnprotected", [](lua_State* L, const std::string& global) {
          // The call has no protection of its own, so an error in the global function passes
          // straight through this frame while the sentinel is alive.
          Sentinel sentinel;
          lua_getglobal(L, global.c_str());
          lua_call(L, 0, 0);
        })
        .StaticMethod("Echo", [](const kx::Value& value) { return value; })
        .StaticMethod("KindOf", [](const kx::Value& value) { return std::string(kx::ValueKindName(value.Kind())); })
        .StaticMethod("Reverse", [](std::span<const std::uint8_t> bytes) {
          // The span only views the bytes, so the reversed copy is built in a vector of its own.
          return std::vector<std::uint8_t>(bytes.rbegin(), bytes.rend());
        })
        .StaticMethod("Length", [](const std::string& text) { return static_cast<int>(text.size()); })
        .StaticMethod("Optional", [](std::optional<int> value) { return value ? *value * 2 : -1; })
        .StaticMethod("Maybe", [](bool give) -> std::optional<std::string> {
          // The two returns cover both states of an optional result: a string, or no value at all.
          if (give) return "given";
          return std::nullopt;
        })
        .StaticMethod("TypeName", [](const TypeToken& type) { return type ? type.Name() : std::string("none"); })
        .StaticMethod("TypeOf", [](lua_State* L, const std::string& name) {
          // The class is looked up in the binder of the environment that owns this Lua state.
          return TypeToken(kx::lua::VmCore::Of(L)->GetBinder().FindClass(name));
        })
        .StaticMethod("Flip", [](Mood mood) { return mood == Mood::Angry ? Mood::Calm : Mood::Angry; })
        .StaticMethod("NameOf", [](const engine::Object* object) {
          // A null pointer is accepted and gets a text of its own, so a test can tell it from an
          // object's name.
          return object != nullptr ? object->GetName() : std::string("null");
        })
        .StaticMethod("MakeCircle", []() -> std::shared_ptr<Shape> { return std::make_shared<Circle>(); })
        .StaticMethod("ShapeOf", [](const std::shared_ptr<Shape>& shape) { return shape; })
        .StaticMethod("CounterOf", [](int value) {
          // Returned by value, in contrast to TheCounter below, which returns a reference.
          Counter counter;
          counter.value = value;
          return counter;
        })
        .StaticMethod("TheCounter", []() -> Counter& {
          // One counter for the whole process: SetUp does not reset it, so a value set through the
          // reference is still there on the next call and in later tests.
          static Counter counter;
          return counter;
        })
        .StaticMethod("CloseState", [](lua_State* L) { kx::lua::VmCore::Of(L)->Close(); })
        // A foreign userdata holding a byte copy of the given box.
        .StaticMethod("ByteCopy", [](lua_State* L, const kx::lua::LuaRef& source) {
          // The source is pushed first, so once the new block lies on top it is found at -2. The
          // block has the same size and bytes but no metatable, so only its contents resemble a
          // bound object. The result is taken as a reference before the pop removes both values
          // from the stack.
          source.Push(L);
          const std::size_t size = lua_rawlen(L, -1);
          void* copy = lua_newuserdatauv(L, size, 0);
          std::memcpy(copy, lua_touserdata(L, -2), size);
          auto result = kx::lua::LuaRef::FromStack(L, -1);
          lua_pop(L, 2);
          return result;
        });
    return b;
  }();
  return *binder;
}

// The base fixture comes first, and the static state is cleared before the environment exists, so
// nothing left by an earlier test reaches this one.
void ScriptTest::SetUp() {
  EngineTest::SetUp();
  Sentinel::destroyed = 0;
  Ticker::tick.Clear();
  env = std::make_unique<kx::lua::LuaEnv>(BinderInUse());
}

// Takes things down in the reverse order. The event is cleared while the environment is still
// alive, because handlers added by scripts belong to its Lua state; the base fixture goes last.
void ScriptTest::TearDown() {
  Ticker::tick.Clear();
  env.reset();
  EngineTest::TearDown();
}

// Gives the error text of the statements, or an empty string if they succeed. tostring makes
// errors that are not strings readable as well. The statements are pasted into the chunk itself,
// so a syntax error in them is not caught by the pcall but makes DoString fail, and a trailing
// line comment would swallow the closing end.
std::string ScriptTest::ErrorOf(std::string_view statements) {
  const auto results = env->DoString("local ok, err = pcall(function() " + std::string(statements) +
                                     " end) if ok then return '' end return tostring(err)");
  return results.at(0).Get<std::string>();
}

}  // namespace scripttest
