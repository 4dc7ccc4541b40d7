#pragma once
// A fresh engine and a Lua state over the default binder, for the script API and utility tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "script/binding/LuaEnv.h"
#include "support/TestSupport.h"

namespace apitest {

class ApiScriptTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    env = std::make_unique<kx::lua::LuaEnv>(kx::lua::Binder::Default());
  }
  void TearDown() override {
    env.reset();
    EngineTest::TearDown();
  }
  void Run(std::string_view code) { env->DoString(code); }
  template <class T>
  T Eval(std::string_view expression) {
    return env->Load("return " + std::string(expression), "eval").Call<T>();
  }
  // The message a script's pcall sees ("" when the statements succeed).
  std::string ErrorOf(std::string_view statements) {
    const auto results = env->DoString("local ok, err = pcall(function() " + std::string(statements) +
                                       " end) if ok then return '' end return tostring(err)");
    return results.at(0).Get<std::string>();
  }

  std::unique_ptr<kx::lua::LuaEnv> env;
};

}  // namespace apitest
