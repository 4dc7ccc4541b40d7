/*
 * Carries the start from the loaded scene to the launcher script, and prepares the picture on the
 * way. The launcher's task creates one group of managers, waits for the configuration tables,
 * creates the second group and calls the script a frame later. The other two components work on
 * their own: one uses a static flag to do its work for the first instance alone, the other shares
 * a camera reference between its callbacks, so that whichever way it ends the camera is switched
 * back on.
 */
#include "launch/GameLauncher.h"

#include <string>

#include "audio/SoundKitManager.h"
#include "config/ConfigManager.h"
#include "core/GameEventManager.h"
#include "core/Util.h"
#include "core/UtilManager.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/Application.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "launch/AppConfigManager.h"
#include "net/LuaNetworkManager.h"
#include "net/NetworkManager.h"
#include "replica/NetObjectManager.h"
#include "script/LuaConfigManager.h"
#include "script/LuaLauncher.h"
#include "ui/UIManager.h"
#include "world/CameraManager.h"
#include "world/DamageManager.h"
#include "world/EffectManager.h"
#include "world/EffectWarningManager.h"
#include "world/EntityManager.h"
#include "world/EntityUIManager.h"
#include "world/MUDManager.h"
#include "world/MapManager.h"
#include "world/MaterialManager.h"
#include "world/OperateManager.h"
#include "world/TrajectoryManager.h"

namespace kx {

namespace {

// The comma fold runs from left to right, so the order of the template arguments is the order of
// creation.
template <class... Managers>
void CreateInOrder() {
  // A manager that another one's creation already made stays as it is (CreateInstance says false).
  (Managers::CreateInstance(), ...);
}

}  // namespace

// This list is separate from the template arguments in CreateEarlyManagers: a manager added,
// removed or moved there must be changed here too, or the names no longer tell the real order.
const std::vector<std::string_view>& GameLauncher::EarlyManagers() {
  static const std::vector<std::string_view> names{UtilManager::StaticClassName, GameEventManager::StaticClassName,
                                                   LuaConfigManager::StaticClassName, UIManager::StaticClassName,
                                                   ConfigManager::StaticClassName};
  return names;
}

const std::vector<std::string_view>& GameLauncher::WorldManagers() {
  static const std::vector<std::string_view> names{
      SoundKitManager::StaticClassName,   EffectWarningManager::StaticClassName, EffectManager::StaticClassName,
      EntityManager::StaticClassName,     OperateManager::StaticClassName,       MaterialManager::StaticClassName,
      NetworkManager::StaticClassName,    NetObjectManager::StaticClassName,     TrajectoryManager::StaticClassName,
      LuaNetworkManager::StaticClassName, CameraManager::StaticClassName,        DamageManager::StaticClassName,
      MUDManager::StaticClassName,        EntityUIManager::StaticClassName,      MapManager::StaticClassName};
  return names;
}

void GameLauncher::Register() { engine::ComponentRegistry::Register<GameLauncher>(); }

void GameLauncher::CreateEarlyManagers() {
  CreateInOrder<UtilManager, GameEventManager, LuaConfigManager, UIManager, ConfigManager>();
}

void GameLauncher::CreateWorldManagers() {
  CreateInOrder<SoundKitManager, EffectWarningManager, EffectManager, EntityManager, OperateManager, MaterialManager,
                NetworkManager, NetObjectManager, TrajectoryManager, LuaNetworkManager, CameraManager, DamageManager,
                MUDManager, EntityUIManager, MapManager>();
}

void GameLauncher::Start() { StartCoroutine(StartTask()); }

engine::Task GameLauncher::StartTask() {
  engine::Application::SetTargetFrameRate(FrameRate);
  CreateEarlyManagers();
  // Must follow CreateEarlyManagers, since ConfigManager is the last manager of that group.
  ConfigManager::LoadAllConfigAsync();
  // No time limit: the tables load one a frame and a loader that throws still counts as done.
  while (!ConfigManager::isDone()) co_await engine::WaitForNextFrame();
  CreateWorldManagers();
  // The script is told in a later frame than the one that created the world managers.
  co_await engine::WaitForNextFrame();
  GameReady();
}

void GameLauncher::GameReady() {
  engine::Input::SetMultiTouchEnabled(false);
  LuaLauncher::GameReady();
}

void DesignContentScale::Register() { engine::ComponentRegistry::Register<DesignContentScale>(); }

void DesignContentScale::Start() { StartCoroutine(ScaleTask()); }

engine::Task DesignContentScale::ScaleTask() {
  if (IsFirst) {
    // Cleared before the work, so if a call below throws, a later instance does not try again.
    IsFirst = false;
    Util::UpdateDesignContentScale();
    const int score = Util::GetCalcScore();
    // The bound itself is not low: a score of 49 lowers the resolution, 50 leaves it.
    if (score < LowScoreBelow) Util::SetResolutionLow();
    engine::Log::Info("SetDesignContentScale!!!!!!!!!!!!!!!!!!!!!!!!!!  " + std::to_string(score));
  }
  co_await engine::WaitForNextFrame();
}

void ProcessControl::Register() {
  engine::ComponentRegistry::Register<ProcessControl>().Field("m_showUITime", &ProcessControl::m_showUITime);
}

void ProcessControl::Start() {
  m_uiCamera = UtilManager::GetUICamera();
  // Without a UI camera there is nothing to hold dark, so the component switches itself off and
  // does not ask for the bulletin.
  if (!m_uiCamera) {
    SetEnabled(false);
    return;
  }
  if (m_showUITime > 0) m_uiCamera->SetEnabled(false);
}

void ProcessControl::Update() {
  m_counterTime += engine::Time::DeltaTime();
  // The time must be passed, not just reached: with m_showUITime at 2 and frames of 0.5 s, the
  // fourth frame brings the counter to 2.0 and nothing happens, the fifth ends the wait at 2.5. A
  // touch ends it at once, whatever the counter says.
  if ((!m_isShowUI && m_counterTime > m_showUITime) || engine::Input::GetTouchCount() > 0) End();
}

void ProcessControl::End() {
  // Through the service's message, whose handler logs a malformed bulletin window: the UI camera
  // still comes on.
  if (engine::SceneManager::GetActiveScene().GetName() == BulletinScene) AppConfigManager::ShowBulletin();
  // Tested again because the camera may have been destroyed since Start found it.
  if (m_uiCamera) m_uiCamera->SetEnabled(true);
  m_isShowUI = true;
  SetEnabled(false);
}

void ProcessControl::OnDestroy() {
  // Covers a component destroyed before End ran, which would otherwise leave the camera dark.
  // After End it changes nothing.
  if (m_uiCamera) m_uiCamera->SetEnabled(true);
}

}  // namespace kx
