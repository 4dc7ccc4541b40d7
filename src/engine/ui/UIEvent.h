#pragma once
// A list of callbacks run in the order they were added, with the event's arguments (none for a
// button's click, the event data for an event trigger's entries, the clicked object for an input
// module's click).

#include <cstdint>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/Log.h"

namespace engine {

template <class... Args>
class BasicUIEvent {
 public:
  using Callback = std::function<void(Args...)>;
  // The returned id removes the listener again.
  std::uint64_t AddListener(Callback callback) {
    const std::uint64_t id = m_nextId++;
    if (callback) m_listeners.emplace_back(id, std::move(callback));
    return id;
  }
  void RemoveListener(std::uint64_t id) {
    std::erase_if(m_listeners, [id](const auto& entry) { return entry.first == id; });
  }
  void RemoveAllListeners() { m_listeners.clear(); }
  int GetListenerCount() const { return static_cast<int>(m_listeners.size()); }
  // Every listener present when the call starts, in order; one that throws is logged and the
  // others still run.
  void Invoke(Args... args) const {
    const auto listeners = m_listeners;  // a listener may add or remove listeners
    for (const auto& entry : listeners) {
      try {
        entry.second(args...);
      } catch (const std::exception& e) {
        Log::Exception(e);
      }
    }
  }

 private:
  std::vector<std::pair<std::uint64_t, Callback>> m_listeners;
  std::uint64_t m_nextId = 1;
};

using UIEvent = BasicUIEvent<>;

}  // namespace engine
