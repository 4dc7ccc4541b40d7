// The SDK door: the choice of proxy, the envelope, the message event and its log, the life cycle.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/SceneManager.h"
#include "engine/bridge/JavaBridge.h"
#include "engine/bridge/JavaStandIn.h"
#include "engine/core/GameObject.h"
#include "platform/AndroidSDKProxy.h"
#include "platform/SDKProxyManager.h"
#include "platform/SimpleSDKObject.h"
#include "script/binding/ScriptEvent.h"
#include "support/TestSupport.h"

namespace {

using engine::JavaArguments;
using engine::JavaBridge;
using engine::JavaValue;
using kx::SDKProxyManager;

// The publisher SDK's Java class, noting each call it gets.
struct FakeJavaSdk {
  // The starts value is what Java answers to InitSDKProxy: true keeps the Java proxy, false makes
  // Initialize choose the fallback. The handlers capture this, so the fake must stay where it was
  // built and must leave the bridge before it dies, which the destructor sees to.
  explicit FakeJavaSdk(bool starts) {
    auto cls = std::make_shared<engine::JavaClassStandIn>("com.KX.framework.SDKProxyManager");
    cls->StaticMethod("InitSDKProxy", [this, starts](const JavaArguments& a) {
      a.ExpectCount(0);
      calls.push_back("InitSDKProxy");
      return JavaValue(starts);
    });
    cls->StaticMethod("CloseSDKProxy", [this](const JavaArguments&) {
      calls.push_back("CloseSDKProxy");
      return JavaValue();
    });
    cls->StaticMethod("GetSDKValue", [this](const JavaArguments& a) {
      calls.push_back("GetSDKValue " + a.String(0));
      return JavaValue("java:" + a.String(0));
    });
    cls->StaticMethod("SetSDKValue", [this](const JavaArguments& a) {
      calls.push_back("SetSDKValue " + a.String(0) + "=" + a.String(1));
      return JavaValue();
    });
    cls->StaticMethod("SendToSDKProxy", [this](const JavaArguments& a) {
      calls.push_back("SendToSDKProxy " + a.String(0));
      return JavaValue();
    });
    JavaBridge::RegisterClass(cls);
  }
  // The proxy keeps its class handle for the process; a test's class goes with the test.
  ~FakeJavaSdk() {
    JavaBridge::UnregisterClass("com.KX.framework.SDKProxyManager");
    kx::AndroidSDKProxy::ResetClass();
  }
  // One entry for each noted call, the method name followed by its arguments, in order of arrival,
  // so one vector comparison checks order, arguments and the absence of extra calls.
  std::vector<std::string> calls;
};

class SDKProxyManagerTest : public kxtest::EngineTest {
 protected:
  // The handler writes into the fixture. Each call adds another handler, so a second Subscribe
  // without a Deinitialize between would record every message twice.
  void Subscribe() {
    SDKProxyManager::onMsgFromSDKProxy.Add([this](std::string m) { received.push_back(std::move(m)); });
  }
  std::vector<std::string> received;
};

TEST_F(SDKProxyManagerTest, WithoutTheJavaClassTheFallbackAnswersAndASecondInitializeKeepsTheFirst) {
  EXPECT_EQ(SDKProxyManager::go(), nullptr);
  EXPECT_EQ(SDKProxyManager::Get("IsSimpleSDK"), "");  // no proxy yet
  SDKProxyManager::Initialize();
  engine::GameObject* go = SDKProxyManager::go();
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->GetName(), "SDKProxyManager");
  EXPECT_NE(go->GetComponent<SDKProxyManager>(), nullptr);
  EXPECT_EQ(SDKProxyManager::Get("IsSimpleSDK"), "1");
  EXPECT_NE(dynamic_cast<kx::SimpleSDK*>(SDKProxyManager::GetProxy()), nullptr);
  EXPECT_NE(engine::GameObject::Find("SimpleSDKObject"), nullptr);
  // Choosing the fallback is not worth a line of its own.
  EXPECT_FALSE(log.Contains("Android"));

  // Comparing pointers, not just values, shows that the second Initialize built neither a new
  // object nor a new proxy.
  kx::ISDKProxy* proxy = SDKProxyManager::GetProxy();
  SDKProxyManager::Initialize();
  EXPECT_EQ(SDKProxyManager::go(), go);
  EXPECT_EQ(SDKProxyManager::GetProxy(), proxy);

