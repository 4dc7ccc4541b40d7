#pragma once
// The framework's static logging front. Every call writes the engine log at its level, then hands
// the same message to each registered appender with a LogLevel:
//   LogDebug*   -> engine information, LogLevel::Debug        (switch KX_LOG_DEBUG)
//   Log*        -> engine information, LogLevel::Infomation   (switch KX_LOG_INFO)
//   LogWarning* -> engine warning,     LogLevel::Warning      (switch KX_LOG_WARNING)
//   LogError*   -> engine error,       LogLevel::Error        (switch KX_LOG_ERROR)
//   LogException-> engine exception,   LogLevel::Exception    (switch KX_LOG_EXCEPTION)
//
// Call through the KX_LOGGER_* macros below: a level whose switch is not defined for the build
// compiles to nothing and its arguments are not evaluated (they are still type-checked). The build
// defines every switch but KX_LOG_DEBUG. The assertion forms do nothing (the engine's assertion
// switch is off).
//
// A message object is written to the engine log as its text form ("Null" for a null value). The
// exception given to LogException reaches the appenders as the message, boxed as a non-owning
// std::shared_ptr<const std::exception> lent for the call: read it with ExceptionOf(message), and
// copy what you need before the call returns.
//
// No lock is taken: appenders are added and removed only while no other thread logs.

#include <array>
#include <exception>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/AppenderAttachable.h"
#include "core/IAppender.h"
#include "core/LogLevel.h"
#include "core/StringFormat.h"
#include "core/Value.h"
#include "engine/core/Log.h"

namespace engine {
class Object;
}

namespace kx {

class Logger {
 public:
  static void LogDebug(const Value& message) { Write(LogLevel::Debug, message, nullptr, false); }
  static void LogDebug(const Value& message, const engine::Object* context) {
    Write(LogLevel::Debug, message, context, true);
  }
  template <class... Args>
  static void LogDebugFormat(std::string_view format, const Args&... args) {
    WriteArgs(LogLevel::Debug, nullptr, false, format, args...);
  }
  template <class... Args>
  static void LogDebugFormat(const engine::Object* context, std::string_view format, const Args&... args) {
    WriteArgs(LogLevel::Debug, context, true, format, args...);
  }
  static void LogDebugFormat(std::string_view format, const std::vector<Value>& args) {
    WriteFormat(LogLevel::Debug, nullptr, false, format, args);
  }
  static void LogDebugFormat(const engine::Object* context, std::string_view format, const std::vector<Value>& args) {
    WriteFormat(LogLevel::Debug, context, true, format, args);
  }

  static void Log(const Value& message) { Write(LogLevel::Infomation, message, nullptr, false); }
  static void Log(const Value& message, const engine::Object* context) {
    Write(LogLevel::Infomation, message, context, true);
  }
  template <class... Args>
  static void LogFormat(std::string_view format, const Args&... args) {
    WriteArgs(LogLevel::Infomation, nullptr, false, format, args...);
  }
  template <class... Args>
  static void LogFormat(const engine::Object* context, std::string_view format, const Args&... args) {
    WriteArgs(LogLevel::Infomation, context, true, format, args...);
  }
  static void LogFormat(std::string_view format, const std::vector<Value>& args) {
    WriteFormat(LogLevel::Infomation, nullptr, false, format, args);
  }
  static void LogFormat(const engine::Object* context, std::string_view format, const std::vector<Value>& args) {
    WriteFormat(LogLevel::Infomation, context, true, format, args);
  }

  static void LogWarning(const Value& message) { Write(LogLevel::Warning, message, nullptr, false); }
  static void LogWarning(const Value& message, const engine::Object* context) {
    Write(LogLevel::Warning, message, context, true);
  }
  template <class... Args>
  static void LogWarningFormat(std::string_view format, const Args&... args) {
    WriteArgs(LogLevel::Warning, nullptr, false, format, args...);
  }
  template <class... Args>
  static void LogWarningFormat(const engine::Object* context, std::string_view format, const Args&... args) {
    WriteArgs(LogLevel::Warning, context, true, format, args...);
  }
  static void LogWarningFormat(std::string_view format, const std::vector<Value>& args) {
    WriteFormat(LogLevel::Warning, nullptr, false, format, args);
  }
  static void LogWarningFormat(const engine::Object* context, std::string_view format, const std::vector<Value>& args) {
    WriteFormat(LogLevel::Warning, context, true, format, args);
  }

  static void LogError(const Value& message) { Write(LogLevel::Error, message, nullptr, false); }
  static void LogError(const Value& message, const engine::Object* context) {
    Write(LogLevel::Error, message, context, true);
  }
  template <class... Args>
  static void LogErrorFormat(std::string_view format, const Args&... args) {
    WriteArgs(LogLevel::Error, nullptr, false, format, args...);
  }
  template <class... Args>
  static void LogErrorFormat(const engine::Object* context, std::string_view format, const Args&... args) {
    WriteArgs(LogLevel::Error, context, true, format, args...);
  }
  static void LogErrorFormat(std::string_view format, const std::vector<Value>& args) {
    WriteFormat(LogLevel::Error, nullptr, false, format, args);
  }
  static void LogErrorFormat(const engine::Object* context, std::string_view format, const std::vector<Value>& args) {
    WriteFormat(LogLevel::Error, context, true, format, args);
  }

  static void LogException(const std::exception& exception);
  static void LogException(const std::exception& exception, const engine::Object* context);
  // The exception lent to appenders by LogException, or null for any other message.
  static const std::exception* ExceptionOf(const Value& message);

