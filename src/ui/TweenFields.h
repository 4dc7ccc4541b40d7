#pragma once
// How templates and scenes write the tweens' and number images' list fields: a curve is a list of
// key records {"time", "value", "inTangent", "outTangent"}; a key list is a list of {"value": n or
// [x, y(, z)]}; a sprite list a list of {"sprite": reference}; a gradient a list of
// {"time", "value": [r, g, b, a]}, each record one colour key and one alpha key; a colour [r, g, b(, a)]. Missing members read as 0 (or none).

#include <vector>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Ref.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Gradient.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/Sprite.h"

namespace kx::fields {

inline float Number(const engine::FieldRecordItem& record, const char* key) {
  const engine::FieldItem* item = record.Find(key);
  return item != nullptr ? static_cast<float>(engine::detail::FieldNumber(engine::detail::FieldItemValue(*item))) : 0.0f;
}

inline engine::AnimationCurve Curve(const engine::FieldValue& v) {
  std::vector<engine::Keyframe> keys;
  for (const engine::FieldRecordItem& r : engine::detail::FieldRecordList(v))
    keys.emplace_back(Number(r, "time"), Number(r, "value"), Number(r, "inTangent"), Number(r, "outTangent"));
  return engine::AnimationCurve(std::move(keys));
}

// The numbers of each record's "value" (a single number gives one).
inline std::vector<std::vector<float>> Values(const engine::FieldValue& v) {
  std::vector<std::vector<float>> out;
  for (const engine::FieldRecordItem& r : engine::detail::FieldRecordList(v)) {
    std::vector<float>& numbers = out.emplace_back();
    const engine::FieldItem* item = r.Find("value");
    if (item == nullptr) continue;
    if (const auto* list = std::get_if<std::vector<float>>(item)) numbers = *list;
    else numbers.push_back(static_cast<float>(engine::detail::FieldNumber(engine::detail::FieldItemValue(*item))));
  }
  return out;
}

inline float At(const std::vector<float>& v, std::size_t i) { return i < v.size() ? v[i] : 0.0f; }

inline std::vector<engine::Vector2> Vector2s(const engine::FieldValue& v) {
  std::vector<engine::Vector2> out;
  for (const auto& n : Values(v)) out.emplace_back(At(n, 0), At(n, 1));
  return out;
}

inline std::vector<engine::Vector3> Vector3s(const engine::FieldValue& v) {
  std::vector<engine::Vector3> out;
  for (const auto& n : Values(v)) out.emplace_back(At(n, 0), At(n, 1), At(n, 2));
  return out;
}

inline std::vector<float> Floats(const engine::FieldValue& v) {
  std::vector<float> out;
  for (const auto& n : Values(v)) out.push_back(At(n, 0));
  return out;
}

// A colour written as [r, g, b(, a)]; alpha 1 when left out.
inline engine::Color ColorValue(const engine::FieldValue& v) {
  const auto* c = std::get_if<std::vector<float>>(&v);
  if (c == nullptr) return engine::Color::White();
  return engine::Color(At(*c, 0), At(*c, 1), At(*c, 2), c->size() > 3 ? (*c)[3] : 1.0f);
}

inline engine::Gradient Gradient(const engine::FieldValue& v) {
  std::vector<engine::GradientColorKey> colors;
  std::vector<engine::GradientAlphaKey> alphas;
  const auto records = engine::detail::FieldRecordList(v);
  const auto values = Values(v);
  for (std::size_t i = 0; i < records.size() && i < values.size(); ++i) {
    const float time = Number(records[i], "time");
    const std::vector<float>& c = values[i];
    colors.emplace_back(engine::Color(At(c, 0), At(c, 1), At(c, 2)), time);
    alphas.emplace_back(c.size() > 3 ? c[3] : 1.0f, time);
  }
  engine::Gradient g;
  g.SetKeys(std::move(colors), std::move(alphas));
  return g;
}

inline std::vector<engine::Ref<engine::Sprite>> Sprites(const engine::FieldValue& v) {
  std::vector<engine::Ref<engine::Sprite>> out;
  for (const engine::FieldRecordItem& r : engine::detail::FieldRecordList(v)) {
    const engine::FieldItem* item = r.Find("sprite");
    engine::Object* const* object = item != nullptr ? std::get_if<engine::Object*>(item) : nullptr;
    out.emplace_back(object != nullptr ? dynamic_cast<engine::Sprite*>(*object) : nullptr);
  }
  return out;
}

}  // namespace kx::fields
