/*
 * Sends each log line to stderr and to the registered sinks, through one shared state. The level
 * functions all funnel into Log::Write, which holds the state's mutex while it delivers, so lines
 * from different threads do not interleave. LogCapture is a sink that registers itself for its
 * lifetime and keeps copies of the entries under its own mutex.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace engine {
namespace {

// The mutex guards the sink list and also serialises delivery. The two switches are atomic, so
// they can be read and set without it.
struct LogState {
  std::mutex mutex;
  std::vector<ILogSink*> sinks;
  std::atomic<bool> enabled{true};
  std::atomic<bool> console{true};
};

// Built on first use, so logging works even from the initialisers of other static objects.
LogState& State() {
  static LogState state;
  return state;
}

const char* Prefix(LogType type) {
  switch (type) {
    case LogType::Info: return "I";
    case LogType::Warning: return "W";
    case LogType::Error: return "E";
    case LogType::Exception: return "X";
  }
  return "?";
}

}  // namespace

void Log::Write(LogType type, std::string_view message, const Object* context) {
  LogState& s = State();
  if (!s.enabled.load(std::memory_order_relaxed)) return;
  LogEntry entry{type, std::string(message), context};
  std::lock_guard lock(s.mutex);
  if (s.console.load(std::memory_order_relaxed)) {
    std::fprintf(stderr, "[%s] %s\n", Prefix(type), entry.message.c_str());
  }
  // Sinks run with the mutex held. A sink must therefore not log, add or remove sinks from its
  // Write, as the mutex is not recursive.
  for (ILogSink* sink : s.sinks) sink->Write(entry);
}

void Log::Info(std::string_view message, const Object* context) { Write(LogType::Info, message, context); }
void Log::Warning(std::string_view message, const Object* context) { Write(LogType::Warning, message, context); }
void Log::Error(std::string_view message, const Object* context) { Write(LogType::Error, message, context); }
void Log::Exception(const std::exception& e, const Object* context) { Write(LogType::Exception, e.what(), context); }

void Log::SetEnabled(bool enabled) { State().enabled = enabled; }
bool Log::IsEnabled() { return State().enabled; }
void Log::SetConsoleEnabled(bool enabled) { State().console = enabled; }

// The pointer is not owned and duplicates are not filtered: a sink added twice gets each line
// twice, and one RemoveSink drops both entries.
void Log::AddSink(ILogSink* sink) {
  std::lock_guard lock(State().mutex);
  State().sinks.push_back(sink);
}

void Log::RemoveSink(ILogSink* sink) {
  std::lock_guard lock(State().mutex);
  auto& sinks = State().sinks;
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

LogCapture::LogCapture() { Log::AddSink(this); }
// Removal waits for the log's mutex, so no delivery is still using the members when they are
// destroyed.
LogCapture::~LogCapture() { Log::RemoveSink(this); }

void LogCapture::Write(const LogEntry& entry) {
  std::lock_guard lock(m_mutex);
  m_entries.push_back(entry);
}

std::vector<LogEntry> LogCapture::Entries() const {
  std::lock_guard lock(m_mutex);
  return m_entries;
}

int LogCapture::Count(LogType type, std::string_view contains) const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(), [&](const LogEntry& e) {
    // An empty search text is found in every message, so the default argument counts all lines of
    // the type.
    return e.type == type && e.message.find(contains) != std::string::npos;
  }));
}

bool LogCapture::Contains(std::string_view text) const {
  std::lock_guard lock(m_mutex);
  return std::any_of(m_entries.begin(), m_entries.end(),
                     [&](const LogEntry& e) { return e.message.find(text) != std::string::npos; });
}

void LogCapture::Clear() {
  std::lock_guard lock(m_mutex);
  m_entries.clear();
}

}  // namespace engine
