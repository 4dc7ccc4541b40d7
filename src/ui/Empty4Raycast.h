#pragma once
// An invisible raycast target: it builds an empty mesh but still takes pointer hits over its rect.

#include "engine/ui/Graphic.h"

namespace kx {

class Empty4Raycast : public engine::Graphic {
  KX_COMPONENT(Empty4Raycast)

  static void Register();

 protected:
  void OnPopulateMesh(engine::UIMesh& mesh) override { mesh.Clear(); }
};

}  // namespace kx
