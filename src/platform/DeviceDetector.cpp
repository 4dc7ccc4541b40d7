/*
 * Asks the Java main activity when the bridge has its class and the DeviceInfo record otherwise. A
 * standard exception from the Java call becomes an ordinary answer, so callers need no handling of
 * their own.
 */
#include "platform/DeviceDetector.h"

#include <exception>

#include "engine/bridge/JavaBridge.h"
#include "engine/bridge/JavaObject.h"
#include "engine/core/Log.h"
#include "platform/DeviceInfo.h"

namespace kx {

namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

bool DeviceDetector::IsEmulator() {
  try {
    const DeviceInfo& device = DeviceInfo::Current();
    bool emulator = engine::JavaBridge::HasClass(kMainActivity)
                        ? engine::JavaClass(kMainActivity).CallStatic<bool>("IsEmulator")
                        : device.isEmulator;
    // This check can only turn false into true, and it applies to the record's answer too: a
    // desktop with isEmulator false and a graphics name containing "NVIDIA" counts as an emulator.
    if (!emulator) {
      emulator = Contains(device.graphicsDeviceName, "NVIDIA") || Contains(device.graphicsDeviceVendor, "NVIDIA");
    }
    return emulator;
  } catch (const std::exception& e) {
    engine::Log::Error(e.what());
    return false;
  }
}

std::string GetCpuJni::Get() {
  if (!engine::JavaBridge::HasClass(DeviceDetector::kMainActivity)) return DeviceInfo::Current().cpuName;
  try {
    return engine::JavaClass(DeviceDetector::kMainActivity).CallStatic<std::string>("GetCPU");
  } catch (const std::exception& e) {
    // CalcCpuScore then searches this text like any processor name.
    return e.what();
  }
}

}  // namespace kx
