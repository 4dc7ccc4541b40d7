#pragma once
// The script host's Lua environment: the binding's environment with the host's module search and
// TryDispose.
//
// Module search: `package.searchers` holds only the preload searcher (the native modules) and one
// host searcher that asks the loaders added here, in order; the file and C-library searchers are
// gone, so `require` never reads the file system or a native library outside content. A loader
// receives the module name, may rewrite it into the chunk name used for messages, and returns the
// chunk's text, or none to let the next loader try. Chunks load in text mode only. A module no
// loader finds fails as `require` fails for a module that is not found.
//
// The standard libraries are there but for what reaches the machine: `load` takes text chunks only
// (whatever mode is asked), and `loadfile`, `dofile`, `io`, `os.execute`, `os.remove`, `os.rename`,
// `os.tmpname`, `os.exit`, `os.getenv` and `package.loadlib` are absent (docs/lua-modules.md).
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "script/binding/LuaEnv.h"

namespace kx {

struct LuaLoaderList;

class LuaEnvEx : public lua::LuaEnv {
 public:
  using CustomLoader = std::function<std::optional<std::vector<std::uint8_t>>(std::string& name)>;

  // Every folder's classes (the default binder) unless another binder is given.
  explicit LuaEnvEx(const lua::Binder& binder = lua::Binder::Default());

  // True when the environment is disposed (now or before); false when a callback made from one of
  // its script functions is still held, and it stays alive.
  bool TryDispose();

  // Behind the loaders added before. InvalidOperationException once disposed.
  void AddLoader(CustomLoader loader);

 private:
  void InstallSearchers();
  void RestrictLibraries();

  // Shared with the state (the host searcher holds it), so the searcher never outlives its list.
  std::shared_ptr<LuaLoaderList> m_loaders;
};

}  // namespace kx
