#pragma once
// A fixture for the fallback SDK: a data root of its own, an in-memory protector, the answers that
// reach the SDK door's subscribers, and the built-in configuration it is started with.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/JsonObject.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/core/Application.h"
#include "engine/core/JsonUtility.h"
#include "engine/security/AesGcmProtector.h"
#include "engine/security/ProtectedStorage.h"
#include "launch/AppConfig.h"
#include "launch/AppConfigManager.h"
#include "platform/SDKProxyManager.h"
#include "platform/SimpleSDK.h"
#include "platform/SimpleSDKObject.h"
#include "script/binding/ScriptEvent.h"
#include "support/TestSupport.h"

namespace kxtest {

// One answer as the launcher reads it, and the login object.
struct SdkAnswer {
  std::string text;
  std::string eventName;
  kx::SDKCommonResult common;
  kx::SDKLoginResultObject login;
};

class SdkTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    root = std::filesystem::path(::testing::TempDir()) /
           ("kx_sdk_" + std::to_string(::getpid()) + "_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // The process id keeps other checkouts running the same tests out of this folder.
    std::filesystem::remove_all(root);
    engine::Application::SetRootPath(root.string());
    protector = engine::AesGcmProtector::WithRandomKey();
    engine::ProtectedStorage::Override(protector);
  }
  void TearDown() override {
    EngineTest::TearDown();
    engine::BuiltinResources::Clear();
    kx::AppConfig::SetInstance(nullptr);
    kx::AppConfigManager::ResetStatics();
    std::filesystem::remove_all(root);
  }

  // Registers "simplesdk_cn" with the record and starts the SDK door, listening to its answers.
  void Start(const std::string& record) {
    kx::SimpleSDK::AddBuiltin("simplesdk_cn", record);
    kx::SDKProxyManager::Initialize();
    kx::SDKProxyManager::onMsgFromSDKProxy.Add([this](std::string text) {
      SdkAnswer answer;
      answer.text = text;
      kx::ProxyEventObject<kx::SDKCommonResult> common;
      engine::JsonUtility::FromJsonOverwrite(text, common);
      answer.eventName = common.eventName;
      answer.common = common.eventData;
      kx::ProxyEventObject<kx::SDKLoginResultObject> login;
      engine::JsonUtility::FromJsonOverwrite(text, login);
      answer.login = login.eventData;
      answers.push_back(std::move(answer));
    });
  }
  static void Send(const std::string& eventName) {
    kx::SDKProxyManager::Send(eventName, kx::EmptyEventData{});
  }

  std::filesystem::path CacheFile() const { return root / "persistent/appcache/sdkcache/cache.json"; }
  std::string CacheText() const {
    std::ifstream in(CacheFile());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void WriteCache(const std::string& text) const {
    std::filesystem::create_directories(CacheFile().parent_path());
    std::ofstream(CacheFile()) << text;
  }

  std::filesystem::path root;
  std::shared_ptr<engine::DataProtector> protector;
  std::vector<SdkAnswer> answers;
};

}  // namespace kxtest
