#pragma once
// The two queries of the application's own Android main activity that the device rating asks:
// whether the device is an emulator and what its processor is called. When that class is not on
// the Java bridge (always so on Linux), the settable device record answers in its place, so a
// desktop is rated as the record describes it. Neither query raises to its caller. Main thread only.

#include <string>

namespace kx {

class DeviceDetector {
 public:
  static constexpr const char* kMainActivity = "com.zefto.mylibrary.MainActivity";

  // The activity's IsEmulator(), else true anyway when the graphics device's name or vendor
  // contains "NVIDIA". A failed call is logged as an error and answers false.
  static bool IsEmulator();
};

class GetCpuJni {
 public:
  // The activity's GetCPU() ("" for null); a failed call answers the error's text.
  static std::string Get();
};

}  // namespace kx
