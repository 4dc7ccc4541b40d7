// The fallback SDK in PC mode: its values, its five commands answered at once, the expansion-file
// check, its account cache and its message log.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/ExtraConfig.h"
#include "engine/assets/TextAsset.h"
#include "engine/render/Screen.h"
#include "platform/DeviceInfo.h"
#include "SdkTestSupport.h"

namespace {

using kx::SDKProxyManager;

// The PC and Android blocks carry different channel codes, so an answer shows which block was
// read: "pc-ch" comes from paramPC, "an-ch" from paramAndroid. PCUseParamType 0 selects PC; the
// tests below use 1 for Android and 2 for IOS.
constexpr const char* kPcRecord = R"({"PCUseParamType": 0,
  "paramPC": {"channelCode": "pc-ch", "appID": "pc-app", "appKey": "pc-key", "ADCode": "pc-ad"},
  "paramAndroid": {"channelCode": "an-ch"}, "MD5Key": "dummy-md5-key-000000"})";

class SimpleSDKTest : public kxtest::SdkTest {};

TEST_F(SimpleSDKTest, AnswersItsKeysFromTheAssetAndTheDevice) {
  // The size comes back as the "resolution" answer, width first with a star between: "1280*720".
  engine::Screen::SetSize(1280, 720);
  kx::DeviceInfo::Current().deviceUniqueIdentifier = "dev-1";
  kx::DeviceInfo::Current().deviceModel = "Model X";
  Start(kPcRecord);
  struct Case {
    const char* key;
    const char* value;
  };
  // The empty answers have different reasons: Passport and Password are empty because the
  // fixture's fresh data root holds no cache, and "channelcode" because keys are case-sensitive.
  // An unanswered key gives "" and does not throw.
  const Case cases[] = {
      {"ChannelCode", "pc-ch"}, {"ADCode", "pc-ad"},      {"ServerID", ""},       {"PCParamType", "PC"},
      {"DeviceMac", "dev-1"},   {"DeviceID", "dev-1"},    {"DeviceModel", "Model X"},
      {"SystemVersion", "Linux"}, {"Passport", ""},       {"Password", ""},       {"resolution", "1280*720"},
      {"MD5", "dummy-md5-key-000000"}, {"IsSimpleSDK", "1"},
      {"sendGameAreaData", R"({"currAreaId":"","areaList":[]})"},
      {"DeviceLanguage", ""},   {"channelcode", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SDKProxyManager::Get(c.key), c.value) << c.key;

  // The mode is named, never numbered.
  SDKProxyManager::Deinitialize();
  // Start registers the same resource name again, so the new record takes the place of the first.
  // Mode 2 reports IOS but still takes its channel code from paramAndroid.
  Start(R"({"PCUseParamType": 2, "paramAndroid": {"channelCode": "an-ch"}})");
  EXPECT_EQ(SDKProxyManager::Get("PCParamType"), "IOS");
  EXPECT_EQ(SDKProxyManager::Get("ChannelCode"), "an-ch");
}

TEST_F(SimpleSDKTest, TheRegionalConfigurationPicksTheAsset) {
  kx::SimpleSDK::AddBuiltin("simplesdk_us", R"({"PCUseParamType": 1, "paramAndroid": {"channelCode": "us"}})");
  kx::ExtraConfig::AddBuiltin(kx::ExtraConfig::AppConfigEnum::Overseas);
  // Start is not used here because it registers "simplesdk_cn". The overseas configuration alone
  // makes the SDK load "simplesdk_us".
  SDKProxyManager::Initialize();
  EXPECT_EQ(SDKProxyManager::Get("ChannelCode"), "us");
  EXPECT_EQ(SDKProxyManager::Get("PCParamType"), "Android");
  // A running proxy is kept by Initialize, so it has to go first or the changed resource would
  // never be loaded.
  SDKProxyManager::Deinitialize();

  // A resource of that name that is no SDK configuration leaves the default: PC mode, no keys.
  engine::BuiltinResources::Add("simplesdk_us", [] { return engine::Object::New<engine::TextAsset>("{}"); });
  SDKProxyManager::Initialize();
  // The resource exists, but as a TextAsset, and is treated as if it were absent: one warning,
  // then the defaults.
  EXPECT_EQ(log.Count(engine::LogType::Warning, "no built-in resource \"simplesdk_us\""), 1);
  EXPECT_EQ(SDKProxyManager::Get("PCParamType"), "PC");
  EXPECT_EQ(SDKProxyManager::Get("MD5"), "");
  EXPECT_EQ(SDKProxyManager::Get("IsSimpleSDK"), "1");
}

TEST_F(SimpleSDKTest, TheShippedConfigurationsAnswerLocallyOverHttpsAddressesWithoutKeys) {
  for (const char* name : {"simplesdk_cn", "simplesdk_us"}) {
    SCOPED_TRACE(name);
    std::ifstream in(std::string(KX_DEMO_BUILTIN_DIR) + "/" + name + ".data.json");
    // Without this stop a missing file would register an empty record, and the checks below would
    // fail for a less obvious reason.
    ASSERT_TRUE(in);
    std::ostringstream text;
    text << in.rdbuf();
    // As kxclient registers the content's built-in records: plain data records by short name.
    engine::BuiltinResources::AddData(name, "DataAsset", text.str());
    std::shared_ptr<kx::SimpleSDK> shipped = kx::SimpleSDK::Load();
    // No regional configuration is set yet, so in the second pass Load still returns the
    // "simplesdk_cn" record. That pass only registers "simplesdk_us" for the checks after the
    // loop.
    if (std::string(name) == "simplesdk_us") continue;  // Load follows the regional configuration
    EXPECT_EQ(shipped->PCUseParamType, kx::PCUseSDKType::PC);
    EXPECT_EQ(shipped->MD5Key, "");
    EXPECT_EQ(shipped->ZQ_MD5Key, "");
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(shipped->ZQDomain.rfind("https://", 0), 0u);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(shipped->domainlist.empty());
    for (const std::string& domain : shipped->domainlist) EXPECT_EQ(domain.rfind("https://", 0), 0u) << domain;
    for (const kx::SDKParam* param : {&shipped->paramAndroid, &shipped->paramIOS, &shipped->paramPC}) {
      EXPECT_EQ(param->appKey, "");
    }
  }
  // The overseas one, through the regional configuration.
  kx::ExtraConfig::AddBuiltin(kx::ExtraConfig::AppConfigEnum::Overseas);
  std::shared_ptr<kx::SimpleSDK> us = kx::SimpleSDK::Load();
  EXPECT_EQ(us->SDKChannleCode, "PLQ_us_cn");
  EXPECT_EQ(us->PCUseParamType, kx::PCUseSDKType::PC);
  EXPECT_EQ(us->MD5Key, "");
  EXPECT_EQ(us->ZQDomain.rfind("https://", 0), 0u);
  EXPECT_EQ(us->domainlist.at(0).rfind("https://", 0), 0u);
}

TEST_F(SimpleSDKTest, PcCommandsAreAnsweredInsideSendAndOthersNotAtAll) {
  Start(kPcRecord);
  Send("doInit");
  ASSERT_EQ(answers.size(), 1u);  // before Send returned
  // The full text is compared: even an answer with no progress to report carries the complete obj,
  // every field an empty string.
  EXPECT_EQ(answers[0].text, R"({"eventName":"doInit","eventData":{"code":"100","msg":"","obj":{"totalSize":"",)"
                             R"("currentSize":"","speed":"","percent":"","msg":"","status":"","code":"","neverNotify":""}}})");
  Send("doCheckUpdate");
  Send("doLogout");
  Send("doShare");
  Send("doCheckRequisitePermissions");
  Send("doExit");
  // Of the five commands just sent, doCheckUpdate and doLogout are answered, which with doInit
  // makes 3. The frame further down shows that the others are not answered late either.
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[1].eventName, "doCheckUpdate");
  EXPECT_EQ(answers[1].common.code, "100");
  EXPECT_EQ(answers[2].eventName, "doLogout");
  EXPECT_EQ(answers[2].common.code, "100");
  kxtest::Frame();
  EXPECT_EQ(answers.size(), 3u);
  // A command that gets no answer is still logged, under the same AndroidSDKProxy.send prefix
  // although the fallback handles it.
  EXPECT_EQ(log.Count(engine::LogType::Info, R"(AndroidSDKProxy.send {"eventName":"doShare","eventData":{}})"), 1);
}

