#pragma once
// A fresh engine and a fresh Lua environment per test, over a binder with the engine and core
// classes and the small classes below, which exercise one binder feature each.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Value.h"
#include "script/binding/Bind.h"
#include "script/binding/LuaEnv.h"
#include "support/TestSupport.h"

namespace scripttest {

// Overloads by count and by Lua type; each returns which one ran.
class Shape {
 public:
  virtual ~Shape() = default;
  virtual std::string Kind() const { return "shape"; }
  std::string Describe() const { return "a " + Kind(); }
  int id = 0;
};

class Circle : public Shape {
 public:
  std::string Kind() const override { return "circle"; }
  float radius = 1.0f;
};

struct Overloads {
  static std::string None() { return "()"; }
  static std::string Int(int) { return "(int)"; }
  static std::string Double(double) { return "(double)"; }
  static std::string String(const std::string&) { return "(string)"; }
  static std::string OfShape(const Shape&) { return "(Shape)"; }
  static std::string OfCircle(const Circle&) { return "(Circle)"; }
  static std::string IntString(int, std::string_view) { return "(int, string)"; }
  static std::string StringInt(std::string_view, int) { return "(string, int)"; }
};

// Out and in-out parameters.
struct OutParams {
  static bool Split(int total, int& half, int& rest) {
    half = total / 2;
    rest = total - half;
    return total > 0;
  }
  static void MinMax(const std::vector<int>& values, int* min, int* max) {
    *min = values.empty() ? 0 : values.front();
    *max = *min;
    for (int v : values) {
      if (v < *min) *min = v;
      if (v > *max) *max = v;
    }
  }
  static int Bump(int& counter, int by) {
    const int old = counter;
    counter += by;
    return old;
  }
  static void Name(std::string& name) { name = "named"; }
};

// Properties, fields and delegates on a shared class.
class Counter {
 public:
  int value = 0;
  const int limit = 10;
  std::function<int(int)> onChange;
  std::string label;

  int Add(int n) {
    value += n;
    return onChange ? onChange(value) : value;
  }
  int GetDoubled() const { return value * 2; }
  int GetScaled() const { return value * m_scale; }
  void SetScale(int scale) { m_scale = scale; }

 private:
  int m_scale = 1;
};

// A static event and a static field.
struct Ticker {
  static kx::lua::ScriptEvent<int> tick;
  static std::string motto;
  static int Fire(int n) {
    tick.Invoke(n);
    return tick.Count();
  }
};

enum class Mood : std::int32_t { Calm = 0, Angry = 7 };

// Destructors that must run when a Lua error unwinds through a bound call.
struct Sentinel {
  static int destroyed;
  ~Sentinel() { ++destroyed; }
};

// The binder every script test uses: engine, core and the classes above.
const kx::lua::Binder& TestBinder();

class ScriptTest : public kxtest::EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The binder of the state: the test binder, unless a fixture wants the system's own.
  virtual const kx::lua::Binder& BinderInUse() const { return TestBinder(); }

  // Runs a chunk; its results.
  std::vector<kx::Value> Run(std::string_view code) { return env->DoString(code); }
  // The value of one Lua expression; statements beginning with `local` run as they are and end
  // with their own return.
  template <class T>
  T Eval(std::string_view expression) {
    std::string code(expression);
    if (!code.starts_with("local ")) code = "return " + code;
    return env->Load(code, "eval").Call<T>();
  }
  // The error message a script's pcall sees for the statements (empty when they succeed).
  std::string ErrorOf(std::string_view statements);

  std::unique_ptr<kx::lua::LuaEnv> env;
};

// A state over the system's binder alone (every class the system binds, none of the test classes
// above): what scripts of the game see.
class SystemScriptTest : public ScriptTest {
 protected:
  const kx::lua::Binder& BinderInUse() const override { return kx::lua::Binder::Default(); }
};

}  // namespace scripttest
