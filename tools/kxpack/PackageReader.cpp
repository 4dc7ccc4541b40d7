/*
 * Looks inside finished packages: it tells a bundle from a zip, lists either, and reads single
 * entries or text assets. Zip work goes through the global PhysFS search path and bundle work
 * through the engine's loader, so ZipMount and LoadedBundle tie these outside effects to a scope
 * and undo them on return or throw. An offset lets a package sit inside a larger file. Calls share
 * no state of their own, but during a zip call the mount is visible to the whole process.
 */
#include "kxpack/PackageReader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/assets/AssetBundle.h"
#include "engine/core/Exceptions.h"
#include "engine/core/Log.h"
#include "engine/assets/TextAsset.h"
#include "native/physfs/Physfs.h"
#include "vfs/PhysFS.h"
#include "vfs/PhysFSFileStream.h"

namespace kxpack {
namespace {

// Offset 0 is the ordinary case of a package that fills its file, so messages mention only other
// offsets.
std::string Where(const std::string& file, std::uint64_t offset) {
  return "'" + file + "'" + (offset != 0 ? " at offset " + std::to_string(offset) : std::string());
}

// The file system would mount a folder as a tree of its own, and a stream reads it as empty: only a
// file is a package or a bundle.
void RequireFile(const std::string& file) {
  // The error_code overload does not throw. If the path is missing or cannot be queried, the check
  // passes and the later open or mount reports the failure.
  std::error_code error;
  if (std::filesystem::is_directory(file, error)) {
    throw engine::IOException("'" + file + "' is a directory, not a package or a bundle");
  }
}

// The package mounted in front of the search path for as long as this lives; the library is started
// for it and stopped again when nobody else had started it.
class ZipMount {
 public:
  ZipMount(const std::string& file, std::uint64_t offset, std::uint64_t length) : m_file(file) {
    RequireFile(file);
    // The facade mounts 32-bit ranges.
    if (offset > std::numeric_limits<std::uint32_t>::max() || length > std::numeric_limits<std::uint32_t>::max()) {
      // Without this check the casts below would wrap: an offset of 4294967296 would become 0 and
      // mount the wrong place.
      throw engine::ArgumentException(
          "the range " + std::to_string(offset) + "+" + std::to_string(length) + " does not fit a mount", "offset");
    }
    // Must be read before Initialize, after which the library counts as started whoever did it.
    m_startedLibrary = !native::physfs::IsInit();
    kx::PhysFS::Initialize();
    if (!kx::PhysFS::AddToSearchPath(file, false, static_cast<std::uint32_t>(offset),
                                     static_cast<std::uint32_t>(length), PackageReader::MountAlias)) {
      // The reason is fetched before Stop, since shutting the library down discards its error
      // state. Stop is called by hand because a destructor does not run for an object whose
      // constructor throws.
      const std::string why = native::physfs::LastError();
      Stop();
      throw engine::IOException(Where(file, offset) + " is not a readable zip package (" + why + ")");
    }
  }
  ~ZipMount() {
    // The mount is removed first, while the library is still running; Stop may then shut it down.
    kx::PhysFS::RemoveFromSearchPath(m_file, PackageReader::MountAlias);
    Stop();
  }
  ZipMount(const ZipMount&) = delete;
  ZipMount& operator=(const ZipMount&) = delete;

  // A file of this package, not of another mount.
  bool Holds(const std::string& name) const {
    // Other mounts can supply the same name, so existence alone is not enough. GetRealDir tells
    // which mount provides the file, and that is compared with the path this object mounted.
    if (!kx::PhysFS::Exists(name) || kx::PhysFS::IsDirectory(name)) return false;
    const auto real = kx::PhysFS::GetRealDir(name);
    return real && *real == m_file;
  }

 private:
  void Stop() {
    // A library that was already running belongs to someone else and is left alone.
    if (m_startedLibrary) kx::PhysFS::Deinitialize();
  }

