// What the level switch exposes to scripts.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;

// Names the static members of SceneManager that scripts can use and passes them to ExpectExposed.
// The actions are properties, so scripts can reach them as values, while the last five rows are
// functions to call.
const kxtest::Exposed kRows[] = {
    {"SceneManager", "SwitchSceneAction", kStaticProp},
    {"SceneManager", "ExitSceneAction", kStaticProp},
    {"SceneManager", "EnterSceneAction", kStaticProp},
    {"SceneManager", "ProgressSceneAction", kStaticProp},
    {"SceneManager", "LeaveSceneAction", kStaticProp},
    {"SceneManager", "PauseSceneAction", kStaticProp},
    {"SceneManager", "LoadSceneFailedAction", kStaticProp},
    {"SceneManager", "LoadLevel", kStatic},
    {"SceneManager", "LeaveLevel", kStatic},
    {"SceneManager", "LoadLevelReset", kStatic},
    {"SceneManager", "SocketError", kStatic},
    {"SceneManager", "CheckCurScene", kStatic},
};

// Only exposure is checked; no level is loaded and no action is raised.
TEST(SceneCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace
