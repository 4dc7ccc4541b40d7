#pragma once
// Gives the interface image on its object a material of its own that draws a moving band of light
// over it; the shader does the motion from the properties set here when the component wakes. The
// material is taken off the image and destroyed with the component.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "engine/render/Material.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"

namespace kx {

class FlowLightUtil : public engine::Component {
  KX_COMPONENT(FlowLightUtil)

  void Awake() override;
  void OnDestroy() override;

  static void Register();

  // The sprite's place in its texture, as fractions; computed when it wakes.
  float widthRate = 1.0f, heightRate = 1.0f, xOffsetRate = 0.0f, yOffsetRate = 0.0f;
  // Shader names for sprites without and with a separate alpha texture.
  std::string shader, shader_ios;
  engine::Color color = engine::Color::White();
  float power = 0.55f;
  float speed = 5.0f;
  float firstWidth = 0.003f;
  float skewRadio = 0.2f;  // kept within -1..1
  float interval = 0.0f;

  engine::Material* GetMaterial() const { return imageMat.Get(); }

 private:
  void ShowFlowLight();

  engine::Ref<engine::Graphic> maskableGraphic;
  engine::Ref<engine::Image> image;
  engine::Ref<engine::Material> imageMat;
};

}  // namespace kx
