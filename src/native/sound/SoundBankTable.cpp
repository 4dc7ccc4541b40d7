/*
 * Counts references to banks by name under one mutex, and calls the engine only for the first load
 * and the last release of a name.
 */
#include "native/sound/SoundBankTable.h"

namespace native::sound {

Result SoundBankTable::LoadBank(std::string_view name) {
  // The engine call stays under the lock so two threads loading one name cannot both enter it.
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(name); it != entries_.end()) {
    ++it->second.refs;
    return Result::Success;
  }
  BankID id = 0;
  const Result r = engine_.LoadBank(name, kDefaultPool, id);
  // A bank the engine already held is entered as well, since the engine still fills in its id and
  // the last release needs it.
  if (r == Result::Success || r == Result::BankAlreadyLoaded) entries_.emplace(std::string(name), Entry{id, 1});
  return r;
}

Result SoundBankTable::UnloadBank(std::string_view name) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(name);
  if (it == entries_.end()) return Result::IdNotFound;
  // Two loads and two unloads take the count through 1, 2, 1, 0; only the 0 goes on to the engine.
  if (--it->second.refs > 0) return Result::Success;
  const BankID id = it->second.id;
  entries_.erase(it);
  return engine_.UnloadBank(id);
}

int SoundBankTable::RefCount(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(name);
  return it == entries_.end() ? 0 : it->second.refs;
}

std::map<std::string, int> SoundBankTable::Entries() const {
  std::lock_guard lock(mutex_);
  std::map<std::string, int> out;
  for (const auto& [name, entry] : entries_) out.emplace(name, entry.refs);
  return out;
}

void SoundBankTable::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace native::sound
