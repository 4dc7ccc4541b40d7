/*
 * Keeps a container's objects in a vector indexed by slot, beside a list of object and slot pairs
 * with an index into it by object pointer, and a sum of amounts per configuration id. Adding,
 * removing and moving update these first and call the view's change callback last, so the callback
 * sees the finished state. A listener on each added object adjusts the sums when its Amount
 * changes.
 */
#include "replica/NetView.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

namespace kx {

namespace {

// The key that makes every view's attribute listener equal to itself and to no other listener.
constexpr std::uint64_t kAmountListenerKey = 0x4E6574566965772Aull;

// Counts wrap like the server's 32-bit integers instead of overflowing.
std::int32_t WrapAdd(std::int32_t a, std::int64_t b) {
  // Unsigned addition wraps where signed overflow would be undefined: 2147483647 plus 1 gives
  // -2147483648. Only the low 32 bits of b count.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t Int32Of(const BoxedValue& value) {
  if (!value) throw NullReferenceException();
  return value->Get<std::int32_t>();
}

}  // namespace

NetView::NetView(std::int64_t viewID, std::int32_t capacity) : NetObject(viewID), m_capacity(capacity) {
  if (capacity < 0 || capacity > MAX_VIEW_SLOTS) {
    throw ArgumentOutOfRangeException(
        fmt::format("A view capacity of {0} is outside the bound of 0 to {1} slots", capacity, MAX_VIEW_SLOTS),
        "capacity");
  }
  if (s_totalSlots + capacity > MAX_TOTAL_VIEW_SLOTS) {
    throw ArgumentOutOfRangeException(
        fmt::format("A view of {0} slots would pass the replica's total of {1} view slots ({2} in use)", capacity,
                    MAX_TOTAL_VIEW_SLOTS, s_totalSlots),
        "capacity");
  }
  // Raised after both checks because a constructor that throws runs no destructor, so slots
  // counted earlier would stay counted.
  s_totalSlots += capacity;
  // Listeners hold this weakly; it expires with the view and so tells them that the address inside
  // is gone.
  m_alive = std::make_shared<NetView*>(this);
}

// Listeners stay registered on objects that outlive the view and do nothing from then on, since
// m_alive has expired.
NetView::~NetView() { s_totalSlots -= m_capacity; }

std::shared_ptr<NetObject>& NetView::SlotRef(std::int32_t index) {
  // Grows on demand to the highest slot used: slot 5 makes a size of 6, with index 0 unused.
  // Growing invalidates references taken earlier.
  if (m_container.size() <= static_cast<std::size_t>(index)) m_container.resize(static_cast<std::size_t>(index) + 1);
  return m_container[static_cast<std::size_t>(index)];
}

std::shared_ptr<NetObject> NetView::GetViewObject(std::int32_t index) const {
  // A slot within the capacity but past the grown part counts as empty.
  if (index < 1 || index > m_capacity || static_cast<std::size_t>(index) >= m_container.size()) return nullptr;
  return m_container[static_cast<std::size_t>(index)];
}

NetObjectPropChangeCallback NetView::PropListener() const {
  // Captures the weak pointer and not the view, because the object may outlive it. A listener
  // built later by the same view compares equal, which is how RemoveViewObject can unregister with
  // a fresh one.
  std::weak_ptr<NetView*> alive = m_alive;
  return NetObjectPropChangeCallback(
      this, kAmountListenerKey,
      [alive](NetObject& netObj, const std::string& propName, const BoxedValue& oldVal, const BoxedValue& newVal) {
        if (auto view = alive.lock()) (*view)->OnNetObjectPropChangeCallback(netObj, propName, oldVal, newVal);
      });
}

// An object without the attribute counts as one.
std::int32_t NetView::AmountOf(NetObject& obj) { return obj.GetProperty<std::int32_t>("Amount", 1); }

void NetView::SetPosition(const std::shared_ptr<NetObject>& obj, std::int32_t index) {
  auto it = m_positionIndex.find(obj.get());
  if (it != m_positionIndex.end()) {
    // A known object keeps its place in the list, so a move does not alter the order of
    // enumeration.
    m_positionMap[it->second].second = index;
    return;
  }
  m_positionIndex.emplace(obj.get(), m_positionMap.size());
  m_positionMap.emplace_back(obj, index);
}

void NetView::ErasePosition(const NetObject* obj) {
  auto it = m_positionIndex.find(obj);
  if (it == m_positionIndex.end()) return;
  const std::size_t at = it->second;
  m_positionIndex.erase(it);
  m_positionMap.erase(m_positionMap.begin() + static_cast<std::ptrdiff_t>(at));
  // The erase shifted later entries down by one: with entry 1 of 0 to 3 gone, the old 2 and 3 must
  // be indexed as 1 and 2.
  for (std::size_t i = at; i < m_positionMap.size(); ++i) m_positionIndex[m_positionMap[i].first.get()] = i;
}

void NetView::Notify(NetViewChangeTypes type, std::int32_t index0, std::int32_t index1,
                     const std::shared_ptr<NetObject>& value) {
  if (!m_viewChangeCallback) return;
  const NetViewChangeCallback callback = m_viewChangeCallback;  // it may unregister itself
  callback(*this, type, index0, index1, value);
}

void NetView::AddViewObject(std::int32_t index, std::shared_ptr<NetObject> viewObj) {
  if (index < 1 || index > m_capacity || !viewObj) return;
  viewObj->RegisterPropertyChange(PropListener());
  SlotRef(index) = viewObj;
  SetPosition(viewObj, index);
  const std::int32_t amount = AmountOf(*viewObj);
  std::int32_t& count = m_configCounting[viewObj->ConfigID()];
  count = WrapAdd(count, amount);
  Notify(NetViewChangeTypes::Add, index, -1, viewObj);
}

void NetView::RemoveViewObject(std::int32_t index) {
  // Slot 0 passes this test and returns below as empty, while AddViewObject ignores a bad index
  // without throwing.
  if (index < 0 || index > m_capacity) throw IndexOutOfRangeException();
  std::shared_ptr<NetObject> obj = GetViewObject(index);
  if (!obj) return;
  obj->UnregisterPropertyChange(PropListener());
  m_container[static_cast<std::size_t>(index)] = nullptr;
  ErasePosition(obj.get());
  auto it = m_configCounting.find(obj->ConfigID());
  if (it != m_configCounting.end()) {
    // Subtracted in 64 bits and held at zero or above: a count of 3 less an amount of 5 becomes 0.
    const std::int64_t left = static_cast<std::int64_t>(it->second) - AmountOf(*obj);
    it->second = static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 0, INT32_MAX));
  }
  Notify(NetViewChangeTypes::Remove, index, -1, obj);
}