TEST_F(SimpleSDKTest, AMessageWithoutEventNameIsLoggedAndGetsNoAnswer) {
  Start(kPcRecord);
  // In order: the field is missing, the text is not JSON, the name is a number, the root is an
  // array, the text is empty. Each costs one warning, hence the 5 below.
  const char* messages[] = {R"({"eventData":{}})", "not json", R"({"eventName":5})", "[1,2]", ""};
  for (const char* message : messages) {
    EXPECT_NO_THROW(SDKProxyManager::Send(message)) << message;
    EXPECT_TRUE(log.Contains(std::string("AndroidSDKProxy.send ") + message));
  }
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(log.Count(engine::LogType::Warning, "without eventName"), 5);
}

TEST_F(SimpleSDKTest, TheSendLogMasksSecrets) {
  Start(kPcRecord);
  SDKProxyManager::Send(R"({"eventName":"doPay","eventData":{"password":"hunter2","token":"abc"}})");
  EXPECT_TRUE(log.Contains(R"(AndroidSDKProxy.send {"eventName":"doPay","eventData":{"password":"******","token":"******"}})"));
  // This searches the whole log, so the password may not appear in any other line either.
  EXPECT_FALSE(log.Contains("hunter2"));
}

TEST_F(SimpleSDKTest, LocalLoginAnswersTheAccountInUseAndKeepsThePasswordSealed) {
  Start(kPcRecord);
  SDKProxyManager::Set("Passport", "ann");
  SDKProxyManager::Set("Password", "p@ss word");
  SDKProxyManager::Set("Other", "x");
  EXPECT_EQ(SDKProxyManager::Get("Passport"), "ann");
  EXPECT_FALSE(std::filesystem::exists(CacheFile()));  // Set saves nothing

  // It is this command, not the Set calls before it, that writes the account to the cache file.
  Send("doRegister");  // answered as a login
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].eventName, "doLogin");
  EXPECT_EQ(answers[0].login.code, "100");
  EXPECT_EQ(answers[0].login.obj.pport, "ann");
  EXPECT_EQ(answers[0].login.obj.pword, "p@ss word");
  EXPECT_EQ(answers[0].login.obj.token, "");

  const std::string file = CacheText();
  EXPECT_EQ(file.find("p@ss word"), std::string::npos);
  EXPECT_NE(file.find(R"("passport":"ann")"), std::string::npos);
  // The closing quote is part of the search, so the "passwordProtected" key that holds the sealed
  // form does not match; only a clear "password" field would.
  EXPECT_EQ(file.find(R"("password")"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(CacheFile().string() + ".tmp"));

  // The next start reads the account back, the password opened again.
  SDKProxyManager::Deinitialize();
  // The fixture's list outlives the restart. Deinitialize has dropped the old handler, so the
  // login below adds one answer, not two.
  answers.clear();
  Start(kPcRecord);
  EXPECT_EQ(SDKProxyManager::Get("Passport"), "ann");
  // The password opens because the fixture keeps one protector for the whole test. With another
  // key it would read as empty, as in the damaged cache test below.
  EXPECT_EQ(SDKProxyManager::Get("Password"), "p@ss word");
  Send("doLogin");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].login.obj.pword, "p@ss word");
}

