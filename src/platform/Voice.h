#pragma once
// Voice recording and playback with tempo and pitch effects, through the application package's Java
// recorder ("com.kestrix.core.AudioEncoder") and player ("com.kestrix.core.AudioDecoder"). Each
// operation is one call on one of them; file paths, volume integers and stop codes belong to the
// Java side. Both objects come from their class's static getInstance() on the first operation and
// are kept; a missing class or method raises the bridge's JavaException to the caller.

#include <string>

namespace kx {

class Voice {
 public:
  static constexpr const char* kRecorderClass = "com.kestrix.core.AudioEncoder";
  static constexpr const char* kPlayerClass = "com.kestrix.core.AudioDecoder";

  // The effect that RecordSetParam sets.
  enum Param { Tempo = 0, PitchSemiTones = 1, Speed = 2 };

  static void RecordEnableSoundTouch(bool enable);
  // Any other param does nothing.
  static void RecordSetParam(int param, double value);
  static int RecordStart(const std::string& filePath);  // 0
  static int RecordStop();                              // the recorder's stop code
  static void RecordCancel();                           // stops, dropping the code
  static int RecordGetVolume();

  // mode is not passed on.
  static int PlayStart(const std::string& filePath, int mode);  // 0
  static void PlayStop();
  static int PlayGetVolume();
  static bool IsPlaying();

  // Tests: the objects are fetched again on the next operation.
  static void Reset();
};

}  // namespace kx