  // The object outlives scene loads.
  engine::SceneManager::LoadScene(0);
  kxtest::Frame();
  EXPECT_EQ(SDKProxyManager::go(), go);
}

TEST_F(SDKProxyManagerTest, TheJavaProxyPassesEveryCallAndAFalseStartFallsBack) {
  {
    // The inner block ends this fake before the next one registers the same class name. Its
    // destructor also resets the proxy's kept class handle, so the second start looks up the
    // refusing class instead of the accepting one.
    FakeJavaSdk java(true);
    SDKProxyManager::Initialize();
    EXPECT_EQ(SDKProxyManager::Get("ChannelCode"), "java:ChannelCode");
    SDKProxyManager::Set("ServerID", "3");
    SDKProxyManager::Send(R"({"eventName":"doShare","eventData":{}})");
    // FinalizeHandler and Deinitialize between them close the Java side twice, as the last two
    // expected entries show, so the Java method has to bear being called again.
    SDKProxyManager::FinalizeHandler();
    EXPECT_NE(SDKProxyManager::go(), nullptr);  // finalizing is not deinitializing
    SDKProxyManager::Deinitialize();
    EXPECT_EQ(java.calls, (std::vector<std::string>{"InitSDKProxy", "GetSDKValue ChannelCode", "SetSDKValue ServerID=3",
                                                    R"(SendToSDKProxy {"eventName":"doShare","eventData":{}})",
                                                    "CloseSDKProxy", "CloseSDKProxy"}));
    EXPECT_EQ(SDKProxyManager::GetProxy(), nullptr);
    EXPECT_EQ(SDKProxyManager::Get("ChannelCode"), "");
  }
  FakeJavaSdk refusing(false);
  SDKProxyManager::Initialize();
  // A refused start leaves only the InitSDKProxy entry: the proxy that said no is not closed
  // either. The query on the next line is then answered by the fallback.
  EXPECT_EQ(refusing.calls, std::vector<std::string>{"InitSDKProxy"});
  EXPECT_EQ(SDKProxyManager::Get("IsSimpleSDK"), "1");
}

TEST_F(SDKProxyManagerTest, TheEnvelopeHoldsEveryFieldInOrder) {
  EXPECT_EQ(SDKProxyManager::ToEnvelope("doCloseSplash", kx::EmptyEventData{}),
            R"({"eventName":"doCloseSplash","eventData":{}})");
  kx::SDKSetLanguageEventData language;
  language.language = "en";
  EXPECT_EQ(SDKProxyManager::ToEnvelope("setLanguage", language),
            R"({"eventName":"setLanguage","eventData":{"language":"en"}})");
  kx::SDKInitEventData init;
  // Only two of the eight fields are set. The rest must still appear as empty strings in their
  // fixed order, because the whole text is compared.
  init.is_use_https = "1";
  init.is_showInitView = "1";
  EXPECT_EQ(SDKProxyManager::ToEnvelope("doInit", init),
            R"({"eventName":"doInit","eventData":{"is_use_https":"1","is_in_sh_state":"","is_use_sh_url":"",)"
            R"("isMainLand":"","is_preStatus":"","is_showInitView":"1","twitter_redirect_url":"","FBPermissions":""}})");

  // Send<T> hands the same text to the proxy.
  FakeJavaSdk java(true);
  SDKProxyManager::Initialize();
  SDKProxyManager::Send("doCloseSplash", kx::EmptyEventData{});
  // The last entry is taken because InitSDKProxy already stands first in the list.
  EXPECT_EQ(java.calls.back(), R"(SendToSDKProxy {"eventName":"doCloseSplash","eventData":{}})");
}

