#pragma once
// The settings records the sound engine starts with. Sizes are in bytes. The defaults are this
// engine's own; callers overwrite the fields they care about.

#include <cstdint>
#include <string>

namespace native::sound {

struct MemorySettings {
  std::uint32_t maxNumPools = 20;
};

struct DeviceSettings {
  std::uint32_t ioMemorySize = 2u * 1024u * 1024u;
  std::uint32_t granularity = 32u * 1024u;
};

struct StreamMgrSettings {
  std::uint32_t memorySize = 64u * 1024u;
};

struct InitSettings {
  std::uint32_t defaultPoolSize = 1024u * 1024u;
  std::uint32_t monitorPoolSize = 256u * 1024u;
  std::uint32_t monitorQueuePoolSize = 64u * 1024u;
  std::uint32_t maxNumPaths = 255;
};

struct PlatformInitSettings {
  std::uint32_t lowerEngineDefaultPoolSize = 1024u * 1024u;
  float lowerEngineDefaultPoolRatioThreshold = 1.0f;  // in (0, 1]
};

struct MusicSettings {
  float streamingLookAheadRatio = 1.0f;
};

struct SpatialAudioInitSettings {
  std::uint32_t poolSize = 1024u * 1024u;
  std::uint32_t maxSoundPropagationDepth = 8;
  std::uint32_t diffractionFlags = 11;
};

// Everything Init takes, kept by the engine as given so tests and a debug view can read it.
struct EngineSettings {
  MemorySettings memory;
  DeviceSettings device;
  StreamMgrSettings stream;
  InitSettings init;
  PlatformInitSettings platform;
  MusicSettings music;
  SpatialAudioInitSettings spatial;
  std::uint32_t preparePoolSize = 0;  // 0: no prepare pool
  std::string gameName;
};

}  // namespace native::sound
