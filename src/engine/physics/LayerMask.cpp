/*
 * Keeps one process-wide table of 32 layer names and turns names into layer numbers and bit masks.
 * Lookups, masks and renames all reach the table through Names(), so a rename shows in the very
 * next lookup. Both GetMask overloads build on NameToLayer, and Reset replaces the whole table
 * with a fresh built-in one.
 */
#include "engine/physics/LayerMask.h"

#include <array>

#include "engine/core/Exceptions.h"

namespace engine {

namespace {

std::array<std::string, LayerMask::kLayerCount> BuiltInNames() {
  std::array<std::string, LayerMask::kLayerCount> names;
  names[0] = "Default";
  names[1] = "TransparentFX";
  names[2] = "Ignore Raycast";
  names[4] = "Water";
  names[5] = "UI";
  return names;
}

std::array<std::string, LayerMask::kLayerCount>& Names() {
  static std::array<std::string, LayerMask::kLayerCount> names = BuiltInNames();
  return names;
}

}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
  // Unnamed layers hold empty strings, so without this test "" would match layer 3.
  if (name.empty()) return -1;
  const auto& names = Names();
  for (int i = 0; i < kLayerCount; ++i) {
    // SetLayerName accepts duplicate names; the lowest layer with the name wins here.
    if (names[static_cast<std::size_t>(i)] == name) return i;
  }
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer >= kLayerCount) return {};
  return Names()[static_cast<std::size_t>(layer)];
}

std::int32_t LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  std::uint32_t mask = 0;
  for (std::string_view n : names) {
    const int layer = NameToLayer(n);
    // Skipping -1 keeps the shift within 0..31, and the unsigned 1 lets layer 31 use the top bit.
    // "Water" and "UI" give 16 | 32 = 48.
    if (layer >= 0) mask |= 1u << layer;
  }
  return static_cast<std::int32_t>(mask);
}

std::int32_t LayerMask::GetMask(const std::vector<std::string>& names) {
  std::uint32_t mask = 0;
  for (const std::string& n : names) {
    const int layer = NameToLayer(n);
    if (layer >= 0) mask |= 1u << layer;
  }
  return static_cast<std::int32_t>(mask);
}

bool LayerMask::IsBuiltIn(int layer) {
  return layer == 0 || layer == 1 || layer == 2 || layer == 4 || layer == 5;
}

void LayerMask::SetLayerName(int layer, std::string_view name) {
  if (layer < 0 || layer >= kLayerCount) {
    throw ArgumentException("Layer " + std::to_string(layer) + " is outside 0..31");
  }
  if (IsBuiltIn(layer)) {
    throw ArgumentException("Layer " + std::to_string(layer) + " is a built-in layer");
  }
  Names()[static_cast<std::size_t>(layer)] = std::string(name);
}

void LayerMask::Reset() { Names() = BuiltInNames(); }

}  // namespace engine
