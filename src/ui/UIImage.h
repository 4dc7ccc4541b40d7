#pragma once
// The interface image of the game's panels: an engine image with a grey state and a switch that
// makes it draw nothing. Grey is shown by zeroing the red channel of the colour, which the grey
// material of the panels reads as "grey". An image switched to draw nothing builds its empty mesh
// once and then ignores changes of colour, sprite or material until it is switched back.

#include <cstdint>

#include "engine/ui/Image.h"

namespace kx {

class UIImage : public engine::Image {
  KX_COMPONENT(UIImage)

  virtual bool GetGray() const { return m_gray; }
  // A change rewrites the colour's red (0 grey, 1 not), keeping green, blue and alpha; setting the
  // state it already has does nothing.
  virtual void SetGray(bool gray);
  // Writes the grey state into the colour's red channel.
  void SetGrayStatus();

  bool GetNoGraphic() const { return m_NoGraphic; }
  void SetNoGraphic(bool value);

  void SetVerticesDirty() override;
  void SetMaterialDirty() override;

  void Start() override;

  // Registers the class by name (fields of Image included) for templates and scenes.
  static void Register();

  bool m_autoSetNativeSize = false;

 protected:
  void OnPopulateMesh(engine::UIMesh& mesh) override;
  // Where a sprite is drawn (xMin, yMin, xMax, yMax) in the pixel-adjusted rect widened count
  // times around its pivot, with the sprite's aspect kept when the image preserves it; the
  // sprite's padding trims the edges only with usePadding.
  engine::Vector4 GetDrawingRect(const engine::Sprite* sprite, std::int32_t count, bool usePadding) const;

  bool m_gray = false;

 private:
  bool m_NoGraphic = false;
  bool m_NoGraphicApplied = false;
};

}  // namespace kx
