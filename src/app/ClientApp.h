#pragma once
// Boots the engine and the system, runs frames until a quit request or the frame limit, then shuts
// everything down. Grows with every subsystem.

#include <atomic>

#include "app/ClientOptions.h"

namespace kxapp {

class ClientApp {
 public:
  explicit ClientApp(ClientOptions options);
  // Returns the process exit code.
  int Run();
  // Safe from a signal handler or another thread: the loop stops after the current frame.
  static void RequestStop();

 private:
  void Boot();
  // Once per frame until the content's start has finished.
  void StepContentStart();
  void Shutdown();
  ClientOptions m_options;
  long m_frames = 0;
  bool m_contentStarting = false;
  static std::atomic<bool> s_stopRequested;
};

}  // namespace kxapp