  std::string m_file;
  bool m_startedLibrary = false;
};

// Collects file paths depth first. A folder listing merges the mounts on the search path, so
// folders are entered whoever supplies them and the files are filtered through Holds.
void Walk(const ZipMount& mount, const std::string& folder, std::vector<std::string>& out) {
  for (const std::string& name : kx::PhysFS::EnumerateFiles(folder)) {
    // The root is the empty string; joining it as usual would give names a leading '/'.
    const std::string path = folder.empty() ? name : folder + "/" + name;
    if (kx::PhysFS::IsDirectory(path)) {
      Walk(mount, path, out);
    } else if (mount.Holds(path)) {
      out.push_back(path);
    }
  }
}

// Returns the complete entry or throws. Its messages leave out the entry and package names, which
// ReadZipEntry adds.
std::vector<std::uint8_t> ReadWhole(const std::string& name) {
  kx::PhysFSFileStream stream(name, kx::PhysFSFileMode::Read);
  const std::int64_t length = stream.Length();
  // The stream counts in 32 bits.
  if (length > std::numeric_limits<std::int32_t>::max()) throw engine::IOException("the entry is too large");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  std::int32_t done = 0;
  // A read may return fewer bytes than asked, so it repeats until the length is reached. A result
  // of 0 or less ends the loop, and the count check after it turns the shortfall into an error.
  while (done < static_cast<std::int32_t>(length)) {
    const std::int32_t n = stream.Read(bytes, done, static_cast<std::int32_t>(length) - done);
    if (n <= 0) break;
    done += n;
  }
  stream.Close();
  if (done != length) {
    throw engine::IOException("read " + std::to_string(done) + " of " + std::to_string(length) + " bytes");
  }
  return bytes;
}

// The loaded bundle, unloaded with everything made from it when this goes.
class LoadedBundle {
 public:
  LoadedBundle(const std::string& file, std::uint64_t offset) {
    RequireFile(file);
    // The loader signals failure with a null pointer and explains it only in the log. Capturing
    // must therefore begin before the load, so that errors and exceptions can be joined into the
    // message.
    engine::LogCapture capture;
    m_bundle = engine::AssetBundle::LoadFromFile(file, 0, offset);
    if (m_bundle == nullptr) {
      std::string why;
      for (const engine::LogEntry& e : capture.Entries()) {
        if (e.type == engine::LogType::Error || e.type == engine::LogType::Exception) {
          why += (why.empty() ? "" : "; ") + e.message;
        }
      }
      throw engine::IOException(Where(file, offset) + " is not a readable bundle" +
                                (why.empty() ? std::string() : " (" + why + ")"));
    }
  }
  // Needs no null check: when loading fails the constructor throws, and this destructor is not
  // run.
  ~LoadedBundle() { m_bundle->Unload(true); }
  LoadedBundle(const LoadedBundle&) = delete;
  LoadedBundle& operator=(const LoadedBundle&) = delete;

  engine::AssetBundle* operator->() const { return m_bundle; }

 private:
  engine::AssetBundle* m_bundle = nullptr;
};

std::string WithoutExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot inside a folder name is not an extension, nor is one that starts the file name. Without
  // a slash, slash + 1 wraps from npos to 0, so ".lua" is kept by the same test that keeps
  // "ui/.lua"; "ui/a.lua" becomes "ui/a".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) return path;
  return path.substr(0, dot);
}

}  // namespace

// Only the bundle magic is tested. Anything else, including a file too short to hold four bytes at
// the offset, is reported as Zip, and a wrong guess shows up when the mount fails.
PackageKind PackageReader::Detect(const std::string& file, std::uint64_t offset) {
  RequireFile(file);
  std::ifstream in(file, std::ios::binary);
  if (!in) throw engine::IOException("cannot open '" + file + "'");
  char magic[4] = {};
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(magic, sizeof magic);
  const bool bundle = in.gcount() == 4 && std::equal(magic, magic + 4, engine::AssetBundleFile::kMagic);
  return bundle ? PackageKind::Bundle : PackageKind::Zip;
}

std::vector<ZipEntryInfo> PackageReader::ListZip(const std::string& file, std::uint64_t offset, std::uint64_t length) {
  // Declared first so that it is destroyed last, after the streams opened on its entries have
  // closed.
  const ZipMount mount(file, offset, length);
  std::vector<std::string> names;
  Walk(mount, "", names);
  // Sorting makes the listing independent of the order in which the file system enumerates.
  std::sort(names.begin(), names.end());
  std::vector<ZipEntryInfo> out;
  for (const std::string& name : names) {
    ZipEntryInfo info;
    info.name = name;
    try {
      // The entry is opened only to learn its size; no contents are read.
      kx::PhysFSFileStream stream(name, kx::PhysFSFileMode::Read);
      info.size = stream.Length();
    } catch (const engine::IOException& e) {
      throw engine::IOException("cannot open '" + name + "' in " + Where(file, offset) + ": " + e.what());
    }
    std::string real;
    // An entry counts as stored when its bytes can be read directly from the package file. Only
    // then does the offset mean anything, so it is reset to 0 otherwise.
    info.stored = kx::PhysFS::GetDirectFile(name, real, info.offset) == kx::PhysFSFileState::DirectAccess;
    if (!info.stored) info.offset = 0;
    out.push_back(std::move(info));
  }
  return out;
}

