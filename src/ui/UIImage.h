#pragma once
// The interface image of the game's panels: an engine image with a grey state. Grey is shown by
// zeroing the red channel of the colour, which the grey material of the panels reads as "grey".

#include "engine/ui/Image.h"

namespace kx {

class UIImage : public engine::Image {
  KX_COMPONENT(UIImage)

  bool GetGray() const { return m_gray; }
  // A change rewrites the colour's red (0 grey, 1 not), keeping green, blue and alpha; setting the
  // state it already has does nothing.
  void SetGray(bool gray);

  // Registers the class by name (fields of Image included) for templates and scenes.
  static void Register();

 private:
  bool m_gray = false;
};

}  // namespace kx
