// Messages by method name to the components of one object.

#include <gtest/gtest.h>

#include <stdexcept>

#include "AnimTestSupport.h"
#include "engine/core/GameObject.h"
#include "engine/core/MessageRouter.h"
#include "support/TestSupport.h"

namespace {

using engine::GameObject;
using engine::LogType;
using engine::MessageArgument;
using engine::MessageRouter;
using engine::SendMessageOptions;
using kxtest::MessageProbe;

// Throws from the method it answers.
class Thrower : public engine::Component, public engine::IMessageReceiver {
  KX_COMPONENT(Thrower)
 public:
  bool OnMessage(std::string_view method, const MessageArgument&) override {
    if (method != "OnLogin") return false;
    throw std::runtime_error("receiver failed");
  }
};

// Destroys its neighbour when it receives the message, before the neighbour's turn.
class Destroyer : public engine::Component, public engine::IMessageReceiver {
  KX_COMPONENT(Destroyer)
 public:
  bool OnMessage(std::string_view method, const MessageArgument&) override {
    if (method != "OnLogin") return false;
    engine::Object::DestroyImmediate(victim);
    return true;
  }
  engine::Component* victim = nullptr;
};

class MessageRouterTest : public kxtest::EngineTest {};

TEST_F(MessageRouterTest, EveryAnsweringComponentGetsTheArgumentInOrder) {
  GameObject* sdk = GameObject::Create("SdkCallbacks");
  auto* first = sdk->AddComponent<MessageProbe>();
  auto* thrower = sdk->AddComponent<Thrower>();
  auto* second = sdk->AddComponent<MessageProbe>();
  first->m_methods = {"OnLogin"};
  second->m_methods = {"OnLogin", "OnPay"};
  second->SetEnabled(false);  // a message is a call: disabled components answer too

  EXPECT_EQ(MessageRouter::SendMessage(sdk, "OnLogin", "token=1"), 3);
  ASSERT_EQ(first->m_calls.size(), 1u);
  EXPECT_EQ(first->m_calls[0].stringValue, "token=1");
  EXPECT_EQ(second->m_calls.size(), 1u);  // after the throwing receiver
  EXPECT_EQ(log.Count(LogType::Exception, "receiver failed"), 1);

  EXPECT_EQ(MessageRouter::SendMessage(sdk, "OnPay", MessageArgument::Int(42)), 1);
  EXPECT_EQ(second->m_calls.back().intValue, 42);
  EXPECT_EQ(MessageRouter::SendMessage(sdk, "OnQuit", MessageArgument::None(), SendMessageOptions::DontRequireReceiver), 0);
  EXPECT_EQ(log.Count(LogType::Error), 0);
  EXPECT_EQ(MessageRouter::SendMessage(sdk, "OnQuit"), 0);
  EXPECT_EQ(log.Count(LogType::Error, "SendMessage OnQuit has no receiver on 'SdkCallbacks'"), 1);

  // A receiver removed by an earlier one is skipped; a dead target answers nothing.
  engine::Object::DestroyImmediate(thrower);
  auto* destroyer = sdk->AddComponent<Destroyer>();
  auto* last = sdk->AddComponent<MessageProbe>();
  last->m_methods = {"OnLogin"};
  destroyer->victim = last;
  first->m_calls.clear();
  EXPECT_EQ(MessageRouter::SendMessage(sdk, "OnLogin"), 3);
  EXPECT_EQ(first->m_calls.size(), 1u);
  engine::Object::Destroy(sdk);  // dead at once, its memory kept until the end of the frame
  EXPECT_EQ(MessageRouter::SendMessage(sdk, "OnLogin"), 0);
  EXPECT_EQ(MessageRouter::SendMessage(nullptr, "OnLogin"), 0);
}

}  // namespace
