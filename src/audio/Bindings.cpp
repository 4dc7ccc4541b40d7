// The audio layer as scripts use it: the sound manager facade, all static. The audio manager, its
// sources and the ambient components are not script-visible; the scene components are registered
// here with their fields.

#include <cstdint>
#include <string>

#include "audio/AmbientSoundGroup.h"
#include "audio/AmbientSoundProbeGroup.h"
#include "audio/SoundKitManager.h"
#include "engine/core/GameObject.h"
#include "script/binding/Bind.h"

namespace kx {

namespace {

using lua::Out;
using lua::Pick;

void BindSoundKit(lua::Binder& binder) {
  using S = SoundKitManager;
  using engine::GameObject;
  binder.Class<S>("SoundKitManager")
      .Base<engine::Component>()
      .StaticMethod("IsInitialized", &S::IsInitialized)
      .StaticMethod("Initialized", &S::Initialized)
      .StaticMethod("GetAudioIsLoad", &S::GetAudioIsLoad)
      .StaticMethod("LoadFilePackage", &S::LoadFilePackage, Out<1>{})  // ok, packageID = LoadFilePackage(path)
      .StaticMethod("UnloadFilePackage", &S::UnloadFilePackage)
      .StaticMethod("UnloadAllFilePackages", &S::UnloadAllFilePackages)
      .StaticMethod("LoadBank", Pick<void(const std::string&)>(&S::LoadBank))
      .Overload(Pick<void(const std::string&, bool, bool)>(&S::LoadBank))
      .StaticMethod("UnloadBank", &S::UnloadBank)
      .StaticMethod("InitConfig", &S::InitConfig)
      .StaticMethod("AudioEnable", &S::AudioEnable)
      .StaticMethod("BGMEnable", &S::BGMEnable)
      .StaticMethod("PlayAudio", &S::PlayAudio)
      .StaticMethod("PlayBGM", &S::PlayBGM)
      .StaticMethod("PostEvent", Pick<std::uint32_t(const std::string&)>(&S::PostEvent))
      .Overload(Pick<std::uint32_t(const std::string&, GameObject*)>(&S::PostEvent))
      .StaticMethod("SetState", Pick<void(std::uint32_t, std::uint32_t)>(&S::SetState))
      .Overload(Pick<void(const std::string&, const std::string&)>(&S::SetState))
      .StaticMethod("SetSwitch", Pick<void(std::uint32_t, std::uint32_t, GameObject*)>(&S::SetSwitch))
      .Overload(Pick<void(const std::string&, const std::string&, GameObject*)>(&S::SetSwitch))
      .StaticMethod("SetRTPCValue", &S::SetRTPCValue)
      .StaticMethod("SetBGMVolume", &S::SetBGMVolume)
      .StaticMethod("BreakEvent", &S::BreakEvent)
      .StaticMethod("StopEvent", &S::StopEvent)
      .StaticMethod("Deinitialize", &S::Deinitialize);
}

}  // namespace

void RegisterAudioBindings(lua::Binder& binder) {
  // Scenes place these by class name, so the component registry must know them.
  AmbientSound::Register();
  AmbientSoundProbeGroup::Register();
  AmbientSoundGroup::Register();
  SoundKitInitializerFix::Register();
  BindSoundKit(binder);
}

}  // namespace kx
