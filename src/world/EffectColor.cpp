/*
 * Reads two sets of colours per target from asset records and writes one of them to the live
 * particle systems and materials. Register ties each list field to its reader, the readers build
 * the list record by record through the small helpers, and SetColor later applies it. Reading
 * recolours nothing; that waits for SetColor, which passes over a target that is gone.
 */
#include "world/EffectColor.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/core/ComponentRegistry.h"

namespace kx {

namespace {

using engine::FieldRecordItem;

// Null stands both for a missing key and for a value that is not a list of numbers, so in either
// case the callers leave the default in place.
const std::vector<float>* Numbers(const FieldRecordItem& record, const char* key) {
  const engine::FieldItem* item = record.Find(key);
  return item != nullptr ? std::get_if<std::vector<float>>(item) : nullptr;
}

void ReadColor(const FieldRecordItem& record, const char* key, engine::Color& out) {
  const std::vector<float>* c = Numbers(record, key);
  if (c == nullptr) return;
  // The count is checked before indexing: [1, 0, 0] becomes red with alpha 1, [0, 0, 1, 0.5] keeps
  // its 0.5, and two numbers throw.
  if (c->size() != 3 && c->size() != 4) {
    throw engine::ArgumentException(std::string("EffectColor: ") + key + " needs 3 or 4 numbers");
  }
  out = engine::Color((*c)[0], (*c)[1], (*c)[2], c->size() == 4 ? (*c)[3] : 1.0f);
}

void ReadGradient(const FieldRecordItem& record, const char* key, engine::Gradient& out) {
  const std::vector<float>* n = Numbers(record, key);
  if (n == nullptr) return;
  if (n->empty() || n->size() % 5 != 0) {
    throw engine::ArgumentException(std::string("EffectColor: ") + key + " needs keys of 5 numbers (time, r, g, b, a)");
  }
  std::vector<engine::GradientColorKey> colors;
  std::vector<engine::GradientAlphaKey> alphas;
  // Ten numbers make two colour keys and two alpha keys: 0, 1, 0, 0, 1 gives red with alpha 1 at
  // time 0, and 1, 1, 1, 0, 0 gives yellow with alpha 0 at time 1.
  for (std::size_t i = 0; i < n->size(); i += 5) {
    const float time = (*n)[i];
    colors.emplace_back(engine::Color((*n)[i + 1], (*n)[i + 2], (*n)[i + 3]), time);
    alphas.emplace_back((*n)[i + 4], time);
  }
  out.SetKeys(std::move(colors), std::move(alphas));
}

template <class T>
void ReadTarget(const FieldRecordItem& record, engine::Ref<T>& out) {
  const engine::FieldItem* item = record.Find("target");
  if (item == nullptr) return;
  engine::FieldConverter<engine::Ref<T>>::Set(out, engine::detail::FieldItemValue(*item));
}

std::vector<ParticleColorVo> ReadParticleVos(const engine::FieldValue& v) {
  std::vector<ParticleColorVo> out;
  for (const FieldRecordItem& r : engine::detail::FieldRecordList(v)) {
    // The reference holds only until the next emplace_back, which may move the vector's storage,
    // so each record is filled completely within its own turn.
    ParticleColorVo& vo = out.emplace_back();
    ReadTarget(r, vo.target);
    // Without a mode the record stays at Color, and SetColor then uses only color1 and color2.
    if (const engine::FieldItem* mode = r.Find("mode")) {
      engine::FieldConverter<engine::ParticleSystemGradientMode>::Set(vo.mode, engine::detail::FieldItemValue(*mode));
    }
    ReadColor(r, "color1", vo.color1);
    ReadColor(r, "colorMin1", vo.colorMin1);
    ReadColor(r, "colorMax1", vo.colorMax1);
    ReadColor(r, "color2", vo.color2);
    ReadColor(r, "colorMin2", vo.colorMin2);
    ReadColor(r, "colorMax2", vo.colorMax2);
    ReadGradient(r, "gradient1", vo.gradient1);
    ReadGradient(r, "gradientMin1", vo.gradientMin1);
    ReadGradient(r, "gradientMax1", vo.gradientMax1);
    ReadGradient(r, "gradient2", vo.gradient2);
    ReadGradient(r, "gradientMin2", vo.gradientMin2);
    ReadGradient(r, "gradientMax2", vo.gradientMax2);
  }
  return out;
}

std::vector<ModelColorVo> ReadModelVos(const engine::FieldValue& v) {
  std::vector<ModelColorVo> out;
  for (const FieldRecordItem& r : engine::detail::FieldRecordList(v)) {
    ModelColorVo& vo = out.emplace_back();
    ReadTarget(r, vo.target);
    ReadColor(r, "color1", vo.color1);
    ReadColor(r, "color2", vo.color2);
  }
  return out;
}

}  // namespace

void EffectColor::SetColor(int colorIndex) {
  const bool first = colorIndex == 1;
  using Mode = engine::ParticleSystemGradientMode;
  for (const ParticleColorVo& vo : particleColorVos) {
    engine::ParticleSystem* ps = vo.target.Get();
    if (ps == nullptr) continue;
    // Starts from the system's present setting: the mode picks which members are replaced, and the
    // others go back unchanged. It is a local copy, so nothing takes effect until SetStartColor.
    engine::MinMaxGradient setting = ps->GetStartColor();
    switch (vo.mode) {
      case Mode::Color:
        setting.color = first ? vo.color1 : vo.color2;
        break;
      case Mode::Gradient:
      case Mode::RandomColor:
        setting.gradient = first ? vo.gradient1 : vo.gradient2;
        break;
      case Mode::TwoColors:
        setting.colorMax = first ? vo.colorMax1 : vo.colorMax2;
        setting.colorMin = first ? vo.colorMin1 : vo.colorMin2;
        break;
      case Mode::TwoGradients:
        setting.gradientMax = first ? vo.gradientMax1 : vo.gradientMax2;
        setting.gradientMin = first ? vo.gradientMin1 : vo.gradientMin2;
        break;
    }
    ps->SetStartColor(setting);
  }
  for (const ModelColorVo& vo : modelColorVos) {
    engine::MeshRenderer* renderer = vo.target.Get();
    if (renderer == nullptr) continue;
    if (engine::Material* m = renderer->GetMaterial().Get()) m->SetColor(first ? vo.color1 : vo.color2);
  }
}

// Both lists hold targets, so a further list of targets would have to be added here as well, or a
// copied effect would go on recolouring the source's parts.
void EffectColor::RemapReferences(const engine::ObjectRemap& remap) {
  for (ParticleColorVo& vo : particleColorVos) remap.Apply(vo.target);
  for (ModelColorVo& vo : modelColorVos) remap.Apply(vo.target);
}

void EffectColor::Register() {
  // A list is read whole before it replaces the old one, so a bad record leaves the field as it was.
  engine::ComponentRegistry::Register<EffectColor>()
      .Field("particleColorVos", engine::ComponentFieldKind::Custom,
             [](EffectColor& self, const engine::FieldValue& v) { self.particleColorVos = ReadParticleVos(v); })
      .Field("modelColorVos", engine::ComponentFieldKind::Custom,
             [](EffectColor& self, const engine::FieldValue& v) { self.modelColorVos = ReadModelVos(v); });
}

}  // namespace kx
