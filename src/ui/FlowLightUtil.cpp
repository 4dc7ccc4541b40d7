/*
 * On waking, builds a material for the image on the same object, fills it with the band's settings
 * and the sprite's place in its texture, and puts it on the image; on destruction it takes the
 * material back. The settings are copied once, in ShowFlowLight, so a field changed after Awake
 * does not reach the material.
 */
#include "ui/FlowLightUtil.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "ui/TweenFields.h"

namespace kx {

void FlowLightUtil::Awake() {
  maskableGraphic = GetComponent<engine::Graphic>();
  // A graphic of another kind, or none, leaves image null; no material is then built and OnDestroy
  // has nothing to undo.
  image = dynamic_cast<engine::Image*>(maskableGraphic.Get());
  if (image.Get() == nullptr) return;
  ShowFlowLight();
}

void FlowLightUtil::ShowFlowLight() {
  engine::Image* img = image.Get();
  // The shader and textures follow what the image shows; the band's place, its own sprite.
  engine::Sprite* shown = img->GetActiveSprite();
  // Null both when no sprite is shown and when the sprite has no separate alpha texture; either
  // case selects shader.
  engine::Texture2D* alpha = shown != nullptr ? shown->GetAlphaTexture() : nullptr;
  engine::Material* mat = engine::Object::New<engine::Material>(alpha == nullptr ? shader : shader_ios);
  imageMat = mat;

  engine::Texture2D* texture = shown != nullptr ? shown->GetTexture() : nullptr;
  const engine::Sprite* own = img->GetSprite();
  if (const engine::Texture2D* ownTexture = own != nullptr ? own->GetTexture() : nullptr) {
    // A 64 by 32 sprite at (128, 256) in a 512 by 512 texture gives rates 0.125 and 0.0625 and
    // offsets 0.25 and 0.5. Without a texture the fields keep their values, by default 1, 1, 0, 0:
    // the whole texture.
    const engine::Rect& r = own->GetRect();
    const auto tw = static_cast<float>(ownTexture->GetWidth());
    const auto th = static_cast<float>(ownTexture->GetHeight());
    widthRate = r.width / tw;
    heightRate = r.height / th;
    xOffsetRate = r.x / tw;
    yOffsetRate = r.y / th;
  }
  skewRadio = std::clamp(skewRadio, -1.0f, 1.0f);

  mat->SetColor("_FlowlightColor", color);
  mat->SetFloat("_Power", power);
  mat->SetFloat("_MoveSpeed", speed);
  mat->SetFloat("_FirstWidth", firstWidth);
  mat->SetFloat("_SkewRadio", skewRadio);
  mat->SetFloat("_MoveInterval", interval);
  mat->SetFloat("_WidthRate", widthRate);
  mat->SetFloat("_HeightRate", heightRate);
  mat->SetFloat("_XOffset", xOffsetRate);
  mat->SetFloat("_YOffset", yOffsetRate);
  mat->SetTexture("_MainTex", texture);
  mat->SetTexture("_AlphaTex", alpha);

  img->SetMaterial(mat);
  img->SetMaterialDirty();
}

void FlowLightUtil::OnDestroy() {
  engine::Material* mat = imageMat.Get();
  if (mat == nullptr) return;
  // The image may already be gone, or may have been given another material since; only this
  // component's own material is taken off.
  if (engine::Image* img = image.Get(); img != nullptr && engine::Object::IsAlive(img) && img->GetMaterial() == mat)
    img->SetMaterial(nullptr);
  imageMat = nullptr;
  engine::Object::Destroy(mat);
}

void FlowLightUtil::Register() {
  // The color needs a setter because its value is converted first; the other fields bind directly.
  // The rates are left out, being computed in ShowFlowLight.
  engine::ComponentRegistry::Register<FlowLightUtil>()
      .Field("shader", &FlowLightUtil::shader)
      .Field("shader_ios", &FlowLightUtil::shader_ios)
      .Field("color", engine::ComponentFieldKind::Color,
             [](FlowLightUtil& self, const engine::FieldValue& v) { self.color = fields::ColorValue(v); })
      .Field("power", &FlowLightUtil::power)
      .Field("speed", &FlowLightUtil::speed)
      .Field("firstWidth", &FlowLightUtil::firstWidth)
      .Field("skewRadio", &FlowLightUtil::skewRadio)
      .Field("interval", &FlowLightUtil::interval);
}

}  // namespace kx