TEST_F(SDKProxyManagerTest, JavaAnswersReachSubscribersInOrderLoggedWithSecretsMasked) {
  FakeJavaSdk java(true);
  SDKProxyManager::Initialize();
  // Nobody listens yet: dropped, and not logged.
  JavaBridge::SendMessage("SDKProxyManager", "OnMsgFromSDKProxy", R"({"eventName":"doInit"})");
  // This frame uses up the message while nobody is subscribed, so it cannot turn up later among
  // the messages counted below.
  kxtest::Frame();
  EXPECT_FALSE(log.Contains("OnMsgFromSDKProxy"));

  Subscribe();
  std::vector<std::string> second;
  SDKProxyManager::onMsgFromSDKProxy.Add([&](std::string m) { second.push_back(m); });
  const std::string login =
      R"({"eventName":"doLogin","eventData":{"code":"101","msg":"","obj":{"token":"secret-t","pword":"secret-p"}}})";
  JavaBridge::SendMessage("SDKProxyManager", "OnMsgFromSDKProxy", login);
  JavaBridge::SendMessage("SDKProxyManager", "OnMsgFromSDKProxy", R"({"eventName":"doLogout"})");
  // SendMessage only queues: both messages wait for the next frame and then arrive in the order
  // they were sent.
  EXPECT_TRUE(received.empty());
  kxtest::Frame();
  EXPECT_EQ(received, (std::vector<std::string>{login, R"({"eventName":"doLogout"})"}));
  EXPECT_EQ(second, received);
  // Subscribers got the login text unmasked above; only the log line is masked. A count of 1 with
  // two subscribers shows that the line is written once per message, not once per subscriber. The
  // two blanks after the method name belong to the line.
  EXPECT_EQ(log.Count(engine::LogType::Info,
                      R"(OnMsgFromSDKProxy  {"eventName":"doLogin","eventData":{"code":"101","msg":"","obj":{"token":"******","pword":"******"}}})"),
            1);
  EXPECT_FALSE(log.Contains("secret-"));
}

TEST_F(SDKProxyManagerTest, DeinitializeDropsSubscribersAndARestartInTheSameFrameKeepsTheNewOnes) {
  SDKProxyManager::Initialize();
  Subscribe();
  SDKProxyManager::Deinitialize();
  EXPECT_EQ(SDKProxyManager::go(), nullptr);
  EXPECT_EQ(SDKProxyManager::GetProxy(), nullptr);
  // The subscribers go at once, inside Deinitialize, without waiting for the frame that removes
  // the object.
  EXPECT_EQ(SDKProxyManager::onMsgFromSDKProxy.Count(), 0);
  SDKProxyManager::Deinitialize();  // nothing left to do

  // A soft restart: out and in again before the old object is torn down at the end of the frame.
  SDKProxyManager::Initialize();
  // The old object is still waiting to be torn down here. If its teardown cleared the shared
  // event, this new handler would be lost and the count after the frame would be 0.
  Subscribe();
  kxtest::Frame();
  EXPECT_EQ(SDKProxyManager::onMsgFromSDKProxy.Count(), 1);
  SDKProxyManager::Send(R"({"eventName":"doLogout","eventData":{}})");
  // The fallback answers inside Send, so no frame is needed. Exactly 1 also shows that the first
  // handler is gone, since both would have written to the same vector.
  EXPECT_EQ(received.size(), 1u);

  // A subscriber may end the door while it is being answered.
  SDKProxyManager::onMsgFromSDKProxy.Add([](std::string) { SDKProxyManager::Deinitialize(); });
  // The recording handler runs first and brings the total to 2; the next one then deinitializes
  // while Send and the event are still running. Both must survive the proxy and the subscriber
  // list going away beneath them.
  SDKProxyManager::Send(R"({"eventName":"doLogout","eventData":{}})");
  EXPECT_EQ(received.size(), 2u);
  EXPECT_EQ(SDKProxyManager::GetProxy(), nullptr);
  // The proxy pointer is already null, but the two objects can be relied on to be gone by name
  // only after the frame has ended.
  kxtest::Frame();
  EXPECT_EQ(engine::GameObject::Find("SDKProxyManager"), nullptr);
  EXPECT_EQ(engine::GameObject::Find("SimpleSDKObject"), nullptr);

  // An object destroyed from outside takes its subscribers along; the next start makes a new
  // object and keeps the proxy in place.
  SDKProxyManager::Initialize();
  Subscribe();
  // Destroying the object directly bypasses Deinitialize, so the proxy is not released. The
  // pointer is kept to show that the next Initialize reuses it.
  kx::ISDKProxy* proxy = SDKProxyManager::GetProxy();
  engine::Object::Destroy(SDKProxyManager::go());
  kxtest::Frame();
  EXPECT_EQ(SDKProxyManager::onMsgFromSDKProxy.Count(), 0);
  SDKProxyManager::Initialize();
  EXPECT_NE(SDKProxyManager::go(), nullptr);
  EXPECT_EQ(SDKProxyManager::GetProxy(), proxy);
  kxtest::Frame();
  // One more frame lets any pending destruction finish. The fallback's instance must then still be
  // the object found by name, not a leftover of a removed one.
  EXPECT_EQ(kx::SimpleSDKObject::Instance()->GetGameObject(), engine::GameObject::Find("SimpleSDKObject"));
}

}  // namespace
