// Calls from Lua into bound C++: overload choice, out parameters, properties and fields,
// inheritance and extension methods, conversions, and errors in both directions.

#include <limits>

#include "ScriptTestSupport.h"

namespace scripttest {
namespace {

using kx::Value;

class BinderTest : public ScriptTest {};

TEST_F(BinderTest, OverloadsAreChosenByCountThenByLuaType) {
  struct Case {
    const char* call;
    const char* chosen;
  };
  const Case cases[] = {
      {"Overloads.F()", "()"},
      {"Overloads.F(3)", "(int)"},
      {"Overloads.F(3.5)", "(double)"},
      {"Overloads.F(3.0)", "(double)"},  // a float stays a float even when integral
      {"Overloads.F('x')", "(string)"},
      {"Overloads.F(Shape())", "(Shape)"},
      {"Overloads.F(Circle())", "(Circle)"},  // the exact class beats its base
      {"Overloads.F(2, 'x')", "(int, string)"},
      {"Overloads.F('x', 2)", "(string, int)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval<std::string>(c.call), c.chosen) << c.call;
  }
  const std::string candidates =
      "; it takes (), (integer), (number), (string), (Shape), (Circle), (integer, string), (string, integer)";
  EXPECT_EQ(ErrorOf("Overloads.F(true)"), "no overload of 'Overloads.F' takes (boolean)" + candidates);
  EXPECT_EQ(ErrorOf("Overloads.F(1, 2, 3)"), "no overload of 'Overloads.F' takes (number, number, number)" + candidates);
}

TEST_F(BinderTest, ArgumentErrorsNameTheArgumentAndTheMethod) {
  EXPECT_EQ(ErrorOf("local c = Counter() c:Add('many')"),
            "bad argument #2 to 'Counter.Add' (integer expected, got string)");
  EXPECT_EQ(ErrorOf("local c = Counter() c:Add(1.5)"),
            "bad argument #2 to 'Counter.Add' (number with an integer representation expected, got number)");
  EXPECT_EQ(ErrorOf("local c = Counter() c:Add()"), "wrong number of arguments to 'Counter.Add' (2 expected, got 1)");
  EXPECT_EQ(ErrorOf("local add = Counter().Add add(Shape(), 1)"), "bad argument #1 to 'Counter.Add' (Counter expected, got Shape)");
}

TEST_F(BinderTest, OutParametersComeBackAfterTheMainResult) {
  Run("ok, half, rest = OutParams.Split(7)");
  EXPECT_TRUE(Eval<bool>("ok"));
  EXPECT_EQ(Eval<int>("half"), 3);
  EXPECT_EQ(Eval<int>("rest"), 4);

  // Pointer out parameters of a void function: only the outs.
  Run("lo, hi = OutParams.MinMax({4, -2, 9})");
  EXPECT_EQ(Eval<int>("lo"), -2);
  EXPECT_EQ(Eval<int>("hi"), 9);

  // In-out: read from the arguments, returned after the result.
  Run("old, now = OutParams.Bump(10, 5)");
  EXPECT_EQ(Eval<int>("old"), 10);
  EXPECT_EQ(Eval<int>("now"), 15);

  EXPECT_EQ(Eval<std::string>("OutParams.Name()"), "named");
  EXPECT_EQ(Eval<int>("select('#', OutParams.Name())"), 1);
}

TEST_F(BinderTest, PropertiesAndFieldsReadAndWrite) {
  Run("c = Counter() c.value = 4 c.label = 'four'");
  EXPECT_EQ(Eval<int>("c.value"), 4);
  EXPECT_EQ(Eval<int>("c.doubled"), 8);
  EXPECT_EQ(Eval<std::string>("c.label"), "four");
  Run("c.scaled = 3");
  EXPECT_EQ(Eval<int>("c.scaled"), 12);
  EXPECT_EQ(Eval<int>("c.limit"), 10);
  EXPECT_EQ(Eval<std::string>("Ticker.motto"), "steady");
  Run("Ticker.motto = 'swift'");
  EXPECT_EQ(Ticker::motto, "swift");
  Ticker::motto = "steady";

  EXPECT_EQ(ErrorOf("c.doubled = 1"), "property 'Counter.doubled' is read-only");
  EXPECT_EQ(ErrorOf("c.limit = 1"), "property 'Counter.limit' is read-only");
  EXPECT_EQ(ErrorOf("c.nothing = 1"), "'Counter' has no member 'nothing'");
  EXPECT_EQ(ErrorOf("c.value = 'x'"), "bad value for 'Counter.value' (integer expected, got string)");
  EXPECT_TRUE(Eval<bool>("c.nothing == nil"));
  // Class tables take new script fields; bound static fields stay bound.
  Run("function Counter.Helper() return 'helper' end");
  EXPECT_EQ(Eval<std::string>("Counter.Helper()"), "helper");
}

TEST_F(BinderTest, StructsAreValuesAndReferencesChangeThem) {
  Run("a = Vector3(1, 2, 3) b = a b.x = 10");  // the same userdata: no copy on assignment
  EXPECT_FLOAT_EQ(Eval<float>("a.x"), 10.0f);
  Run("t = GameObject.New('t').transform t.position = Vector3(1, 1, 1) p = t.position p.x = 5");
  EXPECT_FLOAT_EQ(Eval<float>("t.position.x"), 1.0f);  // a property read is a copy
  Run("v = Vector3(3, 4, 0) v:Normalize()");           // a method on the value changes it
  EXPECT_FLOAT_EQ(Eval<float>("v.x"), 0.6f);
  Run("pos, vel = Vector3.SmoothDamp(Vector3.zero, Vector3(10, 0, 0), Vector3.zero, 0.5, 100, 0.1)");
  EXPECT_GT(Eval<float>("pos.x"), 0.0f);
  EXPECT_GT(Eval<float>("vel.x"), 0.0f);
  EXPECT_TRUE(Eval<bool>("Vector3(1, 2, 3) + Vector3(1, 1, 1) == Vector3(2, 3, 4)"));
  EXPECT_TRUE(Eval<bool>("2 * Vector3(1, 2, 3) == Vector3(1, 2, 3) * 2"));
  EXPECT_EQ(Eval<std::string>("tostring(Vector3(1, 2, 3))"), "(1.00, 2.00, 3.00)");
  Run("angle, axis = Quaternion.AngleAxis(90, Vector3.up):ToAngleAxis()");
  EXPECT_NEAR(Eval<float>("angle"), 90.0f, 1e-3f);
  EXPECT_NEAR(Eval<float>("axis.y"), 1.0f, 1e-5f);
}

TEST_F(BinderTest, DerivedObjectsPassAsTheirBaseAndSeeItsMembers) {
  Run("c = Circle() c.id = 5 c.radius = 2");
  EXPECT_EQ(Eval<std::string>("c:Describe()"), "a circle");  // a base method, the derived override
  EXPECT_EQ(Eval<int>("c.id"), 5);                            // a base field
  EXPECT_EQ(Eval<std::string>("c:Twice()"), "a circle, a circle");  // an extension on the base
  EXPECT_EQ(Eval<std::string>("Shape():Twice()"), "a shape, a shape");
  // A shape made as a circle in C++ arrives as a Circle; a shared pointer goes back as itself.
  Run("made = Probe.MakeCircle()");
  EXPECT_FLOAT_EQ(Eval<float>("made.radius"), 1.0f);
  EXPECT_TRUE(Eval<bool>("Probe.ShapeOf(made) == made"));
  EXPECT_TRUE(Eval<bool>("Shape().radius == nil"));
  // A class returned by value becomes a new shared object holding the value.
  EXPECT_EQ(Eval<int>("Probe.CounterOf(7).value"), 7);
  EXPECT_EQ(ErrorOf("local describe = Circle().Describe describe(Counter())"), "bad argument #1 to 'Shape.Describe' (Shape expected, got Counter)");
}

TEST_F(BinderTest, ForeignUserdataIsNeverTakenForABoundObject) {
  EXPECT_EQ(ErrorOf("Counter().Add(io.stdout, 1)"), "bad argument #1 to 'Counter.Add' (Counter expected, got userdata)");
  EXPECT_EQ(ErrorOf("Counter().Add(Probe.ByteCopy(Counter()), 1)"),
            "bad argument #1 to 'Counter.Add' (Counter expected, got userdata)");
  EXPECT_EQ(ErrorOf("Counter().Add(Probe.ByteCopy(Vector3()), 1)"),
            "bad argument #1 to 'Counter.Add' (Counter expected, got userdata)");
}

TEST_F(BinderTest, CppExceptionsBecomeLuaErrorsWithTheExactText) {
  EXPECT_EQ(ErrorOf("Probe.Throw('Key \"a b\" not found: 42')"), "Key \"a b\" not found: 42");
  EXPECT_EQ(ErrorOf("Probe.ThrowRuntime('plain runtime text')"), "plain runtime text");
  EXPECT_EQ(ErrorOf("GameObject.New('x').transform:GetChild(3)"), "Transform child out of bounds");
  // pcall returns false and the message; the script goes on.
  Run("ok, message = pcall(Probe.Throw, 'caught') after = 1");
  EXPECT_FALSE(Eval<bool>("ok"));
  EXPECT_EQ(Eval<std::string>("message"), "caught");
  // Not caught in Lua: it reaches C++ as LuaException with the same text.
  try {
    Run("Probe.Throw('to the host')");
    FAIL() << "no exception";
  } catch (const kx::LuaException& e) {
    EXPECT_STREQ(e.what(), "to the host");
  }
}

TEST_F(BinderTest, LuaErrorsUnwindCppDestructorsOfBoundCalls) {
  EXPECT_EQ(ErrorOf("Probe.RaiseLua()"), "[string \"chunk\"]:1: raised by Lua with 100 bytes held");
  EXPECT_EQ(Sentinel::destroyed, 1);
  Run("function Fails() error('deep', 0) end");
  EXPECT_EQ(ErrorOf("Probe.CallUnprotected('Fails')"), "deep");
  EXPECT_EQ(Sentinel::destroyed, 2);
  // An argument converted before a later one failed is released too (the sanitiser build checks).
  EXPECT_EQ(ErrorOf("Overloads.F(string.rep('s', 100), {})").rfind("no overload of 'Overloads.F' takes (string, table);", 0), 0u);
}

TEST_F(BinderTest, EnumsAreTablesOfIntegers) {
  EXPECT_EQ(Eval<int>("Mood.Angry"), 7);
  EXPECT_EQ(Eval<int>("Mood.Calm"), 0);
  EXPECT_EQ(Eval<int>("Probe.Flip(Mood.Calm)"), 7);
  EXPECT_EQ(Eval<int>("Space.Self"), 1);
  EXPECT_EQ(Eval<int>("RuntimePlatform.Android"), 0);
}

TEST_F(BinderTest, BytesAndStringsKeepEmbeddedZeros) {
  EXPECT_EQ(Eval<int>("#Probe.Reverse('a\\0b\\0\\255')"), 5);
  EXPECT_TRUE(Eval<bool>("Probe.Reverse('a\\0b\\0\\255') == '\\255\\0b\\0a'"));
  EXPECT_EQ(Eval<int>("Probe.Length('x\\0y')"), 3);
  EXPECT_EQ(Eval<std::string>("Probe.Echo('z\\0z')"), std::string("z\0z", 3));
  EXPECT_EQ(Eval<std::int64_t>("CRC32.GetCRC32('\\0\\0\\0\\0')"), 0x2144DF1C);
}

TEST_F(BinderTest, NilNoneAndOptionals) {
  EXPECT_EQ(Eval<int>("Probe.Optional()"), -1);     // none
  EXPECT_EQ(Eval<int>("Probe.Optional(nil)"), -1);  // nil
  EXPECT_EQ(Eval<int>("Probe.Optional(21)"), 42);
  EXPECT_EQ(Eval<std::string>("Probe.Maybe(true)"), "given");
  EXPECT_TRUE(Eval<bool>("Probe.Maybe(false) == nil"));
  EXPECT_TRUE(Eval<bool>("Probe.Echo(nil) == nil"));
  EXPECT_EQ(Eval<std::string>("Probe.NameOf(nil)"), "null");
  EXPECT_TRUE(Eval<bool>("GameObject.Find('nobody') == nil"));
}

TEST_F(BinderTest, ValuesCrossWithTheirKinds) {
  struct Case {
    const char* lua;
    const char* kind;
  };
  const Case cases[] = {
      {"nil", "Null"}, {"true", "Bool"}, {"7", "Int64"}, {"0.5", "Double"}, {"'s'", "String"}, {"{}", "Object"},
      {"print", "Object"}, {"Counter()", "Object"}, {"Vector3()", "Object"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval<std::string>(std::string("Probe.KindOf(") + c.lua + ")"), c.kind) << c.lua;
  }
  // Round trips: 64-bit integers exactly, tables and objects as themselves.
  EXPECT_EQ(Eval<std::int64_t>("Probe.Echo(math.maxinteger - 1)"), std::numeric_limits<std::int64_t>::max() - 1);
  EXPECT_TRUE(Eval<bool>("math.type(Probe.Echo(3)) == 'integer'"));
  EXPECT_TRUE(Eval<bool>("local t = {} return rawequal(Probe.Echo(t), t)"));
  EXPECT_TRUE(Eval<bool>("local c = Counter() return rawequal(Probe.Echo(c), c)"));
  EXPECT_TRUE(Eval<bool>("local g = GameObject.New('g') return rawequal(Probe.Echo(g), g)"));
  EXPECT_TRUE(Eval<bool>("Probe.Echo(Vector3(1, 2, 3)) == Vector3(1, 2, 3)"));

  // From C++: every integer kind is a Lua integer, an unsigned 64-bit value keeps its bits.
  env->SetGlobal("u64", Value(std::numeric_limits<std::uint64_t>::max()));
  env->SetGlobal("i8", Value(static_cast<std::int8_t>(-5)));
  env->SetGlobal("f32", Value(0.25f));
  EXPECT_TRUE(Eval<bool>("u64 == -1 and math.type(u64) == 'integer'"));
  EXPECT_TRUE(Eval<bool>("i8 == -5 and math.type(i8) == 'integer'"));
  EXPECT_TRUE(Eval<bool>("f32 == 0.25 and math.type(f32) == 'float'"));
}

TEST_F(BinderTest, IntegersOutsideTheParameterRangeAreRefused) {
  EXPECT_EQ(ErrorOf("Counter():Add(2^31)"),
            "bad argument #2 to 'Counter.Add' (integer in range expected, got number)");
  EXPECT_EQ(Eval<int>("Counter():Add(2.0)"), 2);  // an integral float is accepted
}

}  // namespace
}  // namespace scripttest
