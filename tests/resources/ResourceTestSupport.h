#pragma once
// The resource manager tests' fixture: a fresh engine, an application root of its own, and a
// base package main.zip written from bundles built in code (stored or deflated entries) together
// with the manifest bundle "main" that lists every bundle's dependencies.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Application.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/core/Component.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/render/Sprite.h"
#include "engine/core/Stopwatch.h"
#include "native/zip/ZipWriter.h"
#include "resources/ResourceManager.h"
#include "support/TestSupport.h"

namespace kxtest {

using Bytes = std::vector<std::uint8_t>;

// Stands in for the UI image that priority assets fill: it counts how often its sprite is set.
class TestImage : public engine::Component {
  KX_COMPONENT(TestImage)

 public:
  engine::Ref<engine::Sprite> sprite;
  int setCount = 0;

  static void Register() { engine::ComponentRegistry::Register<TestImage>(); }
};

class ResourceTest : public EngineTest {
 protected:
  struct Entry {
    std::string name;
    Bytes bytes;
    bool deflated;
  };

  void SetUp() override {
    EngineTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_root = std::filesystem::temp_directory_path() /
             ("kxrt-res-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
              std::to_string(::getpid()));
    std::filesystem::remove_all(m_root);
    std::filesystem::create_directories(m_root);
    engine::Application::SetRootPath(m_root.string());
  }

  void TearDown() override {
    EngineTest::TearDown();  // the engine reset stops the manager with its holder
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }

  // A bundle of the package, listed in the manifest with its direct dependencies.
  void AddBundle(const engine::AssetBundleBuilder& builder, std::vector<std::string> dependencies = {},
                 bool deflated = false) {
    AddEntry(builder.GetBundleName(), builder.Build(), deflated);
    m_manifest.AddManifestEntry(builder.GetBundleName(), std::move(dependencies));
  }
  // A bundle of text assets "<prefix>/<asset>.txt" whose texts are their own paths.
  void AddTextBundle(const std::string& name, const std::vector<std::string>& assets,
                     std::vector<std::string> dependencies = {}, bool deflated = false) {
    engine::AssetBundleBuilder b(name);
    for (const std::string& asset : assets) b.AddText(asset, asset);
    AddBundle(b, std::move(dependencies), deflated);
  }
  void AddEntry(std::string name, Bytes bytes, bool deflated = false) {
    m_entries.push_back({std::move(name), std::move(bytes), deflated});
  }

  // The package's bytes: the entries, then "main" (unless withManifest is false).
  Bytes PackageBytes(bool withManifest = true) const {
    native::zip::ZipWriter zip;
    for (const Entry& e : m_entries) {
      if (e.deflated) {
        zip.AddDeflated(e.name, e.bytes);
      } else {
        zip.AddStored(e.name, e.bytes);
      }
    }
    if (withManifest) zip.AddStored("main", m_manifest.Build());
    return zip.Finish();
  }

  // Writes data/main.zip and starts the manager on it.
  void Start(bool withManifest = true) {
    WriteFile(DataFile("main.zip"), PackageBytes(withManifest));
    kx::ResourceManager::Initialize();
  }

  std::string DataFile(const std::string& name) const { return (m_root / "data" / name).string(); }
  std::string RootFile(const std::string& name) const { return (m_root / name).string(); }

  static void WriteFile(const std::string& path, const Bytes& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  static void Frames(int count = 1) {
    for (int i = 0; i < count; ++i) engine::Engine::RunFrame(1.0f / 30.0f);
  }

  // The log lines, in order, of one type that contain the text.
  std::vector<std::string> Lines(engine::LogType type, std::string_view contains = {}) const {
    std::vector<std::string> out;
    for (const engine::LogEntry& e : log.Entries()) {
      if (e.type == type && e.message.find(contains) != std::string::npos) out.push_back(e.message);
    }
    return out;
  }

  std::filesystem::path m_root;
  std::vector<Entry> m_entries;
  engine::AssetBundleBuilder m_manifest{"main"};
};

// A clock for the callback budget: a test moves it on by hand.
class FakeTicks {
 public:
  FakeTicks() {
    engine::Stopwatch::SetTickSource([this] { return m_now; });
  }
  ~FakeTicks() { engine::Stopwatch::ResetTickSource(); }
  FakeTicks(const FakeTicks&) = delete;
  FakeTicks& operator=(const FakeTicks&) = delete;

  void AdvanceMs(double ms) { m_now += static_cast<std::int64_t>(ms * 1.0e6); }

 private:
  std::int64_t m_now = 1'000'000'000;
};

}  // namespace kxtest
