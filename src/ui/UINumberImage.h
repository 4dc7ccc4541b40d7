#pragma once
// An image that draws a whole number from ten digit sprites of one texture, one quad per digit,
// side by side across its rectangle widened by the digit count. Grey also marks every vertex's
// second texture coordinates (1, 0) for the digits' grey shader.

#include <cstdint>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Vector4.h"
#include "engine/render/Sprite.h"
#include "ui/UIImage.h"

namespace kx {

class UINumberImage : public UIImage {
  KX_COMPONENT(UINumberImage)

  UINumberImage() : m_numberSprites(10) {}

  std::int32_t GetNumber() const { return m_number; }
  // A change marks the mesh for rebuilding.
  void SetNumber(std::int32_t number);
  std::int32_t GetNumberCountShown() const { return m_numberCount; }

  void OnEnable() override;

  static void Register();

  // Index = digit value; set in the editor.
  std::vector<engine::Ref<engine::Sprite>> m_numberSprites;

  // 1 for 0; otherwise how many times n divides by 10 before it lies in -9..9, plus one.
  static std::int32_t GetNumberCount(std::int32_t number);

 protected:
  void OnPopulateMesh(engine::UIMesh& mesh) override;

 private:
  void AddDigit(engine::UIMesh& mesh, std::int32_t digit, std::int32_t index);

  std::int32_t m_number = 0;
  std::int32_t m_numberCount = 1;
};

}  // namespace kx
