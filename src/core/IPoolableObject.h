#pragma once
// A record that a pool can hand out again: Reset returns it to its empty state.

namespace kx {

class IPoolableObject {
 public:
  virtual ~IPoolableObject() = default;
  virtual void Reset() = 0;
};

}  // namespace kx
