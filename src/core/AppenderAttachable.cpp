/*
 * Keeps appenders in the order they were added and passes each log call on to them. The four
 * append loops differ only in the DoAppend overload they call and share ForEach. Appenders may
 * call back into this object while they run or close, so the code takes its own references and
 * looks at the list again after such calls.
 */
#include "core/AppenderAttachable.h"

#include <algorithm>

namespace kx {

// The null test comes before the list is created, so a null appender cannot leave an empty list
// behind. Duplicates are found by pointer, so two appenders with the same name can both be held.
void AppenderAttachable::AddAppender(std::shared_ptr<IAppender> appender) {
  if (!appender) return;
  if (!m_AppenderList) m_AppenderList = std::make_unique<std::vector<std::shared_ptr<IAppender>>>();
  if (std::find(m_AppenderList->begin(), m_AppenderList->end(), appender) == m_AppenderList->end()) {
    m_AppenderList->push_back(std::move(appender));
  }
}

std::shared_ptr<IAppender> AppenderAttachable::GetAppender(std::string_view appenderName) const {
  if (!m_AppenderList) return nullptr;
  for (const auto& appender : *m_AppenderList) {
    if (appender->GetName() == appenderName) return appender;
  }
  return nullptr;
}

void AppenderAttachable::RemoveAppender(const std::shared_ptr<IAppender>& appender, bool close) {
  if (!appender || !m_AppenderList) return;
  // Keep the appender alive through Close even if the list held the last reference.
  const std::shared_ptr<IAppender> keep = appender;
  // Close runs while the appender is still listed; the search for its position comes afterwards,
  // as Close may have changed the list and made an earlier iterator invalid.
  if (close) keep->Close();
  if (!m_AppenderList) return;  // Close may have removed every appender
  auto& list = *m_AppenderList;
  if (auto it = std::find(list.begin(), list.end(), keep); it != list.end()) list.erase(it);
  if (list.empty()) m_AppenderList.reset();
}

// An unknown name gives null, which the other overload ignores.
void AppenderAttachable::RemoveAppender(std::string_view appenderName, bool close) {
  RemoveAppender(GetAppender(appenderName), close);
}

void AppenderAttachable::RemoveAllAppenders(bool close) {
  if (!m_AppenderList) return;
  if (close) {
    // The copy also holds references, so each appender outlives its own Close.
    const auto snapshot = *m_AppenderList;  // Close may remove appenders
    for (const auto& appender : snapshot) appender->Close();
  }
  m_AppenderList.reset();
}

// The list and its size are tested again before each call, so an appender added during the loop is
// reached in the same pass.
template <class F>
void AppenderAttachable::ForEach(F&& call) {
  // By index with a held reference: an appender may remove itself (or drop the list) while it runs.
  for (std::size_t i = 0; m_AppenderList && i < m_AppenderList->size(); ++i) {
    const std::shared_ptr<IAppender> appender = (*m_AppenderList)[i];
    call(*appender);
  }
}

void AppenderAttachable::AppendLoopOnAppenders(LogLevel level, const Value& message) {
  ForEach([&](IAppender& a) { a.DoAppend(level, message); });
}

void AppenderAttachable::AppendLoopOnAppenders(LogLevel level, const Value& message, const engine::Object* context) {
  ForEach([&](IAppender& a) { a.DoAppend(level, message, context); });
}

void AppenderAttachable::AppendLoopOnAppenders(LogLevel level, std::string_view format,
                                               const std::vector<Value>& args) {
  ForEach([&](IAppender& a) { a.DoAppend(level, format, args); });
}

void AppenderAttachable::AppendLoopOnAppenders(LogLevel level, const engine::Object* context, std::string_view format,
                                               const std::vector<Value>& args) {
  ForEach([&](IAppender& a) { a.DoAppend(level, context, format, args); });
}

}  // namespace kx