  // The assertion forms: compiled out with the engine's assertion switch, which is off. A message
  // string is given as a Value.
  static void Assert(bool) {}
  static void Assert(bool, const engine::Object*) {}
  static void Assert(bool, const Value&) {}
  static void Assert(bool, const Value&, const engine::Object*) {}
  template <class... Args>
  static void AssertFormat(bool, const engine::Object*, std::string_view, const Args&...) {}
  static void LogAssertion(const Value&) {}
  static void LogAssertion(const Value&, const engine::Object*) {}
  template <class... Args>
  static void LogAssertionFormat(std::string_view, const Args&...) {}
  template <class... Args>
  static void LogAssertionFormat(const engine::Object*, std::string_view, const Args&...) {}

  // Creates the appender list holder on first use.
  static void AddAppender(std::shared_ptr<IAppender> appender);
  // These do nothing before the first AddAppender.
  static void RemoveAppender(const std::shared_ptr<IAppender>& appender, bool close);
  static void RemoveAppender(std::string_view appenderName, bool close);
  static void RemoveAllAppenders(bool close);
  // Null until the first AddAppender.
  static AppenderAttachable* GetAppenderAttachable();

 private:
  static void Write(LogLevel level, const Value& message, const engine::Object* context, bool withContext);
  static void WriteFormat(LogLevel level, const engine::Object* context, bool withContext, std::string_view format,
                          std::span<const FormatArg> args);
  static void WriteFormat(LogLevel level, const engine::Object* context, bool withContext, std::string_view format,
                          const std::vector<Value>& args);

  template <class... Args>
  static void WriteArgs(LogLevel level, const engine::Object* context, bool withContext, std::string_view format,
                        const Args&... args) {
    const std::array<FormatArg, sizeof...(Args)> views{FormatArg(args)...};
    WriteFormat(level, context, withContext, format, std::span<const FormatArg>(views));
  }
};

}  // namespace kx

// Switched calls. An unevaluated sizeof keeps a switched-off call type-checked while neither the call
// nor its arguments run.
#define KX_LOGGER_DISCARD_(call) ((void)sizeof((call), 0))

#if defined(KX_LOG_DEBUG)
#define KX_LOGGER_DEBUG(...) ::kx::Logger::LogDebug(__VA_ARGS__)
#define KX_LOGGER_DEBUG_FORMAT(...) ::kx::Logger::LogDebugFormat(__VA_ARGS__)
#else
#define KX_LOGGER_DEBUG(...) KX_LOGGER_DISCARD_(::kx::Logger::LogDebug(__VA_ARGS__))
#define KX_LOGGER_DEBUG_FORMAT(...) KX_LOGGER_DISCARD_(::kx::Logger::LogDebugFormat(__VA_ARGS__))
#endif

#if defined(KX_LOG_INFO)
#define KX_LOGGER_LOG(...) ::kx::Logger::Log(__VA_ARGS__)
#define KX_LOGGER_LOG_FORMAT(...) ::kx::Logger::LogFormat(__VA_ARGS__)
#else
#define KX_LOGGER_LOG(...) KX_LOGGER_DISCARD_(::kx::Logger::Log(__VA_ARGS__))
#define KX_LOGGER_LOG_FORMAT(...) KX_LOGGER_DISCARD_(::kx::Logger::LogFormat(__VA_ARGS__))
#endif

#if defined(KX_LOG_WARNING)
#define KX_LOGGER_WARNING(...) ::kx::Logger::LogWarning(__VA_ARGS__)
#define KX_LOGGER_WARNING_FORMAT(...) ::kx::Logger::LogWarningFormat(__VA_ARGS__)
#else
#define KX_LOGGER_WARNING(...) KX_LOGGER_DISCARD_(::kx::Logger::LogWarning(__VA_ARGS__))
#define KX_LOGGER_WARNING_FORMAT(...) KX_LOGGER_DISCARD_(::kx::Logger::LogWarningFormat(__VA_ARGS__))
#endif

#if defined(KX_LOG_ERROR)
#define KX_LOGGER_ERROR(...) ::kx::Logger::LogError(__VA_ARGS__)
#define KX_LOGGER_ERROR_FORMAT(...) ::kx::Logger::LogErrorFormat(__VA_ARGS__)
#else
#define KX_LOGGER_ERROR(...) KX_LOGGER_DISCARD_(::kx::Logger::LogError(__VA_ARGS__))
#define KX_LOGGER_ERROR_FORMAT(...) KX_LOGGER_DISCARD_(::kx::Logger::LogErrorFormat(__VA_ARGS__))
#endif

#if defined(KX_LOG_EXCEPTION)
#define KX_LOGGER_EXCEPTION(...) ::kx::Logger::LogException(__VA_ARGS__)
#else
#define KX_LOGGER_EXCEPTION(...) KX_LOGGER_DISCARD_(::kx::Logger::LogException(__VA_ARGS__))
#endif

// The engine's assertion switch is off: assertions never run.
#define KX_LOGGER_ASSERT(...) KX_LOGGER_DISCARD_(::kx::Logger::Assert(__VA_ARGS__))
#define KX_LOGGER_ASSERT_FORMAT(...) KX_LOGGER_DISCARD_(::kx::Logger::AssertFormat(__VA_ARGS__))
#define KX_LOGGER_LOG_ASSERTION(...) KX_LOGGER_DISCARD_(::kx::Logger::LogAssertion(__VA_ARGS__))
#define KX_LOGGER_LOG_ASSERTION_FORMAT(...) KX_LOGGER_DISCARD_(::kx::Logger::LogAssertionFormat(__VA_ARGS__))
