#pragma once
// Helpers of the asset bundle tests: a component with fields of every kind that templates and scenes
// set, hand-made bundle bytes for damaged inputs, and a scratch folder.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "engine/assets/AssetBundleFile.h"
#include "engine/core/Component.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/render/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector3.h"

namespace kxtest {

// Remembers what its fields held when it awoke, so tests see that fields come before Awake.
class BundleProbe : public engine::Component {
  KX_COMPONENT(BundleProbe)

 public:
  void Awake() override {
    ++m_awakeCount;
    m_speedAtAwake = m_speed;
    m_targetAtAwake = m_target.Get() != nullptr;
  }

  float m_speed = 0.0f;
  std::string m_label;
  engine::Vector3 m_offset;
  bool m_flag = false;
  engine::Ref<engine::Transform> m_target;
  engine::Ref<engine::GameObject> m_other;
  engine::Ref<engine::Sprite> m_icon;
  engine::Ref<engine::TextAsset> m_text;
  engine::Ref<engine::GameObject> m_prefab;

  int m_awakeCount = 0;
  float m_speedAtAwake = -1.0f;
  bool m_targetAtAwake = false;

  static void Register() {
    engine::ComponentRegistry::Register<BundleProbe>()
        .Field("m_speed", &BundleProbe::m_speed)
        .Field("m_label", &BundleProbe::m_label)
        .Field("m_offset", &BundleProbe::m_offset)
        .Field("m_flag", &BundleProbe::m_flag)
        .Field("m_target", &BundleProbe::m_target)
        .Field("m_other", &BundleProbe::m_other)
        .Field("m_icon", &BundleProbe::m_icon)
        .Field("m_text", &BundleProbe::m_text)
        .Field("m_prefab", &BundleProbe::m_prefab);
  }
};

// A bundle from a hand-written table of contents and payload area, for inputs the builder refuses
// to write. `patch` adjusts the header before it is written.
inline std::vector<std::uint8_t> ComposeBundle(std::string_view toc, std::string_view payloads = {},
                                               void (*patch)(engine::AssetBundleFile::Header&) = nullptr) {
  engine::AssetBundleFile::Header h;
  h.tocOffset = engine::AssetBundleFile::kHeaderSize;
  h.tocSize = toc.size();
  h.totalSize = h.tocOffset + toc.size() + payloads.size();
  if (patch != nullptr) patch(h);
  std::vector<std::uint8_t> out(engine::AssetBundleFile::kHeaderSize);
  engine::AssetBundleFile::WriteHeader(h, out.data());
  out.insert(out.end(), toc.begin(), toc.end());
  out.insert(out.end(), payloads.begin(), payloads.end());
  return out;
}

// A folder of its own per test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_path = std::filesystem::temp_directory_path() /
             ("kx-bundles-" + std::to_string(::getpid()) + "-" + (info != nullptr ? info->name() : "x"));
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string File(std::string_view name) const { return (m_path / name).string(); }
  std::string Write(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
    const std::string path = File(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

 private:
  std::filesystem::path m_path;
};

}  // namespace kxtest
