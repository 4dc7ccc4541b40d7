#pragma once
// The built-in texts: a key/value table kept as the data asset "assets/strings.asset"
// ({"Keys": [...], "Values": [...]}, parallel lists), with a lookup that falls back to the key.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/DataAsset.h"

namespace kx {

class Strings : public engine::DataAsset {
  KX_DATA_ASSET(Strings, engine::DataAsset)

 public:
  static constexpr const char* AssetPath = "assets/strings.asset";

  // The table in use: loaded (or, when the asset is missing, made empty with the warning
  // "assets/strings.asset not exists") when none is held or the held one was destroyed.
  static Strings* Instance();

  // Replaces both lists and rebuilds the map.
  void UpdateData(std::vector<std::string> keys, std::vector<std::string> values);
  // The value of the key, or the key itself when it has none.
  std::string Get(std::string_view key) const;

  std::vector<std::string> Keys;
  std::vector<std::string> Values;
  std::unordered_map<std::string, std::string> Map;

  static void RegisterClass();
  static const engine::FieldTable<Strings>& Fields();

 protected:
  void Awake() override;

 private:
  // A new map from the lists: a repeated key throws ArgumentException and a key without a value
  // IndexOutOfRangeException, the entries before it kept.
  void UpdateMap();
};

}  // namespace kx
