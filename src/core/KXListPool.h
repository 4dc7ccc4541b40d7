#pragma once
// KX.ListPool<T>: borrow a scratch list and give it back emptied. Main thread only.

#include <memory>
#include <vector>

#include "core/KXObjectPool.h"

namespace kx::KX {

template <class T>
class ListPool {
 public:
  using List = std::vector<T>;

  static std::shared_ptr<List> Get() { return s_ListPool.Get(); }
  static void Release(std::shared_ptr<List> list) { s_ListPool.Release(std::move(list)); }

  // For tests: the pool behind the lists.
  static const ObjectPool<List>& Pool() { return s_ListPool; }

 private:
  static inline ObjectPool<List> s_ListPool{nullptr, [](List& list) { list.clear(); }};
};

}  // namespace kx::KX
