#pragma once
// A bounded pool of resettable records (event records, send buffers). Items are reused last in,
// first out; a returned item is reset at once and kept only while the pool is below its size.
// Not thread-safe: a pool shared between threads is used under its owner's lock.

#include <concepts>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/Exceptions.h"
#include "core/IPoolableObject.h"
#include "core/QuickList.h"
#include "engine/core/Log.h"

namespace kx {

template <class T>
  requires std::derived_from<T, IPoolableObject> && std::default_initializable<T>
class ObjectPool {
 public:
  using Item = std::shared_ptr<T>;

  ObjectPool() = default;
  explicit ObjectPool(int size) { SetPoolSize(size); }

  int PoolSize() const { return poolSize; }
  void SetPoolSize(int size) {
    size = size < 1 ? 1 : size;
    while (pool.Count() > size) pool.RemoveAt(pool.Count() - 1);
    poolSize = size;
  }

  // Number of idle items.
  int Count() const { return pool.Count(); }

  // The most recently returned item, or a new one; fetched items are not reset.
  Item Fetch() {
    if (pool.Count() == 0) return std::make_shared<T>();
    Item item = std::move(pool.m_buffer[pool.Count() - 1]);
    pool.RemoveAt(pool.Count() - 1);
    return item;
  }

  void Put(Item item) {
    if (!item) throw ArgumentNullException("Value cannot be null.", "item");
    // An item that is already idle must never be handed out twice.
    for (const Item& idle : pool) {
      if (idle == item) {
        engine::Log::Error("Internal error. Trying to destroy object that is already released to pool.");
        return;
      }
    }
    item->Reset();
    if (pool.Count() < poolSize) pool.Add(std::move(item));
  }

  void Clear() { pool.Clear(); }

 private:
  std::int32_t poolSize = 10;
  QuickList<Item> pool;
};

}  // namespace kx
