#pragma once
// Attribute values and record cells of replicated objects are shared, immutable boxes.
//
// Identity matters here, and kx::Value alone (a value type) cannot carry it: storing the box that is
// already stored is no change and calls no listener, while a value the server sends again arrives
// as a new box and is a change even when it equals the old one. Listeners receive the very boxes
// that are stored or were removed, and copies of objects and records share them. So every
// conversion from a message makes a new box, and the replica never copies a box's value.
// A null BoxedValue is the absent value (an empty cell, no old value).

#include <memory>
#include <utility>

#include "core/Value.h"

namespace kx {

using BoxedValue = std::shared_ptr<const Value>;

// A new box; a null value gives the absent value rather than a box holding null.
inline BoxedValue Box(Value value) {
  if (value.IsNull()) return nullptr;
  return std::make_shared<const Value>(std::move(value));
}

}  // namespace kx
