// The members of the sound manager facade that scripts see.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

// Lists the sound manager's members by name and passes them to the shared exposure check. Each row
// is kStatic, since scripts call the manager with a dot and without an instance, as in
// SoundKitManager.LoadBank(bank).
const Exposed kRows[] = {
    {"SoundKitManager", "IsInitialized", kStatic}, {"SoundKitManager", "Initialized", kStatic},
    {"SoundKitManager", "GetAudioIsLoad", kStatic}, {"SoundKitManager", "LoadFilePackage", kStatic},
    {"SoundKitManager", "UnloadFilePackage", kStatic}, {"SoundKitManager", "UnloadAllFilePackages", kStatic},
    {"SoundKitManager", "LoadBank", kStatic}, {"SoundKitManager", "UnloadBank", kStatic},
    {"SoundKitManager", "InitConfig", kStatic}, {"SoundKitManager", "AudioEnable", kStatic},
    {"SoundKitManager", "BGMEnable", kStatic}, {"SoundKitManager", "PlayAudio", kStatic},
    {"SoundKitManager", "PlayBGM", kStatic}, {"SoundKitManager", "PostEvent", kStatic},
    {"SoundKitManager", "SetState", kStatic}, {"SoundKitManager", "SetSwitch", kStatic},
    {"SoundKitManager", "SetRTPCValue", kStatic}, {"SoundKitManager", "SetBGMVolume", kStatic},
    {"SoundKitManager", "BreakEvent", kStatic}, {"SoundKitManager", "StopEvent", kStatic},
    {"SoundKitManager", "Deinitialize", kStatic},
};

// IsInitialized and Initialized are separate names and need a row each. Rows cover names and kinds
// only; playing a sound is tested through the fixture in AudioBindingsTest.
TEST(AudioCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace
