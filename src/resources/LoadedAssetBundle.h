#pragma once
// One engine bundle registered with the resource manager. The handle turns null if something outside
// the manager destroys the bundle; the manager then treats the name as not loaded.

#include "engine/assets/AssetBundle.h"
#include "engine/core/Ref.h"

namespace kx {

class LoadedAssetBundle {
 public:
  explicit LoadedAssetBundle(engine::AssetBundle* bundle) : m_AssetBundle(bundle) {}

  engine::AssetBundle* Get() const { return m_AssetBundle.Get(); }

  engine::Ref<engine::AssetBundle> m_AssetBundle;
};

}  // namespace kx
