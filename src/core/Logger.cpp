/*
 * Sends each message to the engine log first and then, if a holder exists, to the appenders. The
 * holder is one process-wide AppenderAttachable, which the first AddAppender creates and the other
 * methods reach through Attachable(). Plain messages go through Write, formatted ones through the
 * two WriteFormat overloads, and exceptions take their own path because they are lent rather than
 * copied.
 */
#include "core/Logger.h"

namespace kx {

namespace {

// The function-local static is built on first call, so logging from another file's static
// initializer still finds a valid, empty pointer.
std::unique_ptr<AppenderAttachable>& Attachable() {
  static std::unique_ptr<AppenderAttachable> m_AppenderAttachable;
  return m_AppenderAttachable;
}

engine::LogType EngineTypeOf(LogLevel level) {
  switch (level) {
    case LogLevel::Warning: return engine::LogType::Warning;
    case LogLevel::Error: return engine::LogType::Error;
    case LogLevel::Exception: return engine::LogType::Exception;
    default: return engine::LogType::Info;
  }
}

// The exception lent to the appenders: a shared_ptr that owns nothing, so boxing costs no copy.
Value LendException(const std::exception& exception) {
  // The aliasing constructor pairs an empty owner with the address: get() is non-null, yet nothing
  // is deleted when the last copy goes. An appender that keeps the Value is left with a dangling
  // pointer once the exception dies.
  return Value::FromObject(std::shared_ptr<const std::exception>(std::shared_ptr<void>(), &exception));
}

}  // namespace

void Logger::Write(LogLevel level, const Value& message, const engine::Object* context, bool withContext) {
  engine::Log::Write(EngineTypeOf(level), message.IsNull() ? std::string("Null") : message.ToString(), context);
  if (AppenderAttachable* appenders = Attachable().get()) {
    // The flag, not a null test on context, picks the overload, so a caller who passes a null
    // context still reaches the appenders' context form.
    if (withContext) {
      appenders->AppendLoopOnAppenders(level, message, context);
    } else {
      appenders->AppendLoopOnAppenders(level, message);
    }
  }
}

void Logger::WriteFormat(LogLevel level, const engine::Object* context, bool withContext, std::string_view format,
                         std::span<const FormatArg> args) {
  engine::Log::Write(EngineTypeOf(level), StringFormat(format, args), context);
  if (AppenderAttachable* appenders = Attachable().get()) {
    // Boxing is only paid for when someone listens.
    std::vector<Value> boxed;
    // Boxed once, outside the appender call, while the engine log above formats straight from the
    // unboxed views.
    boxed.reserve(args.size());
    for (const FormatArg& arg : args) boxed.push_back(arg.ToValue());
    if (withContext) {
      appenders->AppendLoopOnAppenders(level, context, format, boxed);
    } else {
      appenders->AppendLoopOnAppenders(level, format, boxed);
    }
  }
}

void Logger::WriteFormat(LogLevel level, const engine::Object* context, bool withContext, std::string_view format,
                         const std::vector<Value>& args) {
  engine::Log::Write(EngineTypeOf(level), StringFormat(format, args), context);
  if (AppenderAttachable* appenders = Attachable().get()) {
    if (withContext) {
      appenders->AppendLoopOnAppenders(level, context, format, args);
    } else {
      appenders->AppendLoopOnAppenders(level, format, args);
    }
  }
}

void Logger::LogException(const std::exception& exception) {
  engine::Log::Exception(exception);
  if (AppenderAttachable* appenders = Attachable().get()) {
    appenders->AppendLoopOnAppenders(LogLevel::Exception, LendException(exception));
  }
}

void Logger::LogException(const std::exception& exception, const engine::Object* context) {
  engine::Log::Exception(exception, context);
  if (AppenderAttachable* appenders = Attachable().get()) {
    appenders->AppendLoopOnAppenders(LogLevel::Exception, LendException(exception), context);
  }
}

const std::exception* Logger::ExceptionOf(const Value& message) {
  // The type asked for must match the one LendException boxes, const included. The temporary
  // shared_ptr ends here, but the raw pointer to a lent exception stays good as long as that
  // exception lives.
  return message.AsObject<const std::exception>().get();
}

void Logger::AddAppender(std::shared_ptr<IAppender> appender) {
  auto& attachable = Attachable();
  // Created once and never reset in this class, so a pointer from GetAppenderAttachable stays
  // valid after appenders are removed.
  if (!attachable) attachable = std::make_unique<AppenderAttachable>();
  attachable->AddAppender(std::move(appender));
}

void Logger::RemoveAppender(const std::shared_ptr<IAppender>& appender, bool close) {
  if (auto& attachable = Attachable()) attachable->RemoveAppender(appender, close);
}

void Logger::RemoveAppender(std::string_view appenderName, bool close) {
  if (auto& attachable = Attachable()) attachable->RemoveAppender(appenderName, close);
}

void Logger::RemoveAllAppenders(bool close) {
  if (auto& attachable = Attachable()) attachable->RemoveAllAppenders(close);
}

AppenderAttachable* Logger::GetAppenderAttachable() { return Attachable().get(); }

}  // namespace kx
