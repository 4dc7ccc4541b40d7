// The Java bridge: class stand-ins by name, typed calls, and Java's messages to named objects.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/bridge/JavaBridge.h"
#include "engine/bridge/JavaObject.h"
#include "engine/bridge/JavaStandIn.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/core/MessageRouter.h"
#include "engine/core/Time.h"
#include "support/TestSupport.h"

namespace {

using engine::JavaArguments;
using engine::JavaBridge;
using engine::JavaClass;
using engine::JavaClassStandIn;
using engine::JavaException;
using engine::JavaObject;
using engine::JavaObjectStandIn;
using engine::JavaValue;
using Kind = engine::JavaValue::Kind;

// Handlers registered by this fixture capture it and write into its members, so a registered class
// must not be called once the fixture is gone. Engine::Reset drops registered classes, which the
// first test checks.
class JavaBridgeTest : public kxtest::EngineTest {
 protected:
  // A class whose static "echo" answers its one argument as it came, and whose "getInstance"
  // answers one shared recorder object.
  std::shared_ptr<JavaClassStandIn> RegisterEchoClass() {
    // Registered with slashes but looked up with dots in most tests, so these tests also depend on
    // both spellings leading to one class.
    auto cls = std::make_shared<JavaClassStandIn>("com/example/Echo");
    cls->StaticMethod("echo", [](const JavaArguments& a) {
      // A wrong count raises JavaException from inside the handler, so a handler that leaves this
      // out accepts surplus arguments unnoticed.
      a.ExpectCount(1);
      return a[0];
    });
    m_recorder = std::make_shared<JavaObjectStandIn>("com.example.Recorder");
    m_recorder->Method("setTempo", [this](const JavaArguments& a) {
      a.ExpectCount(1);
      // Indexes start at 0 while the error texts count from 1: a string at index 0 is reported as
      // argument 1.
      m_tempo = a.Double(0);
      return JavaValue();
    });
    m_recorder->Method("start", [this](const JavaArguments& a) {
      a.ExpectCount(2);
      // The path and the flag are folded into one string so a test can check both at once:
      // "/tmp/voice.amr" with true gives "/tmp/voice.amr+loop", with false just the path.
      m_started = a.String(0) + (a.Bool(1) ? "+loop" : "");
      return JavaValue();
    });
    m_recorder->Method("stop", [](const JavaArguments&) { return JavaValue(7); });
    m_recorder->Field("volume", 3);
    cls->StaticMethod("getInstance", [this](const JavaArguments&) { return JavaValue(m_recorder); });
    cls->StaticMethod("nothing", [](const JavaArguments&) { return JavaValue(); });
    // The body only throws, so the return type would be deduced as void; naming JavaValue keeps
    // the lambda in line with the other handlers.
    cls->StaticMethod("fail", [](const JavaArguments&) -> JavaValue {
      throw JavaException("java.lang.IllegalStateException: not ready");
    });
    cls->StaticField("VERSION", "1.2");
    // Each construction makes a new object, unlike getInstance. The first argument must be a
    // string and becomes the "name" field, which is how a test sees that constructor arguments
    // arrived.
    cls->Constructor([](const JavaArguments& a) {
      auto made = std::make_shared<JavaObjectStandIn>("com.example.Echo");
      made->Field("name", a.String(0));
      return made;
    });
    JavaBridge::RegisterClass(cls);
    return cls;
  }