void NetView::MoveViewObject(std::int32_t from, std::int32_t to) {
  if (from < 1 || to < 1 || from == to || from > m_capacity || to > m_capacity) return;
  if (GetViewObject(from) || GetViewObject(to)) {
    SlotRef(std::max(from, to));  // room for both before either reference is taken
    auto& a = m_container[static_cast<std::size_t>(from)];
    auto& b = m_container[static_cast<std::size_t>(to)];
    std::swap(a, b);
    // After the swap a is what now sits in from, null if to was empty. The sums need no change, as
    // the view holds the same objects.
    if (a) SetPosition(a, from);
    if (b) SetPosition(b, to);
  }
  // Sent for two empty slots as well, although nothing was swapped.
  Notify(NetViewChangeTypes::Move, from, to, nullptr);
}

std::int32_t NetView::IndexOf(const NetObject* viewObj) const {
  // Matches by address, so another object with the same id is not found.
  auto it = m_positionIndex.find(viewObj);
  return it == m_positionIndex.end() ? -1 : m_positionMap[it->second].second;
}

std::int32_t NetView::CountViewObjectConfigID(std::int32_t configId) const {
  auto it = m_configCounting.find(configId);
  return it == m_configCounting.end() ? 0 : it->second;
}

void NetView::EnumerateAll(const NetViewEnumCallback& enumCallback) const {
  for (std::int32_t i = 1; i <= m_capacity; ++i) {
    // Empty slots are reported too, with null; a false result ends the walk.
    if (!enumCallback(i, GetViewObject(i))) return;
  }
}

void NetView::EnumerateOcuppied(const NetViewEnumCallback& enumCallback) const {
  if (m_positionMap.empty()) {
    // An empty view still gets one call, with slot 0 and null, and its result is ignored.
    enumCallback(0, nullptr);
    return;
  }
  // A copy: the callback may change the view.
  const auto entries = m_positionMap;
  for (const auto& [obj, slot] : entries) {
    // The slot comes from the copy but the object is read live, so one removed during the walk
    // arrives as null.
    if (!enumCallback(slot, GetViewObject(slot))) return;
  }
}

void NetView::OnNetObjectPropChangeCallback(NetObject& netObj, const std::string& propName, const BoxedValue& oldVal,
                                            const BoxedValue& newVal) {
  if (propName != "Amount") return;
  const std::int32_t newAmount = Int32Of(newVal);
  const std::int32_t oldAmount = Int32Of(oldVal);
  std::int32_t& count = m_configCounting[netObj.ConfigID()];
  // Applies the difference: an amount going from 5 to 8 adds 3 to the sum of the object's
  // configuration id.
  count = WrapAdd(count, static_cast<std::int64_t>(newAmount) - oldAmount);
}

}  // namespace kx
