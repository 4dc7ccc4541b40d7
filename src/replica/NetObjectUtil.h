#pragma once
// Small class-level helpers over replicated objects, and the id rules of the objects in view slots.
//
// A view-object id carries the view id in its low 32 bits (read as a signed 32-bit number and
// widened) and the slot in its high 32 bits (a logical shift right by 32): the id with 3 in its high
// half and 6 in its low half is slot 3 of view 6.

#include <cstdint>

#include "replica/NetObject.h"

namespace kx {

class NetObjectUtil {
 public:
  // As NetObjectManager::IsMainPlayer.
  static bool IsMainPlayer(const NetObject* netObj);
  // The slot of an object held by a view: the view named by the object's id (its low 32 bits),
  // then that view's IndexOf; -1 when there is no such view. NullReferenceException for null.
  static std::int32_t GetViewObjectIndex(const NetObject* netObj);

  static std::int64_t ViewIdOfViewObjectId(std::int64_t viewObjectId) {
    return static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(viewObjectId)));
  }
  static std::uint32_t SlotOfViewObjectId(std::int64_t viewObjectId) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(viewObjectId) >> 32);
  }
  static std::int64_t MakeViewObjectId(std::int64_t viewID, std::uint32_t slot) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(slot) << 32) |
                                     static_cast<std::uint32_t>(viewID));
  }
};

}  // namespace kx
