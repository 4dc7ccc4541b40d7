#pragma once
// The installation's protector, for the parts that keep secrets: AES-GCM under the key in
// Application::KeyStorePath(), read (or made) on first use and again when that setting changes.
// Tests may put any protector in its place. Main thread only.

#include <memory>

#include "engine/security/DataProtector.h"

namespace engine {

class ProtectedStorage {
 public:
  // CryptographicException when the key cannot be made or read.
  static DataProtector& Get();
  static void Override(std::shared_ptr<DataProtector> protector);  // null: back to the key file
  // Tests (through Engine::Reset): no override, the key read again on next use.
  static void Reset();
};

}  // namespace engine
