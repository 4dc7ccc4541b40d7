#pragma once
// The device facts the platform bridges read (model, processor, graphics, memory). On a phone they
// come from the operating system; here they are settings that the app or a test fills, never read
// from the process environment. Defaults describe a mid-range desktop.

#include <string>

namespace kx {

struct DeviceInfo {
  std::string deviceModel = "kxrt desktop";
  std::string deviceName = "kxrt";
  // The platform's unique device identifier (the fallback SDK's device id and MAC).
  std::string deviceUniqueIdentifier = "kxrt-device";
  // The operating-system description.
  std::string operatingSystem = "Linux";
  // What the processor query of the main activity answers.
  std::string cpuName = "generic";
  int processorCount = 8;
  std::string graphicsDeviceName = "kxrt headless";
  std::string graphicsDeviceVendor = "kxrt";
  int graphicsMemorySize = 2048;  // MB
  int graphicsShaderLevel = 50;
  int systemMemorySize = 8192;    // MB
  // The emulator query of the main activity.
  bool isEmulator = false;

  static DeviceInfo& Current();
  static void Reset();
};

}  // namespace kx
