/*
 * Keeps one device record for the process, made with its defaults on first use.
 */
#include "platform/DeviceInfo.h"

#include "core/SingletonRegistry.h"

namespace kx {

DeviceInfo& DeviceInfo::Current() {
  static DeviceInfo info;
  static const bool registered = [] {
    SingletonRegistry::Register(&DeviceInfo::Reset);
    return true;
  }();
  (void)registered;
  return info;
}

// Assigns in place, so references from Current() stay valid.
void DeviceInfo::Reset() { Current() = DeviceInfo{}; }

}  // namespace kx
