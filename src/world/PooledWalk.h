#pragma once
// The frame walk the world's pooled-object managers share (entities, effects, warning markers,
// trajectories): objects taken last in, first out from a free list, and one walk a frame over the
// live list that a callback may change under it.
//
// The walk visits as many nodes as the list held when it began, taking each successor before the
// node is handled, so the handler may erase the node it is given and objects added meanwhile wait
// for the next frame. A walk asked for while one runs (a script callback stepping the manager) is
// refused, since the outer walk holds iterators into the list; the flag is cleared however the
// walk ends.

#include <cstddef>
#include <exception>
#include <iterator>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Log.h"

namespace kx::pooled {

// Sets a flag for the length of a scope.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
  ~FlagScope() { m_flag = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& m_flag;
};

// Runs a step of one object; a failure is logged and the caller's walk goes on.
template <class Fn>
void Guarded(Fn&& fn) {
  try {
    std::forward<Fn>(fn)();
  } catch (const std::exception& e) {
    engine::Log::Exception(e);
  }
}

// The last free object, else a new one from `make`.
template <class T, class Make>
std::shared_ptr<T> TakeLastOr(std::vector<std::shared_ptr<T>>& pool, Make&& make) {
  if (pool.empty()) return std::forward<Make>(make)();
  std::shared_ptr<T> item = std::move(pool.back());
  pool.pop_back();
  return item;
}

// One walk over `live` with `step(node, item)`; `item` is the walk's own reference, so the
// object stays valid when the step erases `node`. False when refused (nested) or the list is
// empty: nothing was visited.
template <class T, class Step>
bool Walk(std::list<std::shared_ptr<T>>& live, bool& walking, Step&& step) {
  if (walking || live.empty()) return false;
  FlagScope scope(walking);
  std::size_t remaining = live.size();
  auto node = live.begin();
  while (remaining-- > 0 && node != live.end()) {
    auto next = std::next(node);
    const std::shared_ptr<T> item = *node;
    step(node, item);
    node = next;
  }
  return true;
}

// Objects handed out during a walk join the live list after it, the last handed out first.
template <class T>
void JoinPendingReversed(std::list<std::shared_ptr<T>>& live, std::vector<std::shared_ptr<T>>& pending) {
  for (std::size_t count = pending.size(); count > 0 && !pending.empty(); --count) {
    live.push_back(std::move(pending.back()));
    pending.pop_back();
  }
}

}  // namespace kx::pooled
