#pragma once
// Who watches the launch besides its own screen (a console view, a tool): every start-up step as
// it is reached (whether or not its report goes out), every panel or dialog of the launcher shown
// or hidden, and the download progress the launcher displays. One observer at a time, held as the
// launch services hold their listeners (ListenerHandle). Main thread only; an observer must not
// call back into the launcher from these calls.

#include <cstdint>
#include <string>

#include "launch/ListenerHandle.h"

namespace engine {
class GameObject;
}

namespace kx {

class ILaunchObserver {
 public:
  virtual ~ILaunchObserver() = default;
  // A start-up step id (StartupContants).
  virtual void OnLaunchStep(int eventId) = 0;
  // After the launcher set the object's active state; its texts are already filled.
  virtual void OnLaunchPanel(const engine::GameObject& panel, bool shown) = 0;
  // type: PatchCollectionContants::type_event_patch or type_event_main_pkg; speed in bytes a second.
  virtual void OnLaunchProgress(int type, const std::string& name, std::int64_t curBytes, std::int64_t totalBytes,
                                std::int64_t speed) = 0;
};

class LaunchObserver {
 public:
  static ListenerHandle<ILaunchObserver> Current;

  static void Step(int eventId) { Current.Notify(&ILaunchObserver::OnLaunchStep, eventId); }
  static void Panel(const engine::GameObject& panel, bool shown) {
    Current.Notify(&ILaunchObserver::OnLaunchPanel, panel, shown);
  }
  static void Progress(int type, const std::string& name, std::int64_t curBytes, std::int64_t totalBytes,
                       std::int64_t speed) {
    Current.Notify(&ILaunchObserver::OnLaunchProgress, type, name, curBytes, totalBytes, speed);
  }
};

}  // namespace kx