  std::shared_ptr<JavaObjectStandIn> m_recorder;
  double m_tempo = 0;
  std::string m_started;
};

TEST_F(JavaBridgeTest, ClassesAreFoundByDottedOrJniNameUntilUnregisteredOrReset) {
  EXPECT_FALSE(JavaBridge::HasClass("com.example.Echo"));
  EXPECT_THROW(JavaClass("com.example.Echo"), JavaException);

  const auto first = RegisterEchoClass();
  EXPECT_EQ(first->ClassName(), "com.example.Echo");
  EXPECT_TRUE(JavaBridge::HasClass("com.example.Echo"));
  EXPECT_TRUE(JavaBridge::HasClass("com/example/Echo"));
  // A longer name and a bare package prefix must both miss: the whole name has to match.
  EXPECT_FALSE(JavaBridge::HasClass("com.example.Echo2"));
  EXPECT_FALSE(JavaBridge::HasClass("com.example"));

  // The same name again replaces the stand-in.
  auto second = std::make_shared<JavaClassStandIn>("com.example.Echo");
  second->StaticMethod("which", [](const JavaArguments&) { return JavaValue("second"); });
  JavaBridge::RegisterClass(second);
  EXPECT_EQ(JavaClass("com.example.Echo").CallStatic<std::string>("which"), "second");

  // Registered with dots, removed with slashes: unregistering brings names to the same form as
  // lookup does.
  JavaBridge::UnregisterClass("com/example/Echo");
  EXPECT_FALSE(JavaBridge::HasClass("com.example.Echo"));

  // Registered once more so that the reset has a class to drop; otherwise the last check would
  // pass without testing anything.
  RegisterEchoClass();
  engine::Engine::Reset();
  EXPECT_FALSE(JavaBridge::HasClass("com.example.Echo"));
}

TEST_F(JavaBridgeTest, EachArgumentKindReachesTheStandInAndComesBackTyped) {
  RegisterEchoClass();
  const JavaClass echo("com.example.Echo");

  EXPECT_EQ(echo.CallStatic<std::string>("echo", "text"), "text");
  EXPECT_EQ(echo.CallStatic<std::string>("echo", std::string("owned")), "owned");
  EXPECT_EQ(echo.CallStatic<std::string>("echo", std::string_view("view")), "view");
  EXPECT_EQ(echo.CallStatic<std::string>("echo", ""), "");
  EXPECT_TRUE(echo.CallStatic<bool>("echo", true));
  EXPECT_FALSE(echo.CallStatic<bool>("echo", false));
  EXPECT_EQ(echo.CallStatic<int>("echo", -42), -42);
  // 1 << 40 needs more than 32 bits, so a value squeezed through an int on the way there or back
  // would come out different.
  EXPECT_EQ(echo.CallStatic<std::int64_t>("echo", std::int64_t{1} << 40), std::int64_t{1} << 40);
  EXPECT_FLOAT_EQ(echo.CallStatic<float>("echo", 0.05f), 0.05f);
  EXPECT_DOUBLE_EQ(echo.CallStatic<double>("echo", 2.5), 2.5);
  EXPECT_DOUBLE_EQ(echo.CallStatic<double>("echo", 3), 3.0);  // an int widens to a double

  // The kinds arrive as they were passed, not as the nearest C++ type.
  struct Case {
    JavaValue argument;
    Kind kind;
  };
  // The numeric entries all hold 1 and differ only in type, so a lost kind can't hide behind an
  // equal value. The cast in the last entry gives the null pointer the type const char*, the same
  // type a string literal decays to, and still it must become Null, not String.
  const std::vector<Case> cases = {
      {JavaValue("s"), Kind::String},        {JavaValue(true), Kind::Bool},   {JavaValue(1), Kind::Int},
      {JavaValue(std::int64_t{1}), Kind::Long}, {JavaValue(1.0f), Kind::Float}, {JavaValue(1.0), Kind::Double},
      {JavaValue(), Kind::Null},             {JavaValue(static_cast<const char*>(nullptr)), Kind::Null},
  };
  for (const Case& c : cases) {
    // Asking for JavaValue leaves the result unconverted; asking for a C++ type would hide which
    // kind came back.
    const JavaValue back = echo.CallStatic<JavaValue>("echo", c.argument);
    EXPECT_EQ(back.GetKind(), c.kind) << JavaValue::KindName(c.kind);
    EXPECT_EQ(back, c.argument);
  }

  // Java's null reads as an empty string or a null object.
  EXPECT_EQ(echo.CallStatic<std::string>("nothing"), "");
  EXPECT_TRUE(echo.CallStatic<JavaObject>("nothing").IsNull());
  EXPECT_EQ(echo.GetStatic<std::string>("VERSION"), "1.2");
  // The handle is const, yet the write is seen by the next read, because the field belongs to the
  // Java side and not to the handle.
  echo.SetStatic("VERSION", "2.0");
  EXPECT_EQ(echo.GetStatic<std::string>("VERSION"), "2.0");
}

TEST_F(JavaBridgeTest, InstanceCallsFieldsAndConstructors) {
  RegisterEchoClass();
  const JavaObject recorder = JavaClass("com.example.Echo").CallStatic<JavaObject>("getInstance");
  // Stops the test here when no object came back, since every later call on a null handle would
  // raise NullReferenceException.
  ASSERT_FALSE(recorder.IsNull());
  EXPECT_EQ(recorder.ClassName(), "com.example.Recorder");

  // Without a type argument the result is ignored, which suits a handler that answers an empty
  // JavaValue.
  recorder.Call("setTempo", 1.5);
  EXPECT_DOUBLE_EQ(m_tempo, 1.5);
  recorder.Call("start", "/tmp/voice.amr", true);
  EXPECT_EQ(m_started, "/tmp/voice.amr+loop");
  EXPECT_EQ(recorder.Call<int>("stop"), 7);
  EXPECT_EQ(recorder.Get<int>("volume"), 3);
  recorder.Set("volume", 9);
  EXPECT_EQ(recorder.Get<int>("volume"), 9);

  // An object passes back into Java as the same object.
  const JavaClass echo("com.example.Echo");
  EXPECT_EQ(echo.CallStatic<JavaObject>("echo", recorder).StandIn(), recorder.StandIn());

  // The first argument names the class and the rest go to its constructor handler, so "picker" is
  // a.String(0) there and ends up in the "name" field.
  const JavaObject made("com/example/Echo", "picker");
  EXPECT_EQ(made.Get<std::string>("name"), "picker");
}

TEST_F(JavaBridgeTest, WhatIsNotThereOrDoesNotMatchRaisesTheBridgeException) {
  RegisterEchoClass();
  const JavaClass echo("com.example.Echo");
  const JavaObject recorder = echo.CallStatic<JavaObject>("getInstance");

  // Turns a call into the text of its exception, so each case below is one string comparison. A
  // call that doesn't throw gives "no exception" and fails with a readable difference. Only
  // JavaException is caught; another type would escape and fail the test.
  const auto message = [](auto&& call) -> std::string {
    try {
      call();
    } catch (const JavaException& e) {
      return e.what();
    }
    return "no exception";
  };
  // Every failure names what failed, so the callers' error texts say something.
  EXPECT_EQ(message([] { JavaClass("com/zefto/Missing"); }), "Java class not found: com.zefto.Missing");
  EXPECT_EQ(message([&] { echo.CallStatic<bool>("IsEmulator"); }),
            "com.example.Echo has no static method \"IsEmulator\"");
  EXPECT_EQ(message([&] { recorder.Call("pause"); }), "com.example.Recorder has no method \"pause\"");
  EXPECT_EQ(message([&] { echo.GetStatic<int>("MISSING"); }), "com.example.Echo has no static field \"MISSING\"");
  EXPECT_EQ(message([&] { recorder.Set("gain", 1); }), "com.example.Recorder has no field \"gain\"");
  // This text comes from ExpectCount within the handler, before the argument is read. Reading
  // index 0 first would give a different error.
  EXPECT_EQ(message([&] { recorder.Call("setTempo"); }), "setTempo takes 1 argument(s), given 0");
  EXPECT_EQ(message([&] { recorder.Call("setTempo", "fast"); }),
            "setTempo: argument 1: a string where a number was expected");
  // An int isn't taken as a bool, even when it is 1. The path at index 0 is read first and is
  // fine, so the text names argument 2.
  EXPECT_EQ(message([&] { recorder.Call("start", "/tmp/a", 1); }),
            "start: argument 2: an int where a bool was expected");
  // Here the handler succeeds and converting its result fails, so the text names class and method
  // instead of an argument.
  EXPECT_EQ(message([&] { echo.CallStatic<bool>("echo", "true"); }),
            "com.example.Echo.echo gave a string where a bool was expected");
  // Widening an int to a double is allowed, but 1.5 is refused as an integer, not cut to 1.
  EXPECT_EQ(message([&] { echo.CallStatic<int>("echo", 1.5); }),
            "com.example.Echo.echo gave a double where an integer was expected");
  // A long may be read as an int only when it fits: 1 << 40 is 1099511627776, far above the int
  // limit of 2147483647, so it raises instead of losing its high bits.
  EXPECT_EQ(message([&] { echo.CallStatic<int>("echo", std::int64_t{1} << 40); }),
            "com.example.Echo.echo gave the long 1099511627776 does not fit an int");
  // An exception thrown by a handler passes through with its text unchanged, without the class and
  // method prefix that conversion errors get.
  EXPECT_EQ(message([&] { echo.CallStatic("fail"); }), "java.lang.IllegalStateException: not ready");

  auto noConstructor = std::make_shared<JavaClassStandIn>("com.example.Static");
  JavaBridge::RegisterClass(noConstructor);
  EXPECT_EQ(message([] { JavaObject("com.example.Static"); }), "com.example.Static has no constructor");

  // The bridge exception is one of the engine's exceptions; a null handle is a null reference.
  EXPECT_THROW(echo.CallStatic("missing"), engine::Exception);
  // A default-made JavaObject is null. The call raises a different type from a missing method, so
  // a handler for JavaException alone is not a substitute for a null check.
  EXPECT_THROW(JavaObject().Call("stop"), engine::NullReferenceException);
}

TEST_F(JavaBridgeTest, AMethodMayReplaceItselfWhileItRuns) {
  auto cls = std::make_shared<JavaClassStandIn>("com.example.Once");
  // The handler takes a raw pointer because a captured shared_ptr would make the class own a
  // handler that owns the class, and neither would ever be freed.
  JavaClassStandIn* raw = cls.get();
  cls->StaticMethod("next", [raw](const JavaArguments&) {
    // This overwrites the entry that is running at the moment. The bridge must keep the running
    // callable alive until it returns; calling it in place would destroy it halfway.
    raw->StaticMethod("next", [](const JavaArguments&) { return JavaValue("second"); });
    return JavaValue("first");
  });
  JavaBridge::RegisterClass(cls);
  const JavaClass once("com.example.Once");
  EXPECT_EQ(once.CallStatic<std::string>("next"), "first");
  EXPECT_EQ(once.CallStatic<std::string>("next"), "second");
}

// Notes the messages it receives and its own updates, with the frame of each.
class JavaAnswers : public engine::Component, public engine::IMessageReceiver {
  KX_COMPONENT(JavaAnswers)
 public:
  // Answers true only for the one method name it handles. Other names return false before anything
  // is noted, so they leave no trace in the journal.
  bool OnMessage(std::string_view method, const engine::MessageArgument& argument) override {
    if (method != "OnMsgFromSDKProxy") return false;
    // Text "a" delivered in frame 12 is noted as "a@12", which lets one comparison check content,
    // order and timing.
    journal.push_back(argument.stringValue + "@" + std::to_string(engine::Time::FrameCount()));
    if (onMessage) onMessage(argument.stringValue);
    return true;
  }
  void Update() override { journal.push_back("update@" + std::to_string(engine::Time::FrameCount())); }

