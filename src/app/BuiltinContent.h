#pragma once
// The application's built-in resources, shipped in the content package as the bundle
// "builtin.bundle": each data record and each text of it becomes the built-in resource named by its
// file's short name (builtin/vek_us_cn.data.json is "vek_us_cn", builtin/StartupLanguageCfg.xml
// "StartupLanguageCfg"), a record with its class and JSON. They are registered
// before anything is mounted, because the start-up hook reads the app configuration first.

#include <optional>
#include <string>

namespace kxapp {

constexpr const char* kBuiltinBundle = "builtin.bundle";

// Registers the records and texts of the package's built-in bundle and returns how many; 0 when the package
// has no such bundle. The reason when the bundle is there but cannot be read (compressed, damaged).
struct BuiltinContentResult {
  int registered = 0;
  std::optional<std::string> error;
};
BuiltinContentResult RegisterBuiltinContent(const std::string& packagePath);

// The launcher scene is built into the application as well: the package carries it as the scene
// bundle below, read in place before anything is mounted, and its scene becomes the built-in scene
// "main" (build index 0) that the start and every soft restart load.
constexpr const char* kLauncherSceneBundle = "assets/arts/scenes/main.scene";
// registered: 1 when the package has the launcher scene (0 without: the scripts then start without a
// launch); the reason when the bundle is there but cannot be read or holds no usable scene.
BuiltinContentResult RegisterLauncherScene(const std::string& packagePath);

}  // namespace kxapp
