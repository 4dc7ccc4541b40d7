/*
 * Keeps one protector for the whole process and decides which one callers get. An override wins;
 * otherwise the protector read from the key folder is reused until the folder's path changes.
 */
#include "engine/security/ProtectedStorage.h"

#include <string>
#include <utility>

#include "engine/core/Application.h"
#include "engine/security/AesGcmProtector.h"

namespace engine {
namespace {

struct StorageState {
  std::shared_ptr<DataProtector> override;
  std::shared_ptr<DataProtector> fromKeyFile;
  std::string keyFolder;  // of fromKeyFile
};

StorageState& State() {
  static StorageState state;
  return state;
}

}  // namespace

DataProtector& ProtectedStorage::Get() {
  StorageState& s = State();
  if (s.override) return *s.override;
  const std::string folder = Application::KeyStorePath();
  if (!s.fromKeyFile || s.keyFolder != folder) {
    // The folder is recorded only after this succeeds, so when it throws, the next Get tries
    // again.
    s.fromKeyFile = AesGcmProtector::FromKeyFolder(folder);
    s.keyFolder = folder;
  }
  return *s.fromKeyFile;
}

void ProtectedStorage::Override(std::shared_ptr<DataProtector> protector) { State().override = std::move(protector); }

void ProtectedStorage::Reset() { State() = StorageState{}; }

}  // namespace engine
