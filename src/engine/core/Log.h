#pragma once
// The engine log: information, warning, error and exception lines with an optional context object.
// Thread-safe. Lines go to every registered sink (stderr by default); tests capture them with
// LogCapture. The system's Logger writes here and to its own appenders.

#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Object;

enum class LogType { Info, Warning, Error, Exception };

struct LogEntry {
  LogType type;
  std::string message;
  const Object* context;  // may be null; only for identity, never dereferenced by the log
};

class ILogSink {
 public:
  virtual ~ILogSink() = default;
  virtual void Write(const LogEntry& entry) = 0;
};

class Log {
 public:
  static void Info(std::string_view message, const Object* context = nullptr);
  static void Warning(std::string_view message, const Object* context = nullptr);
  static void Error(std::string_view message, const Object* context = nullptr);
  // An exception is logged by its description (what()).
  static void Exception(const std::exception& e, const Object* context = nullptr);
  static void Write(LogType type, std::string_view message, const Object* context = nullptr);

  // Off: nothing is written anywhere (the application's "use log" switch). On by default.
  static void SetEnabled(bool enabled);
  static bool IsEnabled();

  // The console sink writes to stderr; switched off by tests that only capture.
  static void SetConsoleEnabled(bool enabled);

  static void AddSink(ILogSink* sink);
  static void RemoveSink(ILogSink* sink);
};

// Collects every line written while it lives; for tests.
class LogCapture : public ILogSink {
 public:
  LogCapture();
  ~LogCapture() override;
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void Write(const LogEntry& entry) override;
  std::vector<LogEntry> Entries() const;
  // Number of lines of a type whose message contains the text.
  int Count(LogType type, std::string_view contains = {}) const;
  bool Contains(std::string_view text) const;
  void Clear();

 private:
  mutable std::mutex m_mutex;
  std::vector<LogEntry> m_entries;
};

}  // namespace engine
