#include "app/ClientApp.h"

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "config/ConfigManager.h"
#include "config/Strings.h"
#include "core/GameEventManager.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Time.h"
#include "resources/ResourceManager.h"

namespace kxapp {

std::atomic<bool> ClientApp::s_stopRequested{false};

ClientApp::ClientApp(ClientOptions options) : m_options(std::move(options)) {}

void ClientApp::RequestStop() { s_stopRequested.store(true); }

void ClientApp::Boot() {
  engine::Application::SetRootPath(m_options.root);
  engine::Application::SetTargetFrameRate(m_options.frameRate);
  engine::Log::Info(fmt::format("kxclient: starting (frame rate {0}{1}, data root {2})", m_options.frameRate,
                                m_options.fast ? ", fast" : "", m_options.root));
  // The core managers; later subsystems add theirs here in start-up order.
  kx::GameEventManager::Instance();
  engine::Log::Info("kxclient: core managers ready");
  if (!m_options.content) return;
  // The content: the base package, then its configuration tables, one per frame.
  kx::ResourceManager::SetPackagePath(*m_options.content);
  kx::ResourceManager::Initialize();
  kx::ConfigManager::RegisterSystemLoaders();
  kx::ConfigManager::Instance();
  kx::ConfigManager::LoadAllConfigAsync();
  engine::Log::Info(fmt::format("kxclient: {0}", kx::Strings::Instance()->Get("loading_tables")));
  m_contentStarting = true;
}

void ClientApp::StepContentStart() {
  if (!m_contentStarting || !kx::ConfigManager::isDone()) return;
  m_contentStarting = false;
  engine::Log::Info(fmt::format("kxclient: configuration tables loaded ({0}) by frame {1}; {2}",
                                kx::ConfigManager::Loaders().size(), m_frames,
                                kx::Strings::Instance()->Get("demo_title")));
}

void ClientApp::Shutdown() {
  if (m_options.content) kx::ResourceManager::Deinitialize();
  engine::Engine::Quit();
  engine::PlayerPrefs::Flush();
  engine::Log::Info(fmt::format("kxclient: stopped after {0} frames, {1:.2f} s of engine time", m_frames,
                                engine::Time::GetTime()));
}

int ClientApp::Run() {
  Boot();
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto next = start;
  auto lastReport = start;
  long framesAtReport = 0;
  while (!s_stopRequested.load() && !engine::Application::IsQuitRequested()) {
    if (m_options.frames && m_frames >= *m_options.frames) break;
    // Fixed steps keep the engine clock deterministic; pacing only decides when they run.
    const int rate = engine::Application::TargetFrameRate() > 0 ? engine::Application::TargetFrameRate() : 30;
    const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    engine::Engine::RunFrame(1.0f / static_cast<float>(rate));
    ++m_frames;
    StepContentStart();
    const auto now = Clock::now();
    if (!m_options.quiet && now - lastReport >= std::chrono::seconds(1)) {
      const double seconds = std::chrono::duration<double>(now - lastReport).count();
      engine::Log::Info(fmt::format("kxclient: frame {0}, {1:.1f} frames per second", m_frames,
                                    (m_frames - framesAtReport) / seconds));
      lastReport = now;
      framesAtReport = m_frames;
    }
    if (!m_options.fast) {
      next += step;
      if (next < now) next = now;  // a slow frame does not make the next ones rush
      std::this_thread::sleep_until(next);
    }
  }
  Shutdown();
  return 0;
}

}  // namespace kxapp
