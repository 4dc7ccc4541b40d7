/*
 * Loads the text table on first use and answers lookups from a hash map built out of the two
 * parallel lists. Instance holds the table and builds the map after loading, and UpdateData swaps
 * the lists and builds it again. Code that changes Keys or Values directly leaves Get answering
 * from the old map.
 */
#include "config/Strings.h"

#include "core/Exceptions.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "resources/ResourceManager.h"

namespace kx {

namespace {

engine::Ref<Strings>& Held() {
  static engine::Ref<Strings> held;
  return held;
}

}  // namespace

const engine::FieldTable<Strings>& Strings::Fields() {
  static const auto table =
      engine::FieldTable<Strings>().Add("Keys", &Strings::Keys).Add("Values", &Strings::Values);
  return table;
}

void Strings::RegisterClass() {
  static const bool registered = (engine::DataAsset::RegisterClass<Strings>(), true);
  (void)registered;
}

void Strings::Awake() { Overwrite(*this); }

Strings* Strings::Instance() {
  engine::Ref<Strings>& held = Held();
  if (held) return held.Get();
  RegisterClass();
  engine::Object* loaded = ResourceManager::LoadAsset(AssetPath, engine::AssetType::Of<Strings>(), false, {});
  auto* table = dynamic_cast<Strings*>(loaded);
  // A null cast result alone could also mean a missing asset, so the loaded pointer is tested too:
  // only an asset of another class throws.
  if (loaded != nullptr && table == nullptr) throw InvalidCastException("assets/strings.asset is not a Strings asset");
  if (table == nullptr) {
    engine::Log::Warning("assets/strings.asset not exists");
    table = engine::DataAsset::CreateInstance<Strings>();
  }
  held = table;
  table->UpdateMap();
  return table;
}

void Strings::UpdateData(std::vector<std::string> keys, std::vector<std::string> values) {
  Keys = std::move(keys);
  Values = std::move(values);
  UpdateMap();
}

void Strings::UpdateMap() {
  Map = {};
  Map.reserve(Keys.size());
  for (std::size_t i = 0; i < Keys.size(); ++i) {
    // Keys {"a", "b"} with Values {"x"} stores "a" and throws at index 1. Surplus values are
    // ignored.
    if (i >= Values.size()) throw IndexOutOfRangeException("Index was outside the bounds of the array.");
    if (!Map.emplace(Keys[i], Values[i]).second) {
      throw ArgumentException("An item with the same key has already been added. Key: " + Keys[i]);
    }
  }
}

std::string Strings::Get(std::string_view key) const {
  // The map is keyed by std::string without transparent lookup, so the view is copied to search.
  const auto it = Map.find(std::string(key));
  return it == Map.end() ? std::string(key) : it->second;
}

}  // namespace kx
