#pragma once
// One bundle of the demo package the build packs, read where it lies inside the package: the
// package mounted as "main" in the virtual file system, the bundle loaded from its stored bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/assets/AssetBundle.h"
#include "vfs/PhysFS.h"

namespace kxtest {

// The bundle, or null with a test failure saying what did not hold. CloseDemoBundle undoes it.
inline engine::AssetBundle* OpenDemoBundle(const std::string& zip, const std::string& bundleName) {
  if (!std::filesystem::is_regular_file(zip)) {
    ADD_FAILURE() << "no demo package " << zip;
    return nullptr;
  }
  kx::PhysFS::Initialize();
  if (!kx::PhysFS::AddToSearchPath(zip, false, 0, 0, "main")) {
    ADD_FAILURE() << "the demo package does not mount: " << zip;
    return nullptr;
  }
  std::string real;
  std::uint64_t offset = 0;
  if (kx::PhysFS::GetDirectFile(bundleName, real, offset) != kx::PhysFSFileState::DirectAccess) {
    ADD_FAILURE() << bundleName << " is not stored whole in the demo package";
    return nullptr;
  }
  engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile(real, 0, offset);
  if (bundle == nullptr) ADD_FAILURE() << bundleName << " does not load";
  return bundle;
}

// Unloads the bundle (when there is one) and shuts the virtual file system down.
inline void CloseDemoBundle(engine::AssetBundle*& bundle) {
  if (bundle != nullptr) bundle->Unload(true);
  bundle = nullptr;
  kx::PhysFS::Deinitialize();
}

}  // namespace kxtest
