/*
 * Blends one material property between two values, or along a gradient, by the tween's curve
 * value. Cache() has to come first, as it finds the material object, the property's ID and the
 * value to restore; Update() and GetValue() call it when needed. The property type then selects
 * which pair of fields is blended and how the material is read and written. OnDisable() puts the
 * cached value back and rewinds the clock.
 */
#include "ui/TweenMaterial.h"

#include "engine/core/Application.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/math/Mathf.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "ui/TweenFields.h"

namespace kx {

// Vector and TexParam share one field, so switching between those two types keeps the value.
TweenMaterial::Value TweenMaterial::GetFrom() const {
  switch (mPropertyType) {
    case PropertyTypes::Color: return fromColor;
    case PropertyTypes::Float: return fromFloat;
    case PropertyTypes::Vector:
    case PropertyTypes::TexParam: return fromVector;
    case PropertyTypes::None: break;
  }
  return {};
}

TweenMaterial::Value TweenMaterial::GetTo() const {
  switch (mPropertyType) {
    case PropertyTypes::Color: return toColor;
    case PropertyTypes::Float: return toFloat;
    case PropertyTypes::Vector:
    case PropertyTypes::TexParam: return toVector;
    case PropertyTypes::None: break;
  }
  return {};
}

// A value of another type than the property's is ignored.
void TweenMaterial::SetFrom(const Value& v) {
  switch (mPropertyType) {
    case PropertyTypes::Color:
      if (const auto* c = std::get_if<engine::Color>(&v)) fromColor = *c;
      break;
    case PropertyTypes::Float:
      if (const auto* f = std::get_if<float>(&v)) fromFloat = *f;
      break;
    case PropertyTypes::Vector:
    case PropertyTypes::TexParam:
      if (const auto* x = std::get_if<engine::Vector4>(&v)) fromVector = *x;
      break;
    case PropertyTypes::None: break;
  }
}

// A float given while the type is Color leaves toColor alone. The empty value that GetValue()
// returns without a material object matches no case either, so SetEndToCurrentValue() then changes
// nothing.
void TweenMaterial::SetTo(const Value& v) {
  switch (mPropertyType) {
    case PropertyTypes::Color:
      if (const auto* c = std::get_if<engine::Color>(&v)) toColor = *c;
      break;
    case PropertyTypes::Float:
      if (const auto* f = std::get_if<float>(&v)) toFloat = *f;
      break;
    case PropertyTypes::Vector:
    case PropertyTypes::TexParam:
      if (const auto* x = std::get_if<engine::Vector4>(&v)) toVector = *x;
      break;
    case PropertyTypes::None: break;
  }
}

// Outside play Cache() returns without marking itself done, so the result is empty and the next
// call tries again.
TweenMaterial::Value TweenMaterial::GetValue() {
  if (!_cached) Cache();
  return Read();
}

TweenMaterial::Value TweenMaterial::Read() const {
  const Kestrix::MaterialObject* mat = _matObj.Get();
  if (mat == nullptr) return {};
  switch (mPropertyType) {
    case PropertyTypes::Color: return mat->GetColor(_propID);
    case PropertyTypes::Float: return mat->GetFloat(_propID);
    case PropertyTypes::Vector:
    case PropertyTypes::TexParam: return mat->GetVector(_propID);
    case PropertyTypes::None: break;
  }
  return {};
}

// Goes by the type held in the value, not by mPropertyType; an empty value writes nothing.
void TweenMaterial::Write(const Value& v) {
  Kestrix::MaterialObject* mat = _matObj.Get();
  if (mat == nullptr) return;
  if (const auto* c = std::get_if<engine::Color>(&v)) mat->SetColor(_propID, *c);
  else if (const auto* f = std::get_if<float>(&v)) mat->SetFloat(_propID, *f);
  else if (const auto* x = std::get_if<engine::Vector4>(&v)) mat->SetVector(_propID, engine::Color(*x));
}

void TweenMaterial::Cache() {
  // Outside play the material assets would be edited for good.
  if (!engine::Application::IsPlaying()) return;
  // Set before the renderer is looked up, so an object without one is not searched again every
  // frame. A renderer added later is noticed only when Cache() is called directly.
  _cached = true;
  if (GetComponent<engine::Renderer>() != nullptr) {
    // An existing material object is reused, so several tweens on one object write through the
    // same one.
    Kestrix::MaterialObject* mat = GetComponent<Kestrix::MaterialObject>();
    if (mat == nullptr) mat = GetGameObject()->AddComponent<Kestrix::MaterialObject>();
    _matObj = mat;
  }
  // A texture's scale and offset live in a vector named after it: "_MainTex" becomes
  // "_MainTex_ST".
  _propID = engine::Shader::PropertyToID(mPropertyType == PropertyTypes::TexParam ? propertyName + "_ST"
                                                                                  : propertyName);
  // Needs both the material object and the ID set above. A repeated Cache() during a run would
  // make the half-blended value the one to restore.
  m_cache = Read();
}

// Applies the tween at once instead of waiting for the next frame's update; this also advances the
// clock by one step.
void TweenMaterial::OnEnable() { Update(); }

void TweenMaterial::OnDisable() {
  m_factor = 0.0f;
  if (!_cached) return;
  Write(m_cache);
  // Clears the pause too, so a tween that had finished plays from the start when enabled again.
  Reset();
}

void TweenMaterial::Update() {
  if (!_cached) Cache();
  Kestrix::MaterialObject* mat = _matObj.Get();
  // Leaves before the clock is advanced, so without a material object the tween never reaches its
  // end or runs its finish list.
  if (mat == nullptr) return;
  // Finish callbacks run inside this call, before the write below, so changes they make to the
  // from and to fields already count this frame.
  TweenBase::Update();
  const float f = CalcProcess();
  // An unchanged curve value, as during a pause, skips both the write and the flush.
  if (f == m_factor) return;
  m_factor = f;
  switch (mPropertyType) {
    case PropertyTypes::Color:
      mat->SetColor(_propID, colorLerpType == ColorLerpTypes::Gradient ? colorGradient.Evaluate(f)
                                                                       : engine::Color::Lerp(fromColor, toColor, f));
      break;
    // From 2 to 6 at a curve value of 0.25 gives 3.
    case PropertyTypes::Float: mat->SetFloat(_propID, engine::Mathf::Lerp(fromFloat, toFloat, f)); break;
    case PropertyTypes::Vector:
    case PropertyTypes::TexParam:
      mat->SetVector(_propID, engine::Color(engine::Vector4::Lerp(fromVector, toVector, f)));
      break;
    case PropertyTypes::None: break;
  }
  mat->Flush();
}

void TweenMaterial::Register() {
  engine::ComponentRegistry::Register<TweenMaterial>()
      .Inherit("TweenBase")
      .Field("propertyName", &TweenMaterial::propertyName)
      .Field("mPropertyType", &TweenMaterial::mPropertyType)
      .Field("colorLerpType", &TweenMaterial::colorLerpType)
      .Field("fromColor", engine::ComponentFieldKind::Color,
             [](TweenMaterial& self, const engine::FieldValue& v) { self.fromColor = fields::ColorValue(v); })
      .Field("toColor", engine::ComponentFieldKind::Color,
             [](TweenMaterial& self, const engine::FieldValue& v) { self.toColor = fields::ColorValue(v); })
      .Field("fromVector", &TweenMaterial::fromVector)
      .Field("toVector", &TweenMaterial::toVector)
      .Field("fromFloat", &TweenMaterial::fromFloat)
      .Field("toFloat", &TweenMaterial::toFloat)
      .Field("colorGradient", engine::ComponentFieldKind::Custom,
             [](TweenMaterial& self, const engine::FieldValue& v) { self.colorGradient = fields::Gradient(v); });
  EventDelegateRegistry::Type<TweenMaterial>("TweenBase")
      .Method("Cache", &TweenMaterial::Cache)
      .Method("SetStartToCurrentValue", &TweenMaterial::SetStartToCurrentValue)
      .Method("SetEndToCurrentValue", &TweenMaterial::SetEndToCurrentValue);
}

}  // namespace kx
