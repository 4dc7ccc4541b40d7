#pragma once
// The binding's reference-counted bank table: banks loaded by name through it are loaded in the
// engine on their first reference and unloaded when their last one is released. Banks loaded in
// the engine directly are not in it, and releasing them here does nothing. Any thread.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "native/sound/SoundEngine.h"

namespace native::sound {

class SoundBankTable {
 public:
  explicit SoundBankTable(SoundEngine& engine) : engine_(engine) {}

  // A name held already counts one more (Success, no engine call). Otherwise the engine loads it
  // (default pool); Success or BankAlreadyLoaded enter it with one reference, any other result
  // enters nothing and is returned.
  Result LoadBank(std::string_view name);
  // One reference less; the last one unloads the bank in the engine (its result is returned).
  // IdNotFound for a name not held.
  Result UnloadBank(std::string_view name);
  int RefCount(std::string_view name) const;  // 0 when not held
  std::map<std::string, int> Entries() const;
  void Clear();  // forgets every entry, no engine call (after the engine stopped)

 private:
  struct Entry {
    BankID id;
    int refs;
  };
  SoundEngine& engine_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace native::sound
