/*
 * Checks that a log call first writes one entry to the engine log and then visits the attached
 * appenders in the order they were added. A recording appender stores what it is handed, and the
 * tests compare that with the entries captured by the fixture's log. The appender list is static
 * state shared through Logger, so the fixture empties it around each test. The later tests cover
 * adding, removing and closing appenders, and what happens when an appender throws or changes the
 * list while Logger is working through it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/Logger.h"
#include "engine/core/Object.h"
#include "support/TestSupport.h"

namespace {

using kx::LogLevel;
using kx::Logger;
using kx::Value;

// Records each call: which DoAppend shape, the level and what it was given.
class RecordingAppender : public kx::IAppender {
 public:
  // The context and exception pointers are borrowed, so a recorded call may be inspected only
  // while the test's own objects are alive.
  struct Call {
    int shape;  // 1 message, 2 message + context, 3 format, 4 context + format
    LogLevel level;
    std::string text;  // the message's text or the formatted arguments
    const engine::Object* context;
    const std::exception* exception;
  };

  explicit RecordingAppender(std::string name) : m_name(std::move(name)) {}

  void DoAppend(LogLevel level, const Value& message) override {
    // ExceptionOf yields null for a message that carries no exception, so this field also shows
    // whether one was passed. The two format overloads have no message value and record null
    // directly.
    calls.push_back({1, level, message.ToString(), nullptr, Logger::ExceptionOf(message)});
  }
  void DoAppend(LogLevel level, const Value& message, const engine::Object* context) override {
    calls.push_back({2, level, message.ToString(), context, Logger::ExceptionOf(message)});
  }
  void DoAppend(LogLevel level, std::string_view format, const std::vector<Value>& args) override {
    // Formatting on arrival gives text that can be compared with the engine log. The raw arguments
    // are kept as well, because the text no longer shows their kinds.
    calls.push_back({3, level, kx::StringFormat(format, args), nullptr, nullptr});
    lastArgs = args;
  }
  void DoAppend(LogLevel level, const engine::Object* context, std::string_view format,
                const std::vector<Value>& args) override {
    calls.push_back({4, level, kx::StringFormat(format, args), context, nullptr});
    lastArgs = args;
  }
  // A count instead of a flag, so that a second close, or one that should not have happened, is
  // noticed.
  void Close() override { ++closed; }
  const std::string& GetName() const override { return m_name; }
  void SetName(std::string name) override { m_name = std::move(name); }

  std::vector<Call> calls;
  std::vector<Value> lastArgs;
  int closed = 0;

 private:
  std::string m_name;
};

class LoggerTest : public kxtest::EngineTest {
 protected:
  // The base fixture is set up first and torn down last, so the appender list is emptied while the
  // base fixture is in place. Passing false detaches appenders without closing them, which leaves
  // the closed counts untouched.
  void SetUp() override {
    EngineTest::SetUp();
    Logger::RemoveAllAppenders(false);
  }
  void TearDown() override {
    Logger::RemoveAllAppenders(false);
    EngineTest::TearDown();
  }
};

TEST_F(LoggerTest, EachLevelWritesTheEngineLogThenTheAppenders) {
  auto appender = std::make_shared<RecordingAppender>("rec");
  Logger::AddAppender(appender);
  engine::Object context("ctx");

  struct Case {
    // The call is stored rather than made, so the loop can clear both records just before running
    // it.
    std::function<void()> call;
    engine::LogType engineType;
    LogLevel level;
    int shape;
    const char* text;
    const engine::Object* context;
  };
  // The shape follows from the arguments: a context moves a message from 1 to 2 and a format from
  // 3 to 4. A vector of Value passed after the format is taken as the argument list itself, so {0}
  // prints "boxed". Debug calls reach the engine log as Info, and only the appender sees their
  // real level.
  const Case cases[] = {
      {[] { KX_LOGGER_LOG("hello"); }, engine::LogType::Info, LogLevel::Infomation, 1, "hello", nullptr},
      {[&] { KX_LOGGER_LOG(Value(42), &context); }, engine::LogType::Info, LogLevel::Infomation, 2, "42", &context},
      {[] { KX_LOGGER_LOG_FORMAT("{0}+{1}", 1, 2.5); }, engine::LogType::Info, LogLevel::Infomation, 3, "1+2.5", nullptr},
      {[&] { KX_LOGGER_LOG_FORMAT(&context, "{0:F2}", 0.5); }, engine::LogType::Info, LogLevel::Infomation, 4, "0.50",
       &context},
      {[] { KX_LOGGER_WARNING("w"); }, engine::LogType::Warning, LogLevel::Warning, 1, "w", nullptr},
      {[&] { KX_LOGGER_WARNING_FORMAT(&context, "[{0}]", "x"); }, engine::LogType::Warning, LogLevel::Warning, 4, "[x]",
       &context},
      {[] { KX_LOGGER_ERROR("e"); }, engine::LogType::Error, LogLevel::Error, 1, "e", nullptr},
      {[] { KX_LOGGER_ERROR_FORMAT("{0}", std::vector<Value>{Value("boxed")}); }, engine::LogType::Error,
       LogLevel::Error, 3, "boxed", nullptr},
      // The static functions of the debug level exist; only the macro is switched off.
      {[] { Logger::LogDebug("d"); }, engine::LogType::Info, LogLevel::Debug, 1, "d", nullptr},
      {[] { Logger::LogDebugFormat("{0}", 7); }, engine::LogType::Info, LogLevel::Debug, 3, "7", nullptr},
  };
  for (const auto& c : cases) {
    log.Clear();
    appender->calls.clear();
    c.call();
    const auto entries = log.Entries();
    // Stops here on a wrong count, because the checks below index the first element.
    ASSERT_EQ(entries.size(), 1u) << c.text;
    EXPECT_EQ(entries[0].type, c.engineType) << c.text;
    EXPECT_EQ(entries[0].message, c.text);
    EXPECT_EQ(entries[0].context, c.context) << c.text;
    ASSERT_EQ(appender->calls.size(), 1u) << c.text;
    EXPECT_EQ(appender->calls[0].shape, c.shape) << c.text;
    EXPECT_EQ(appender->calls[0].level, c.level) << c.text;
    EXPECT_EQ(appender->calls[0].text, c.text);
    EXPECT_EQ(appender->calls[0].context, c.context) << c.text;
  }
}

TEST_F(LoggerTest, FormatArgumentsReachAppendersBoxedWithTheirOwnKinds) {
  auto appender = std::make_shared<RecordingAppender>("rec");
  Logger::AddAppender(appender);
  KX_LOGGER_LOG_FORMAT("{0} {1} {2}", std::int16_t{-3}, "s", 1.5f);
  // Value equality is expected to hold for the short, the string and the float as they were
  // passed. Widening an argument on its way to the appender could break this even though the
  // engine log's text stayed the same.
  EXPECT_EQ(appender->lastArgs, (std::vector<Value>{Value(std::int16_t{-3}), Value("s"), Value(1.5f)}));
  EXPECT_EQ(log.Entries().at(0).message, "-3 s 1.5");
}

TEST_F(LoggerTest, SwitchedOffCallsDoNotEvaluateTheirArguments) {
  int evaluated = 0;
  // The inner parentheses make the comma expression a single macro argument.
  KX_LOGGER_DEBUG((++evaluated, "debug"));
  KX_LOGGER_DEBUG_FORMAT("{0}", ++evaluated);
  KX_LOGGER_ASSERT(++evaluated > 100);
  KX_LOGGER_ASSERT(++evaluated > 100, Value("message"));
  // Both the condition and the format argument carry an increment, so evaluating either one would
  // show in the count.
  KX_LOGGER_ASSERT_FORMAT(++evaluated > 100, nullptr, "{0}", ++evaluated);
  KX_LOGGER_LOG_ASSERTION(Value(++evaluated));
  KX_LOGGER_LOG_ASSERTION_FORMAT("{0}", ++evaluated);
  EXPECT_EQ(evaluated, 0);
  EXPECT_TRUE(log.Entries().empty());

  // The counter does move for a macro that is switched on, and by exactly one, so the arguments
  // are not evaluated once for the engine log and again for the appenders.
  KX_LOGGER_LOG_FORMAT("{0}", ++evaluated);
  EXPECT_EQ(evaluated, 1);
  EXPECT_EQ(log.Count(engine::LogType::Info, "1"), 1);
}

TEST_F(LoggerTest, LogExceptionHandsTheExceptionItself) {
  auto appender = std::make_shared<RecordingAppender>("rec");
  Logger::AddAppender(appender);
  engine::Object context("ctx");
  const kx::InvalidOperationException error("broken state");

  KX_LOGGER_EXCEPTION(error);
  KX_LOGGER_EXCEPTION(error, &context);

  const auto entries = log.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].type, engine::LogType::Exception);
  EXPECT_EQ(entries[0].message, "broken state");
  EXPECT_EQ(entries[1].context, &context);
  ASSERT_EQ(appender->calls.size(), 2u);
  EXPECT_EQ(appender->calls[0].shape, 1);
  EXPECT_EQ(appender->calls[0].level, LogLevel::Exception);
  // Compares addresses, not texts: the appender gets the caller's own exception object and not a
  // copy. An appender that keeps the pointer must not use it after that object is gone.
  EXPECT_EQ(appender->calls[0].exception, &error);
  EXPECT_EQ(appender->calls[1].shape, 2);
  EXPECT_EQ(appender->calls[1].exception, &error);
  EXPECT_EQ(appender->calls[1].context, &context);
  EXPECT_EQ(Logger::ExceptionOf(Value("text")), nullptr);
}

TEST_F(LoggerTest, AppenderListRules) {
  auto a = std::make_shared<RecordingAppender>("a");
  auto b = std::make_shared<RecordingAppender>("b");
  Logger::AddAppender(a);
  Logger::AddAppender(a);  // kept once
  Logger::AddAppender(nullptr);
  Logger::AddAppender(b);
  // This pointer is used until the end of the test, across removals that empty the list. The
  // attachable therefore has to outlive the list it holds.
  kx::AppenderAttachable* list = Logger::GetAppenderAttachable();
  ASSERT_NE(list, nullptr);
  // Neither the repeated add nor the null one counts, which leaves a and b.
  EXPECT_EQ(list->Count(), 2u);
  EXPECT_EQ(list->GetAppender("b"), b);
  EXPECT_EQ(list->GetAppender("none"), nullptr);

  KX_LOGGER_LOG("one");
  EXPECT_EQ(a->calls.size(), 1u);
  EXPECT_EQ(b->calls.size(), 1u);

  Logger::RemoveAppender("none", true);  // no such name: nothing, not even a close
  EXPECT_EQ(list->Count(), 2u);
  EXPECT_EQ(a->closed + b->closed, 0);

  Logger::RemoveAppender("a", true);
  EXPECT_EQ(a->closed, 1);
  EXPECT_EQ(list->Count(), 1u);

  auto stranger = std::make_shared<RecordingAppender>("stranger");
  Logger::RemoveAppender(stranger, true);  // closed although the list does not hold it
  EXPECT_EQ(stranger->closed, 1);

  Logger::RemoveAppender(b, false);  // the last one: the list goes away
  EXPECT_EQ(b->closed, 0);
  // The attachable still answers once its list is gone: lookups return null instead of failing.
  EXPECT_FALSE(list->HasList());
  EXPECT_EQ(list->GetAppender("b"), nullptr);

  log.Clear();
  KX_LOGGER_WARNING("after");  // engine log only, no failure
  EXPECT_EQ(log.Count(engine::LogType::Warning, "after"), 1);
  EXPECT_EQ(b->calls.size(), 1u);

  Logger::RemoveAppender(stranger, true);  // no list: ignored, no close
  EXPECT_EQ(stranger->closed, 1);

  Logger::AddAppender(a);
  Logger::AddAppender(b);
  Logger::RemoveAllAppenders(true);
  // The second close of a, after the one by name above. The count for b is only 1 because its
  // earlier removal passed false.
  EXPECT_EQ(a->closed, 2);
  EXPECT_EQ(b->closed, 1);
  EXPECT_FALSE(list->HasList());
}

TEST_F(LoggerTest, AnAppenderErrorEndsTheLoopAndReachesTheCaller) {
  class Throwing : public RecordingAppender {
   public:
    using RecordingAppender::RecordingAppender;
    // Only the plain message overload throws, so the test has to log without a context or a format
    // to reach it.
    void DoAppend(LogLevel, const Value&) override { throw kx::IOException("disk full"); }
  };
  auto first = std::make_shared<Throwing>("first");
  auto second = std::make_shared<RecordingAppender>("second");
  Logger::AddAppender(first);
  Logger::AddAppender(second);
  EXPECT_THROW(KX_LOGGER_ERROR("x"), kx::IOException);
  // The engine log is written before any appender runs, so the entry survives the exception. The
  // second appender comes later in the list and is never reached.
  EXPECT_EQ(log.Count(engine::LogType::Error, "x"), 1);
  EXPECT_TRUE(second->calls.empty());
}

TEST_F(LoggerTest, AppenderMayRemoveItselfWhileLogging) {
  class SelfRemoving : public RecordingAppender {
   public:
    using RecordingAppender::RecordingAppender;
    void DoAppend(LogLevel level, const Value& message) override {
      RecordingAppender::DoAppend(level, message);
      // Empties the list while Logger is still walking it. The loop has to notice and stop, which
      // is why the other appender receives nothing. The local shared pointers keep both appenders
      // alive meanwhile.
      Logger::RemoveAllAppenders(false);
    }
  };
  auto self = std::make_shared<SelfRemoving>("self");
  auto other = std::make_shared<RecordingAppender>("other");
  Logger::AddAppender(self);
  Logger::AddAppender(other);
  KX_LOGGER_LOG("x");
  EXPECT_EQ(self->calls.size(), 1u);
  EXPECT_TRUE(other->calls.empty());
  EXPECT_FALSE(Logger::GetAppenderAttachable()->HasList());

  // So may a Close: the removal that closes it then finds the list gone, or changed.
  class ClosingAll : public RecordingAppender {
   public:
    using RecordingAppender::RecordingAppender;
    void Close() override {
      RecordingAppender::Close();
      // Passing false matters: with true, this Close could be called again from inside itself.
      Logger::RemoveAllAppenders(false);
    }
  };
  auto closing = std::make_shared<ClosingAll>("closing");
  Logger::AddAppender(closing);
  Logger::AddAppender(other);
  Logger::RemoveAppender("closing", true);
  // One close only, although Close emptied the list in the middle of its own removal. The other
  // appender is detached by that nested call without being closed.
  EXPECT_EQ(closing->closed, 1);
  EXPECT_FALSE(Logger::GetAppenderAttachable()->HasList());
  Logger::AddAppender(closing);
  Logger::AddAppender(other);
  Logger::RemoveAllAppenders(true);
  EXPECT_EQ(closing->closed, 2);
  // This close comes from RemoveAllAppenders(true) alone. The other appender still gets it
  // although the nested call has dropped the list, so closing must not depend on the list still
  // being there.
  EXPECT_EQ(other->closed, 1);
  EXPECT_FALSE(Logger::GetAppenderAttachable()->HasList());
}

}  // namespace
