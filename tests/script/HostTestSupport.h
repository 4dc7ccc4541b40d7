#pragma once
// The script host tests' fixture: the resource tests' package fixture (bundles built in code into
// main.zip) with the Lua host started on it, and a few helpers to run Lua in the host's environment.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/Value.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/assets/TextAsset.h"
#include "resources/ResourceTestSupport.h"
#include "script/LuaBehaviour.h"
#include "script/LuaManager.h"

namespace hosttest {

class HostTest : public kxtest::ResourceTest {
 protected:
  void TearDown() override {
    kx::LuaManager::Deinitialize();
    ResourceTest::TearDown();
  }

  // The resource manager on the package built so far (bundles added before), then the host.
  void StartHost() {
    Start();
    kx::LuaManager::Initialize();
  }

  static kx::LuaEnvEx& Env() {
    kx::LuaEnvEx* env = kx::LuaManager::GetLuaEnv();
    if (env == nullptr) throw kx::InvalidOperationException("no Lua environment");
    return *env;
  }
  static std::vector<kx::Value> Run(std::string_view code) { return Env().DoString(code, "test"); }
  template <class T>
  static T Eval(std::string_view expression) {
    return Env().Load("return " + std::string(expression), "eval").Call<T>();
  }
  // What a script's pcall sees for the statements; empty when they succeed.
  static std::string ErrorOf(std::string_view statements) {
    const auto results = Run("local ok, err = pcall(function() " + std::string(statements) +
                             " end) if ok then return '' end return tostring(err)");
    return results.at(0).Get<std::string>();
  }

  // A script asset as content would give it.
  static engine::TextAsset* Script(const std::string& name, const std::string& text) {
    auto* asset = engine::Object::New<engine::TextAsset>(text);
    asset->SetName(name);
    return asset;
  }
};

}  // namespace hosttest
