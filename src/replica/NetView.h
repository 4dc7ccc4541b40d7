#pragma once
// A container view: a server object with numbered slots (1 to its capacity) holding other
// objects (bags, equipment ...). It keeps the slots, the slot of each object added, the summed
// "Amount" per configuration id, and tells its one listener about every add, removal and move.
// The view's own attributes are its inherited ones; its object id is the view id.

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "replica/NetObject.h"

namespace kx {

class NetView;

// The view ids the client knows.
enum class E_VIEW_ID_DEF : std::int32_t {
  VIEW_ID_EQUIP = 1,
  VIEW_ID_TOOL = 2,
  VIEW_ID_RULE_CONTAINER = 3,
  VIEW_ID_SKILL_CONTAINER = 4,
  VIEW_ID_ATTACK_CONTAINER = 5,
  VIEW_ID_EQUIP_BAG = 6,
  VIEW_ID_JEWEL_BAG = 7,
  VIEW_ID_RUNE_BAG = 8,
  VIEW_ID_PASSIVE_CONTAINER = 9,
  VIEW_ID_SOUL_BOX = 10,
  VIEW_ID_SOUL_BAG = 11,
  VIEW_ID_SURPLUS_BAG = 12,
  VIEW_ID_STAMP_BOX = 13,
  VIEW_ID_STAMP_BAG = 14,
  VIEW_ID_MOUNT_BOX = 15,
  VIEW_ID_PET_BOX = 16,
  VIEW_ID_PET_BAG = 17,
  VIEW_ID_GROWTH_BOX = 18,
  VIEW_ID_MAX = 19,
};

enum class NetViewChangeTypes : std::int32_t {
  Add = 0,     // index0: the slot; index1 -1; value: the object added
  Remove = 1,  // index0: the slot; index1 -1; value: the object removed
  Move = 2,    // index0: from; index1: to; value null
};

using NetViewChangeCallback = NetCallback<void(NetView& view, NetViewChangeTypes changeType, std::int32_t index0,
                                               std::int32_t index1, const std::shared_ptr<NetObject>& value)>;
// False stops the enumeration.
using NetViewEnumCallback = std::function<bool(std::int32_t index, const std::shared_ptr<NetObject>& viewObj)>;

class NetView : public NetObject {
 public:
  // Capacities come from the server: one beyond this (or negative), or one that would take the
  // capacities of all live views beyond MAX_TOTAL_VIEW_SLOTS, is refused with
  // ArgumentOutOfRangeException. A view holds room for the slots that were filled, not for its
  // whole capacity.
  static constexpr std::int32_t MAX_VIEW_SLOTS = 4096;
  static constexpr std::int64_t MAX_TOTAL_VIEW_SLOTS = std::int64_t{1} << 16;
  // The capacities of all live views now, for diagnostics and tests.
  static std::int64_t TotalViewSlots() { return s_totalSlots; }

  NetView(std::int64_t viewID, std::int32_t capacity);
  ~NetView() override;

  std::int32_t Capacity() const { return m_capacity; }
  // Null for an empty slot or an index outside 1 to the capacity.
  std::shared_ptr<NetObject> GetViewObject(std::int32_t index) const;

  // An index outside 1 to the capacity does nothing. An object already in the slot is not removed
  // first: it keeps its place in the slot map, the counts and the view's attribute listener.
  void AddViewObject(std::int32_t index, std::shared_ptr<NetObject> viewObj);
  // An empty slot does nothing; IndexOutOfRangeException outside 0 to the capacity.
  void RemoveViewObject(std::int32_t index);
  // Swaps two slots (either may be empty); nothing for equal or out-of-range slots.
  void MoveViewObject(std::int32_t from, std::int32_t to);

  // The object's slot; -1 when it was not added.
  std::int32_t IndexOf(const NetObject* viewObj) const;
  std::int32_t CountViewObject() const { return static_cast<std::int32_t>(m_positionMap.size()); }
  // The summed amounts of a configuration id; 0 when there is none.
  std::int32_t CountViewObjectConfigID(std::int32_t configId) const;

  // One listener: a registration replaces the earlier one; Unregister removes it whatever is given.
  void RegisterViewChange(NetViewChangeCallback callback) { m_viewChangeCallback = std::move(callback); }
  void UnregisterViewChange(const NetViewChangeCallback&) { m_viewChangeCallback = nullptr; }

  // Every slot from 1 to the capacity, with its object or null.
  void EnumerateAll(const NetViewEnumCallback& enumCallback) const;
  // The objects added, in the order they were first added; one call with (0, null) when there are none.
  void EnumerateOcuppied(const NetViewEnumCallback& enumCallback) const;

  // The attribute listener the view puts on each object it holds: follows "Amount".
  void OnNetObjectPropChangeCallback(NetObject& netObj, const std::string& propName, const BoxedValue& oldVal,
                                     const BoxedValue& newVal);
  // That listener as registered on the objects (equal for the same view).
  NetObjectPropChangeCallback PropListener() const;

  const std::unordered_map<std::int32_t, std::int32_t>& ConfigCounting() const { return m_configCounting; }

 private:
  static std::int32_t AmountOf(NetObject& obj);
  void SetPosition(const std::shared_ptr<NetObject>& obj, std::int32_t index);
  void ErasePosition(const NetObject* obj);
  void Notify(NetViewChangeTypes type, std::int32_t index0, std::int32_t index1, const std::shared_ptr<NetObject>& value);

  // Room for slot index (the container grows to the highest slot filled).
  std::shared_ptr<NetObject>& SlotRef(std::int32_t index);

  std::int32_t m_capacity;
  // Slots 0 up to the highest one filled so far (0 is never used); the rest of the capacity is
  // empty without taking room.
  std::vector<std::shared_ptr<NetObject>> m_container;
  // The slot of each object added, by identity, in the order of first addition. The objects are held
  // so an object pushed out of its slot by another stays a valid key.
  std::vector<std::pair<std::shared_ptr<NetObject>, std::int32_t>> m_positionMap;
  std::unordered_map<const NetObject*, std::size_t> m_positionIndex;  // into m_positionMap
  std::unordered_map<std::int32_t, std::int32_t> m_configCounting;
  NetViewChangeCallback m_viewChangeCallback;
  // The objects may outlive the view (a script holds them): the listener left on them checks this
  // token and does nothing once the view is gone.
  std::shared_ptr<NetView*> m_alive;

  static inline std::int64_t s_totalSlots = 0;
};

}  // namespace kx
