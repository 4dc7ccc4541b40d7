#pragma once
// Layer names and masks. Layers 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast", 4 "Water" and
// 5 "UI" are built in; the project names the others (3 and 6..31).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct LayerMask {
  std::int32_t value = 0;

  constexpr LayerMask() = default;
  constexpr LayerMask(std::int32_t v) : value(v) {}  // NOLINT: a mask stands in for its bits
  constexpr operator std::int32_t() const { return value; }

  static constexpr int kLayerCount = 32;

  // -1 for a name no layer has (and for "").
  static int NameToLayer(std::string_view name);
  // "" for an unnamed layer or one outside 0..31.
  static std::string LayerToName(int layer);
  // The bits of the named layers; unknown names add nothing.
  static std::int32_t GetMask(std::initializer_list<std::string_view> names);
  static std::int32_t GetMask(const std::vector<std::string>& names);

  // Names a project layer; naming a built-in layer or one outside 0..31 throws ArgumentException.
  // An empty name unnames it.
  static void SetLayerName(int layer, std::string_view name);
  static bool IsBuiltIn(int layer);
  // Only the built-in names again.
  static void Reset();
};

}  // namespace engine
