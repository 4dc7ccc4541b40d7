#pragma once
// One cached material variant: its id and the material every renderer of the combination shares.

#include "engine/core/Ref.h"
#include "engine/render/Material.h"

namespace kx {

struct MaterialVo {
  int id = 0;
  engine::Ref<engine::Material> material;
};

}  // namespace kx
