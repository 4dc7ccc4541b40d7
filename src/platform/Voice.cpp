/*
 * Passes recording and playback requests to two Java objects kept in one function-local static.
 * Recorder and Player both go through Objects, so the first operation of either kind fetches both
 * objects, and later ones reuse them until Reset empties the holder.
 */
#include "platform/Voice.h"

#include "core/SingletonRegistry.h"
#include "engine/bridge/JavaObject.h"

namespace kx {

namespace {

struct VoiceObjects {
  engine::JavaObject recorder;
  engine::JavaObject player;
};

// The first call also registers Voice::Reset with the singleton registry; the static initialiser
// keeps later calls from registering it again.
VoiceObjects& Held() {
  static VoiceObjects objects;
  static const bool registered = [] {
    SingletonRegistry::Register(&Voice::Reset);
    return true;
  }();
  (void)registered;
  return objects;
}

// Both objects, each fetched only while not yet held.
VoiceObjects& Objects() {
  VoiceObjects& held = Held();
  // The checks are separate, so if fetching the player throws, the recorder is already kept and
  // the next operation fetches just the player.
  if (held.recorder.IsNull()) {
    held.recorder = engine::JavaClass(Voice::kRecorderClass).CallStatic<engine::JavaObject>("getInstance");
  }
  if (held.player.IsNull()) {
    held.player = engine::JavaClass(Voice::kPlayerClass).CallStatic<engine::JavaObject>("getInstance");
  }
  return held;
}

const engine::JavaObject& Recorder() { return Objects().recorder; }
const engine::JavaObject& Player() { return Objects().player; }

}  // namespace

void Voice::RecordEnableSoundTouch(bool enable) { Recorder().Call("enableSoundTouch", enable); }

void Voice::RecordSetParam(int param, double value) {
  // Fetched before the switch, so even an ignored param can raise the bridge's exception.
  const engine::JavaObject& recorder = Recorder();
  switch (param) {
    case Tempo:
      recorder.Call("setTempo", value);
      break;
    case PitchSemiTones:
      recorder.Call("setPitchSemiTones", value);
      break;
    case Speed:
      recorder.Call("setSpeed", value);
      break;
    default:
      break;
  }
}

int Voice::RecordStart(const std::string& filePath) {
  Recorder().Call("start", filePath);
  // Fixed, not reported by the Java side.
  return 0;
}

int Voice::RecordStop() { return Recorder().Call<int>("stop"); }

void Voice::RecordCancel() { (void)Recorder().Call<int>("stop"); }

int Voice::RecordGetVolume() { return Recorder().Call<int>("getVolume"); }

int Voice::PlayStart(const std::string& filePath, int mode) {
  (void)mode;
  Player().Call("start", filePath);
  return 0;
}

void Voice::PlayStop() { Player().Call("stop"); }

int Voice::PlayGetVolume() { return Player().Call<int>("getVolume"); }

bool Voice::IsPlaying() { return Player().Call<bool>("isRunning"); }

void Voice::Reset() { Held() = VoiceObjects{}; }

}  // namespace kx
