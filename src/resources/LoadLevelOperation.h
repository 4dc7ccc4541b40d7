#pragma once
// An asynchronous scene load from a scene bundle: once the bundle and its recorded dependencies are
// registered, the bundle's first scene is loaded through the engine's scene loader, adding it to the
// open scenes or replacing them. The callback receives no asset.

#include <string>

#include "engine/core/AsyncOperation.h"
#include "resources/LoadOperation.h"

namespace kx {

class LoadLevelOperation : public LoadOperation {
 public:
  // Around a running engine scene operation (the engine owns it): waits for it to be done.
  explicit LoadLevelOperation(engine::AsyncOperation* request);
  LoadLevelOperation(std::string name, bool isAdditive);

  bool IsAdditive() const { return m_IsAdditive; }
  // 1 once all done; else the engine operation's progress when there is one; else 0.
  float progress() const;

  bool Update() override;

 private:
  // The engine's scene operations live until the engine is reset, so a plain pointer is safe here.
  engine::AsyncOperation* m_Request = nullptr;
  bool m_IsAdditive = false;
};

}  // namespace kx
