#pragma once
// Animates one property of the renderer's material (a colour, a float, a vector or a texture's
// scale and offset) by the tween's progress, through the object's Kestrix.MaterialObject so that
// instanced materials are written through their property block. The value found when the tween
// first runs is put back when it is disabled.

#include <string>
#include <variant>

#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "engine/math/Gradient.h"
#include "engine/math/Vector4.h"
#include "ui/TweenBase.h"
#include "world/MaterialObject.h"

namespace kx {

class TweenMaterial : public TweenBase {
  KX_COMPONENT(TweenMaterial)

  enum class PropertyTypes { None = 0, Color = 1, Vector = 2, Float = 3, TexParam = 4 };
  enum class ColorLerpTypes { Curve = 0, Gradient = 1 };
  // One value of the current property type: nothing for None, a colour, a float, or a 4-vector for
  // Vector and TexParam.
  using Value = std::variant<std::monostate, engine::Color, float, engine::Vector4>;

  Value GetFrom() const;
  void SetFrom(const Value& v);
  Value GetTo() const;
  void SetTo(const Value& v);
  // The property's current value through the material object; nothing without one.
  Value GetValue();

  void Cache();
  void SetStartToCurrentValue() { SetFrom(GetValue()); }
  void SetEndToCurrentValue() { SetTo(GetValue()); }

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  static void Register();

  std::string propertyName;
  PropertyTypes mPropertyType = PropertyTypes::None;
  ColorLerpTypes colorLerpType = ColorLerpTypes::Curve;
  engine::Gradient colorGradient;
  engine::Color fromColor{1, 1, 1, 1}, toColor{1, 1, 1, 1};
  engine::Vector4 fromVector, toVector;
  float fromFloat = 0.0f, toFloat = 0.0f;

  bool IsCached() const { return _cached; }
  Kestrix::MaterialObject* GetMaterialObject() const { return _matObj.Get(); }

 private:
  Value Read() const;
  void Write(const Value& v);

  bool _cached = false;
  int _propID = 0;
  engine::Ref<Kestrix::MaterialObject> _matObj;
  Value m_cache;
  float m_factor = 0.0f;
};

}  // namespace kx
