#pragma once
// The Logger's ordered list of appenders. The list itself exists only while it holds an appender.
// No lock: appenders are added and removed only while no other thread logs.

#include <memory>
#include <string_view>
#include <vector>

#include "core/IAppender.h"

namespace kx {

class AppenderAttachable {
 public:
  // A null appender, or one the list already holds, changes nothing.
  void AddAppender(std::shared_ptr<IAppender> appender);
  // The first appender with this name; null when there is none or no list.
  std::shared_ptr<IAppender> GetAppender(std::string_view appenderName) const;
  // Ignores null and a missing list. With close, the appender is closed even when the list does not
  // hold it. The list is dropped when it becomes empty.
  void RemoveAppender(const std::shared_ptr<IAppender>& appender, bool close);
  void RemoveAppender(std::string_view appenderName, bool close);
  // With close, closes every appender in list order; then drops the list.
  void RemoveAllAppenders(bool close);

  // Each calls the same DoAppend on every appender in list order; nothing without a list. An error
  // raised by an appender ends the loop and reaches the caller.
  void AppendLoopOnAppenders(LogLevel level, const Value& message);
  void AppendLoopOnAppenders(LogLevel level, const Value& message, const engine::Object* context);
  void AppendLoopOnAppenders(LogLevel level, std::string_view format, const std::vector<Value>& args);
  void AppendLoopOnAppenders(LogLevel level, const engine::Object* context, std::string_view format,
                             const std::vector<Value>& args);

  bool HasList() const { return m_AppenderList != nullptr; }
  std::size_t Count() const { return m_AppenderList ? m_AppenderList->size() : 0; }

 private:
  template <class F>
  void ForEach(F&& call);

  std::unique_ptr<std::vector<std::shared_ptr<IAppender>>> m_AppenderList;
};

}  // namespace kx
