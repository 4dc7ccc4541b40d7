#pragma once
// The three small components that finish the start once the start scene is loaded.
//
// GameLauncher fixes the frame rate, creates every subsystem's manager in a fixed order around the
// loading of the configuration tables, and then hands over to the launcher script (GameReady).
// DesignContentScale applies the design content scale once per process and lowers the resolution on
// weak devices. ProcessControl keeps the UI camera dark for a set time or until the first touch.
// Main thread only; every wait is a per-frame task.

#include <string_view>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/core/Task.h"
#include "engine/render/Camera.h"

namespace kx {

class GameLauncher : public engine::ScriptComponent {
  KX_COMPONENT(GameLauncher)

 public:
  static constexpr int FrameRate = 30;
  // The managers created before the configuration load, then those created in the frame it is done,
  // by class name in their creation order (tests and the log read them).
  static const std::vector<std::string_view>& EarlyManagers();
  static const std::vector<std::string_view>& WorldManagers();

  // The managers of each group in their order; one that exists already stays as it is.
  static void CreateEarlyManagers();
  static void CreateWorldManagers();

  // Multi-touch off, then the launcher script's GameReady (once it is bound).
  static void GameReady();

  static void Register();

  void Start() override;

 private:
  engine::Task StartTask();
};

class DesignContentScale : public engine::ScriptComponent {
  KX_COMPONENT(DesignContentScale)

 public:
  // Devices scoring below this run at the low resolution.
  static constexpr int LowScoreBelow = 50;
  // True at process start; the first instance clears it, later ones (in later scenes) do nothing.
  static inline bool IsFirst = true;

  static void Register();
  static void ResetForTests() { IsFirst = true; }

  void Start() override;

 private:
  engine::Task ScaleTask();
};

class ProcessControl : public engine::ScriptComponent {
  KX_COMPONENT(ProcessControl)

 public:
  // The scene on which switching the UI camera on also asks for the bulletin.
  static constexpr const char* BulletinScene = "scene_012";

  engine::Ref<engine::Camera> m_uiCamera;
  float m_counterTime = 0;
  float m_showUITime = 0;  // scene data: seconds to keep the UI camera off
  bool m_isShowUI = false;

  // Switches the UI camera on (asking for the bulletin on BulletinScene) and this component off.
  void End();

  static void Register();

  void Start() override;
  void Update() override;
  void OnDestroy() override;
};

}  // namespace kx
