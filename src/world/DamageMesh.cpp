/*
 * Keeps the digits of each shown number as quads at rest around the origin in m_pos and copies
 * them, shifted, into m_vertices as the number moves. Damage takes a slot and writes shapes and
 * texture coordinates through UpdateNumber; the vertices follow only with UpdatePosition, and
 * Submit uploads the result. m_cacheStates holds 0 for a free slot and 1 for a used one, and
 * OnComplete must give a slot back before Damage can hand it out again.
 */
#include "world/DamageMesh.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "resources/ResourceManager.h"

namespace kx {

using engine::Vector3;

namespace {

int Bounded(int value, int max, const char* what) {
  if (value >= 0 && value <= max) return value;
  const int bounded = std::clamp(value, 0, max);
  engine::Log::Warning(fmt::format("DamageAsset {0} {1}: taken as {2}", what, value, bounded));
  return bounded;
}

// Three digits give 9, 99, 999. The limit kMaxDigits of 9 keeps the result at 999999999, within a
// 32-bit int.
int LargestOfDigits(int digits) {
  int n = 0;
  for (int i = 0; i < digits; ++i) n = n * 10 + 9;
  return n;
}

}  // namespace

DamageMesh::DamageMesh(engine::Transform* parent) {
  engine::GameObject* asset = ResourceManager::LoadAsset<engine::GameObject>(BundleName, AssetName);
  m_damageAsset = asset != nullptr ? asset->GetComponent<DamageAsset>() : nullptr;
  if (!m_damageAsset) engine::Log::Error(fmt::format("DamageMesh: no {0} in {1}", AssetName, BundleName));
  Build(parent);
}

DamageMesh::DamageMesh(engine::Transform* parent, DamageAsset* asset) : m_damageAsset(asset) { Build(parent); }

void DamageMesh::Build(engine::Transform* parent) {
  DamageAsset* asset = m_damageAsset.Get();
  m_numberDigit = asset != nullptr ? Bounded(asset->numberDigit, kMaxDigits, "numberDigit") : 0;
  const int slots = asset != nullptr ? Bounded(asset->maxDamageCount, kMaxSlots, "maxDamageCount") : 0;
  m_cacheStates.assign(static_cast<std::size_t>(slots), 0);
  // The quad count is slots times digits: 100 slots of 5 digits make 500 quads.
  MakeMeshObject("DamageMUD", static_cast<std::size_t>(slots) * static_cast<std::size_t>(m_numberDigit),
                 asset != nullptr ? asset->mainTexture.Get() : nullptr, asset != nullptr ? asset->sortingOrder : 0,
                 parent);
}

void DamageMesh::AllocateBuffer(int count) { AllocateQuads(static_cast<std::size_t>(std::max(count, 0))); }

// Zero counts as one digit. The value is widened before its sign is turned, since the smallest int
// has no positive counterpart in an int.
int DamageMesh::GetNumberCount(int number) {
  int count = 1;
  for (long long n = number < 0 ? -static_cast<long long>(number) : number; n >= 10; n /= 10) ++count;
  return count;
}

int DamageMesh::Damage(int number, int valueType, float scale_value) {
  const DamageAsset* asset = m_damageAsset.Get();
  if (asset == nullptr) return -1;
  // Refused before a slot is taken: there is no sprite for a sign or for an unknown value type.
  if (number < 0) {
    engine::Log::Warning(fmt::format("damage {0} is negative: not shown", number));
    return kRefused;
  }
  if (valueType < 0 || valueType >= asset->ValueTypeCount()) {
    engine::Log::Warning(fmt::format("damage value type {0} has no digits in {1}", valueType, AssetName));
    return kRefused;
  }
  if (GetNumberCount(number) > m_numberDigit) {
    // The slot holds numberDigit quads; more digits would be written into the next slot.
    const int largest = LargestOfDigits(m_numberDigit);
    engine::Log::Warning(fmt::format("damage {0} has more than {1} digits: shown as {2}", number, m_numberDigit, largest));
    number = largest;
  }
  int slot = -1;
  for (std::size_t i = 0; i < m_cacheStates.size(); ++i) {
    if (m_cacheStates[i] == 0) {
      slot = static_cast<int>(i);
      break;
    }
  }
  if (slot < 0) return -1;
  m_cacheStates[static_cast<std::size_t>(slot)] = 1;
  const int count = GetNumberCount(number);
  int p = 1;
  for (int i = 1; i < count; ++i) p *= 10;
  // For 305 in slot 2 of a mesh with 5 digits, p starts at 100 and i at 3: digit 3 goes to quad
  // 12, 0 to quad 11 and 5 to quad 10. Subtracting digit * p leaves the lower digits for the next
  // turn, and inner zeros are still drawn.
  for (int i = count; i >= 1; --i, p /= 10) {
    const int digit = number / p;
    UpdateNumber(slot * m_numberDigit + i - 1, i, digit, count, valueType, scale_value);
    number -= digit * p;
  }
  return slot;
}

void DamageMesh::UpdateNumber(int startIndex, int index, int number, int count, int valueType, float scale_value) {
  const DamageAsset* asset = m_damageAsset.Get();
  // The quad needs all four of its vertices in the buffer: quad 5 asks for a size of at least 24.
  if (asset == nullptr || startIndex < 0 || static_cast<std::size_t>(startIndex) * 4 + 4 > m_vertices.size()) return;
  const engine::Sprite* sprite = asset->GetSprite(number, valueType);
  if (sprite == nullptr) return;
  const std::size_t v = static_cast<std::size_t>(startIndex) * 4;
  // The sprite's corners run top left, top right, bottom left, bottom right; the quad's bottom
  // right, bottom left, top left, top right.
  const engine::Vector4 o = sprite->GetOuterUV();
  m_uv[v + 0] = {o.z, o.y};
  m_uv[v + 1] = {o.x, o.y};
  m_uv[v + 2] = {o.x, o.w};
  m_uv[v + 3] = {o.z, o.w};
  const float scale = m_uiScale.x * asset->defaultScaleX * scale_value;
  // Digits advance by W, 8 sprite units less than the sprite, and P adds 4 back on each side. A 40
  // wide sprite at scale 1 gives a 40 wide quad every 32, so neighbours overlap by 8.
  const float W = (sprite->GetRect().width - 8) * scale;
  const float P = 4 * scale;
  const float H = sprite->GetRect().height * m_uiScale.y * asset->defaultScaleY * scale_value;
  // Real division: an odd count centres on the middle digit's middle.
  const float c = static_cast<float>(count) / 2.0f - static_cast<float>(index);
  // With three digits the units have c = 0.5 and span 0.5 W to 1.5 W, the hundreds c = -1.5 and
  // span -1.5 W to -0.5 W, each widened by P, so the number is centred on x = 0.
  m_pos[v + 0] = {(c + 1) * W + P, 0, 0};
  m_pos[v + 1] = {c * W - P, 0, 0};
  m_pos[v + 2] = {c * W - P, H, 0};
  m_pos[v + 3] = {(c + 1) * W + P, H, 0};
}

// Starts from the resting shape in m_pos each time, so shifts do not add up over frames; pos.z is
// dropped.
void DamageMesh::UpdatePosition(int damageIndex, const Vector3& pos) {
  if (!SlotInRange(damageIndex)) return;
  const std::size_t first = static_cast<std::size_t>(GetStartIndex(damageIndex)) * 4;
  const std::size_t count = static_cast<std::size_t>(m_numberDigit) * 4;
  for (std::size_t i = first; i < first + count; ++i) m_vertices[i] = m_pos[i] + Vector3(pos.x, pos.y, 0);
}

void DamageMesh::UpdateColor(int damageIndex, float a) {
  if (!SlotInRange(damageIndex)) return;
  const std::size_t first = static_cast<std::size_t>(GetStartIndex(damageIndex)) * 4;
  const std::size_t count = static_cast<std::size_t>(m_numberDigit) * 4;
  for (std::size_t i = first; i < first + count; ++i) m_colors[i].a = a;
}

void DamageMesh::OnComplete(int damageIndex) {
  if (!SlotInRange(damageIndex)) return;
  m_cacheStates[static_cast<std::size_t>(damageIndex)] = 0;
  ClearQuads(static_cast<std::size_t>(GetStartIndex(damageIndex)), static_cast<std::size_t>(m_numberDigit));
}

void DamageMesh::Submit() { Upload(); }

FlyCurveAsset* DamageMesh::GetFlyCurveAsset() const {
  const DamageAsset* asset = m_damageAsset.Get();
  return asset != nullptr ? asset->flyCurveAsset.Get() : nullptr;
}

void DamageMesh::Destory() {
  m_cacheStates.clear();
  m_damageAsset.Reset();
  Release();
}

}  // namespace kx
