/*
 * Starts one bundle read and lets the caller poll the engine's request for the result. Start asks
 * PhysFS how the bundle is stored: with direct access the engine reads the file itself from an
 * offset, while a compressed bundle is read in full within the call and passed on from memory.
 * Until a Start succeeds there is no request, so IsDone answers false and AssetBundle null.
 */
#include "resources/LoadTask.h"

#include <exception>
#include <span>

#include "core/Logger.h"
#include "resources/ResourceManager.h"
#include "vfs/PhysFS.h"
#include "vfs/PhysFSFileStream.h"

namespace kx {

// Tasks overwrite each other's bytes here, so nothing may rely on the contents once Start has
// returned.
std::vector<std::uint8_t>& LoadTask::BUFFER() {
  static std::vector<std::uint8_t> buffer(static_cast<std::size_t>(BUFFER_SIZE));
  return buffer;
}

LoadTask::LoadTask(std::string bundleName) : m_BundleName(std::move(bundleName)) {}

bool LoadTask::Start() {
  std::uint64_t offset = 0;
  std::string& realFile = ResourceManager::FileName();
  const PhysFSFileState state = PhysFS::GetDirectFile(m_BundleName, realFile, offset);
  switch (state) {
    case PhysFSFileState::DirectAccess:
      m_Request = engine::AssetBundle::LoadFromFileAsync(realFile, 0, offset);
      return true;
    case PhysFSFileState::Compressed:
      try {
        KX_LOGGER_WARNING("[Async]" + m_BundleName + " will load from memory");
        PhysFSFileStream stream(m_BundleName, PhysFSFileMode::Read);
        const std::int64_t length = stream.Length();
        std::vector<std::uint8_t> own;
        std::vector<std::uint8_t>* buffer = &BUFFER();
        // A bundle of exactly 1048576 bytes still uses the shared buffer; one byte more gets its
        // own vector, freed when this block is left.
        if (length > BUFFER_SIZE) {
          own.resize(static_cast<std::size_t>(length));
          buffer = &own;
        }
        const std::int32_t read = stream.Read(*buffer, 0, static_cast<std::int32_t>(length));
        // A short read counts as failure, so a truncated bundle never reaches the engine.
        if (read < length) {
          KX_LOGGER_ERROR("Error reading " + m_BundleName + " " + std::to_string(read) + " readed, " +
                          std::to_string(length) + " expected");
          stream.Dispose();
          return false;
        }
        // Exactly the bytes just read: the shared buffer's tail holds earlier bundles. The engine
        // takes its copy before this returns.
        m_Request = engine::AssetBundle::LoadFromMemoryAsync(
            std::span<const std::uint8_t>(buffer->data(), static_cast<std::size_t>(read)));
        stream.Dispose();
        return true;
      } catch (const std::exception& e) {
        KX_LOGGER_ERROR(std::string("Exception ") + e.what());
        return false;
      }
    case PhysFSFileState::NotExists:
      KX_LOGGER_ERROR("[Async]" + m_BundleName + " file not exists");
      return false;
  }
  return false;
}

engine::AssetBundle* LoadTask::AssetBundle() const {
  return m_Request && m_Request->IsDone() ? m_Request->GetAssetBundle() : nullptr;
}

// A null AssetBundle() can mean pending or failed; once this is true, null means the engine made
// no bundle.
bool LoadTask::IsDone() const { return m_Request && m_Request->IsDone(); }

}  // namespace kx