  // Deliveries and updates share one list, so their order within a frame can be compared too.
  std::vector<std::string> journal;
  // Optional, hence the check before the call. It runs after the journal entry is made and may
  // itself send messages.
  std::function<void(const std::string&)> onMessage;
};

class JavaMessageTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    kxtest::EngineTest::SetUp();
    // The object's name is the address that senders use; the messages in these tests reach the
    // component through it.
    target = engine::GameObject::Create("SDKProxyManager")->AddComponent<JavaAnswers>();
  }
  JavaAnswers* target = nullptr;
};

TEST_F(JavaMessageTest, MessagesWaitForTheStartOfTheNextFrame) {
  kxtest::Frame();  // the receiver has started and updates from here on
  // Drops what the first frame noted, so the expected list can start with the first delivery.
  target->journal.clear();
  const int frame = engine::Time::FrameCount();

  JavaBridge::SendMessage("SDKProxyManager", "OnMsgFromSDKProxy", "a");
  JavaBridge::SendMessage("SDKProxyManager", "OnMsgFromSDKProxy", "b");
  EXPECT_TRUE(target->journal.empty());  // never during the call
  EXPECT_EQ(JavaBridge::PendingMessageCount(), 2u);

  // One sent during a frame's update arrives first thing in the frame after, before the updates.
  target->onMessage = [](const std::string& m) {
    // Only "b" triggers the follow-up. Its own text differs from "b", so its delivery doesn't send
    // yet another one.
    if (m == "b") JavaBridge::SendMessage("SDKProxyManager", "OnMsgFromSDKProxy", "sent while delivering");
  };
  // The first frame delivers "a" and "b", then updates. The follow-up is queued during that
  // delivery but doesn't join the batch, so it takes the second frame. With frame at 1 the journal
  // reads a@2, b@2, update@2, sent while delivering@3, update@3.
  kxtest::Frame();
  kxtest::Frame();
  const std::string f1 = std::to_string(frame + 1);
  const std::string f2 = std::to_string(frame + 2);
  EXPECT_EQ(target->journal,
            (std::vector<std::string>{"a@" + f1, "b@" + f1, "update@" + f1, "sent while delivering@" + f2,
                                      "update@" + f2}));
  EXPECT_EQ(JavaBridge::PendingMessageCount(), 0u);
}