std::vector<std::uint8_t> PackageReader::ReadZipEntry(const std::string& file, const std::string& entry,
                                                      std::uint64_t offset, std::uint64_t length) {
  const ZipMount mount(file, offset, length);
  // Separates a missing entry from one that fails to read, and refuses a file of that name which
  // comes from another mount.
  if (!mount.Holds(entry)) throw engine::KeyNotFoundException("no entry '" + entry + "' in " + Where(file, offset));
  try {
    return ReadWhole(entry);
  } catch (const engine::IOException& e) {
    throw engine::IOException("cannot read '" + entry + "' in " + Where(file, offset) + ": " + e.what());
  }
}

BundleInfo PackageReader::ListBundle(const std::string& file, std::uint64_t offset) {
  const LoadedBundle bundle(file, offset);
  const engine::BundleContents& contents = bundle->GetContents();
  BundleInfo info;
  info.name = contents.name;
  for (const engine::BundleEntry& e : contents.assets) info.assets.push_back({e.path, e.name, e.className, e.size});
  // Scenes are kept in a list of their own and have no class name there, so they are reported
  // after the assets under the fixed name "Scene".
  for (const engine::BundleScene& s : contents.scenes) info.assets.push_back({s.path, s.name, "Scene", s.size});
  info.hasManifest = contents.hasManifest;
  info.manifest = contents.manifest;
  // The total size is taken from the header in the file itself, read at the same offset the bundle
  // was loaded from.
  std::ifstream in(file, std::ios::binary);
  std::uint8_t header[engine::AssetBundleFile::kHeaderSize] = {};
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(header), sizeof header);
  info.size = engine::AssetBundleFile::ReadHeader(header).totalSize;
  return info;
}

// Tries to load the asset as text first. If that gives nothing, the listed contents are searched
// to pick the fitting error: a text asset that did not load, an asset of another type, a scene, or
// an unknown name.
std::string PackageReader::ReadBundleText(const std::string& file, const std::string& asset, std::uint64_t offset) {
  if (asset.empty()) throw engine::ArgumentException("an asset name is needed", "asset");
  const LoadedBundle bundle(file, offset);
  const engine::BundleContents& contents = bundle->GetContents();
  if (!contents.assets.empty()) {
    // The returned string is made before the bundle is unloaded at the end of the scope, so it
    // does not depend on the asset staying alive.
    if (auto* text = bundle->LoadAsset<engine::TextAsset>(asset)) return text->GetText();
  }
  // Say what the name is instead, without building it.
  using engine::AssetBundleFile;
  for (const engine::BundleEntry& e : contents.assets) {
    // A name may be the full path, the path without its extension or the short name, in any case.
    // For "ui/gold.txt" that includes "UI/Gold". The first entry that matches decides the message.
    if (AssetBundleFile::EqualsIgnoreCase(e.path, asset) ||
        AssetBundleFile::EqualsIgnoreCase(WithoutExtension(e.path), asset) ||
        AssetBundleFile::EqualsIgnoreCase(e.name, asset)) {
      if (e.kind == engine::BundleAssetKind::Text) {
        throw engine::IOException("'" + e.path + "' in the bundle '" + contents.name + "' cannot be loaded");
      }
      throw engine::InvalidCastException("'" + e.path + "' in the bundle '" + contents.name + "' is a " + e.className +
                                         ", not a text asset");
    }
  }
  for (const engine::BundleScene& s : contents.scenes) {
    if (AssetBundleFile::EqualsIgnoreCase(s.path, asset) || AssetBundleFile::EqualsIgnoreCase(s.name, asset)) {
      throw engine::InvalidCastException("'" + s.path + "' in the bundle '" + contents.name +
                                         "' is a scene, not a text asset");
    }
  }
  throw engine::KeyNotFoundException("no asset '" + asset + "' in the bundle '" + contents.name + "'");
}

}  // namespace kxpack
