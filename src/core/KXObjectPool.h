#pragma once
// KX.ObjectPool<T>: an unbounded stack pool with optional hooks run on every Get and Release.
// Not thread-safe.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/Exceptions.h"
#include "engine/core/Log.h"

namespace kx::KX {

template <class T>
  requires std::default_initializable<T>
class ObjectPool {
 public:
  using Item = std::shared_ptr<T>;
  using Action = std::function<void(T&)>;

  ObjectPool(Action actionOnGet, Action actionOnRelease)
      : m_ActionOnGet(std::move(actionOnGet)), m_ActionOnRelease(std::move(actionOnRelease)) {}

  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;

  // Items ever created by this pool.
  int countAll() const { return m_countAll; }
  int countInactive() const { return static_cast<int>(m_Stack.size()); }
  int countActive() const { return countAll() - countInactive(); }

  Item Get() {
    Item element;
    if (m_Stack.empty()) {
      element = std::make_shared<T>();
      ++m_countAll;
    } else {
      element = std::move(m_Stack.back());
      m_Stack.pop_back();
      m_idle.erase(element.get());
    }
    if (m_ActionOnGet) m_ActionOnGet(*element);
    return element;
  }

  // A second release of an idle item is refused wherever it sits in the stack: pushing it twice
  // would hand the same item to two borrowers.
  void Release(Item element) {
    if (!element) throw ArgumentNullException("Value cannot be null.", "element");
    if (m_idle.contains(element.get())) {
      engine::Log::Error("Internal error. Trying to destroy object that is already released to pool.");
      return;
    }
    if (m_ActionOnRelease) m_ActionOnRelease(*element);
    m_idle.insert(element.get());
    m_Stack.push_back(std::move(element));
  }

 private:
  std::vector<Item> m_Stack;
  std::unordered_set<const T*> m_idle;  // the items in m_Stack
  Action m_ActionOnGet;
  Action m_ActionOnRelease;
  std::int32_t m_countAll = 0;
};

}  // namespace kx::KX
