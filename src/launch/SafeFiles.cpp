/*
 * Guards what the content update does to the disk. SafeRemoveTree resolves both the persistent
 * data folder and the target, compares them component by component, and deletes only after that
 * check passes. The other functions vet a single file name, replace a file through the engine, and
 * flush a folder.
 */
#include "launch/SafeFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/Logger.h"
#include "engine/core/Application.h"
#include "engine/core/AtomicFile.h"

namespace kx {

namespace fs = std::filesystem;

bool IsSafeFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

namespace {

// The path with every existing folder on the way resolved, the last component kept as it is.
fs::path ResolvedParent(const fs::path& path) {
  const fs::path normal = path.lexically_normal();
  fs::path name = normal.filename();
  fs::path parent = normal.parent_path();
  if (name.empty()) {  // "a/b/" normalises to "a/b/": take its last real component
    name = parent.filename();
    parent = parent.parent_path();
  }
  return fs::weakly_canonical(parent) / name;
}

// Compares whole components, not text, so /data/app2 does not count as inside /data/app. The root
// itself is refused as well, since a named component must follow it.
bool StrictlyInside(const fs::path& target, const fs::path& root) {
  auto t = target.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++t) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (t == target.end() || *t != *r) return false;
  }
  for (; t != target.end(); ++t) {
    if (!t->empty() && *t != "." && *t != "..") return true;
  }
  return false;
}

}  // namespace

bool SafeRemoveTree(const std::string& target) {
  const std::string rootText = engine::Application::PersistentDataPath();
  const fs::path root(rootText);
  // Checked before resolving, because a relative path would be resolved against the current
  // working directory.
  if (rootText.empty() || !root.is_absolute()) {
    Logger::LogError("[SafeRemoveTree] refused: the persistent data folder is not absolute: " + rootText);
    return false;
  }
  const fs::path path(target);
  if (target.empty() || !path.is_absolute()) {
    Logger::LogError("[SafeRemoveTree] refused: not an absolute path: " + target);
    return false;
  }
  // Both sides are resolved so that they stay comparable when the root is itself reached through a
  // symbolic link.
  const fs::path resolvedRoot = fs::weakly_canonical(root);
  const fs::path resolvedTarget = ResolvedParent(path);
  if (!StrictlyInside(resolvedTarget, resolvedRoot)) {
    Logger::LogError("[SafeRemoveTree] refused: outside the persistent data folder: " + target);
    return false;
  }
  // Deletes the resolved path, the very one that was checked. An absent target removes nothing and
  // still returns true; failures throw, so callers need a handler.
  fs::remove_all(resolvedTarget);
  return true;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string& error) {
  // One implementation for every cache and preference file: the engine's.
  return engine::WriteFileAtomically(path, bytes, error);
}

// A rename may not survive a power loss until the folder holding the entry is flushed. O_DIRECTORY
// makes the open fail on anything but a folder.
bool FlushDirectory(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace kx