TEST_F(JavaMessageTest, AMessageForAMissingObjectIsDroppedWithALineAndTheRestArrive) {
  // Sent ahead of the good message on purpose: if the failed lookup ended the delivery loop,
  // "after" would never arrive.
  JavaBridge::SendMessage("ImagePicker1", "OnImagePickerResult", "/sdcard/a.png");
  JavaBridge::SendMessage("SDKProxyManager", "OnMsgFromSDKProxy", "after");
  kxtest::Frame();
  EXPECT_EQ(log.Count(engine::LogType::Warning, "no object named \"ImagePicker1\""), 1);
  // Reading front() of an empty vector is undefined, so the test has to stop here if nothing
  // arrived.
  ASSERT_FALSE(target->journal.empty());
  EXPECT_EQ(target->journal.front(), "after@" + std::to_string(engine::Time::FrameCount()));

  // Nothing is held back for an object made later.
  engine::GameObject::Create("ImagePicker1");
  kxtest::Frame();
  // Still one warning: the message was discarded in the earlier frame and neither retried nor
  // reported again.
  EXPECT_EQ(log.Count(engine::LogType::Warning, "ImagePicker1"), 1);
}

TEST_F(JavaMessageTest, MessagesFromSeveralThreadsArriveInTheOrderSentOnTheMainThread) {
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::mutex orderMutex;
  std::vector<std::string> sent;  // the order the bridge took them in
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is copied because the loop variable changes; everything else is by
    // reference, so those locals must stay alive until the threads are joined.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Held over both the send and the note. Otherwise one thread could send first but be noted
        // second, and "sent" would no longer show the order in which the bridge took the messages.
        std::lock_guard lock(orderMutex);
        const std::string text = std::to_string(t) + ":" + std::to_string(i);
        JavaBridge::SendMessage("SDKProxyManager", "OnMsgFromSDKProxy", text);
        sent.push_back(text);
      }
    });
  }
  // Frames run while the threads send: everything arrives, on the main thread, in the order sent.
  std::vector<std::string> received;
  bool offMain = false;
  target->onMessage = [&](const std::string& m) {
    // Once set it stays set, so a single delivery on a wrong thread is enough to fail the check at
    // the end.
    offMain = offMain || !engine::Engine::IsMainThread();
    received.push_back(m);
  };
  // Waits for all 4 * 200 = 800 messages. This is an EXPECT and not an ASSERT because returning
  // here would destroy threads that are still joinable, which ends the process.
  EXPECT_TRUE(kxtest::FramesUntil([&] { return received.size() == kThreads * kEach; }));
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(offMain);
  std::lock_guard lock(orderMutex);
  EXPECT_EQ(received, sent);
}

}  // namespace