TEST_F(SimpleSDKTest, AClearPasswordOfAnOlderFileIsReadAndSealedAtTheNextSave) {
  // The file has to be in place before Start, since the account is read when the SDK starts.
  WriteCache(R"({"uuid":"u-1","passport":"bob","password":"old secret"})");
  Start(kPcRecord);
  EXPECT_EQ(SDKProxyManager::Get("Password"), "old secret");
  EXPECT_EQ(kx::SimpleSDKObject::OmCode(), "u-1");
  EXPECT_NE(CacheText().find("old secret"), std::string::npos);  // untouched until a save
  Send("doLogin");
  const std::string file = CacheText();
  EXPECT_EQ(file.find("old secret"), std::string::npos);
  EXPECT_NE(file.find(R"("uuid":"u-1")"), std::string::npos);
  // Loading afresh from disk shows that the sealed password can be opened again, not merely that
  // the clear text has gone.
  EXPECT_EQ(kx::SDKCacheConfig::Load().password, "old secret");
}

TEST_F(SimpleSDKTest, ADamagedOrForeignCacheReadsAsEmpty) {
  struct Case {
    const char* text;
    const char* passport;
  };
  const Case cases[] = {
      {"{not json", ""},
      {"[]", ""},
      // Sealed under another key: the account stays, the password is forgotten rather than guessed.
      {R"({"passport":"cy","passwordProtected":"S1hQRAEBAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})", "cy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteCache(c.text);
    // Load is called directly, without a running SDK, and must return a usable record for each bad
    // file instead of throwing.
    const kx::SDKCacheConfig cache = kx::SDKCacheConfig::Load();
    EXPECT_EQ(cache.passport, c.passport);
    EXPECT_EQ(cache.password, "");
    EXPECT_EQ(cache.uuid, "");
  }
}

TEST_F(SimpleSDKTest, TheExpansionFileCheckSendsTwentyOneStepsOneFrameApart) {
  Start(kPcRecord);
  Send("doCheckObb");
  ASSERT_EQ(answers.size(), 1u);  // the first at once
  // The remaining 20 steps need one frame each; the ten extra frames show that the sequence stops
  // after step 21.
  for (int frame = 0; frame < 30; ++frame) kxtest::Frame();
  ASSERT_EQ(answers.size(), 21u);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const auto& obj = answers[i].common.obj;
    EXPECT_EQ(answers[i].eventName, "doCheckObb");
    EXPECT_EQ(answers[i].common.code, "100");
    // Steps run from 0 to 100 percent in fives, and each percent stands for 1024000 bytes: step 3
    // gives "15" and 15360000, step 20 gives "100" and 102400000, which equals totalSize.
    EXPECT_EQ(obj.percent, std::to_string(i * 5));
    EXPECT_EQ(obj.currentSize, std::to_string(i * 5 * 1024000));
    EXPECT_EQ(obj.totalSize, "102400000");
    EXPECT_EQ(obj.speed, "1024000");
    EXPECT_EQ(obj.status, "");
  }
  EXPECT_EQ(answers.back().common.obj.currentSize, answers.back().common.obj.totalSize);

  // The other two helpers answer on their own names.
  answers.clear();
  // These helpers are called directly, not through Send. In PC mode a sent
  // doCheckRequisitePermissions gets no answer, whereas the helper itself does produce one.
  kx::SimpleSDKObject::CheckRequisitePermissions();
  kx::SimpleSDKObject::DoLogout();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].eventName, "doCheckRequisitePermissions");
  EXPECT_EQ(answers[1].eventName, "doLogout");
}

}  // namespace
