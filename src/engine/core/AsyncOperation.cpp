/*
 * Tracks an operation from start to completion and tells its listeners once. Progress and the done
 * flag live in a shared state that can outlive the operation, while callbacks and priority belong
 * to the operation itself. Completion is final: afterwards progress is frozen and new callbacks
 * run immediately.
 */
#include "engine/core/AsyncOperation.h"

#include <algorithm>
#include <exception>

#include "engine/core/Log.h"

namespace engine {
namespace {

void Call(const AsyncOperation::CompletedCallback& callback, AsyncOperation& operation) {
  if (!callback) return;
  try {
    callback(operation);
  } catch (const std::exception& e) {
    Log::Exception(e);
  }
}

}  // namespace

AsyncOperation::AsyncOperation() : m_state(std::make_shared<detail::AsyncState>()) {}

AsyncOperation::~AsyncOperation() {
  // Marks the shared state so that its remaining holders can tell the operation ended without
  // completing.
  if (!m_state->done) m_state->abandoned = true;
}

bool AsyncOperation::IsDone() const { return m_state->done; }
float AsyncOperation::Progress() const { return m_state->progress; }
int AsyncOperation::Priority() const { return m_priority; }
void AsyncOperation::SetPriority(int priority) { m_priority = priority; }

void AsyncOperation::AddCompletedCallback(CompletedCallback callback) {
  if (m_state->done) {
    Call(callback, *this);
    return;
  }
  m_callbacks.push_back(std::move(callback));
}

void AsyncOperation::SetProgress(float progress) {
  if (m_state->done) return;
  // Written as a negated comparison because NaN fails every ordering test; -0.5 and NaN both
  // become 0, and 1.7 is cut to 1 below.
  if (!(progress >= 0.0f)) progress = 0.0f;  // NaN as well
  m_state->progress = std::min(progress, 1.0f);
}

void AsyncOperation::Complete() {
  if (m_state->done) return;
  m_state->progress = 1.0f;
  // Set before the callbacks run, so they see a finished operation and a nested Complete() returns
  // at once.
  m_state->done = true;
  // Taken out first: a callback may add another, which then runs at once.
  std::vector<CompletedCallback> callbacks;
  callbacks.swap(m_callbacks);
  for (const auto& callback : callbacks) Call(callback, *this);
}

std::shared_ptr<const detail::AsyncState> AsyncOperation::SharedState() const { return m_state; }

}  // namespace engine
