/*
 * Turns a bad input path into one sentence for the user, or nullopt when nothing is wrong. Each
 * check stops at the first problem it meets. For the package the tests go from the file's status
 * to its zip directory and then to one entry in it, so a later test can rely on the earlier ones.
 * The checks share no state, but the folder check touches the disk: it may make the folder, and it
 * writes and removes a probe file.
 */
#include "app/ContentCheck.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "native/physfs/ByteSource.h"
#include "native/physfs/ZipDirectory.h"
#include "resources/ResourceManager.h"

namespace kxapp {
namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace

std::optional<std::string> CheckDataRoot(const std::string& root) {
  std::error_code error;
  // The outcome is not tested here, since is_directory below decides for a new folder and an
  // existing one alike.
  fs::create_directories(root, error);
  if (!fs::is_directory(root, error)) {
    return "--root: " + Quoted(root) + " is not a folder that can be made" +
           (error ? " (" + error.message() + ")" : std::string());
  }
  // Permissions alone do not tell (root ignores them, a read-only mount does not show in them).
  const fs::path probe = fs::path(root) / (".kxclient-write-check-" + std::to_string(::getpid()));
  // The process id in the name keeps two clients on the same root from removing each other's
  // probe.
  FILE* file = std::fopen(probe.c_str(), "wb");
  if (file == nullptr) {
    return "--root: cannot write in " + Quoted(root) + " (" + std::strerror(errno) + ")";
  }
  std::fclose(file);
  fs::remove(probe, error);
  return std::nullopt;
}

std::optional<std::string> CheckContentPackage(const std::string& path) {
  const std::string what = "the content package " + Quoted(path);
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // Tested before error, because a missing file can set error too and would then get the vaguer
  // message.
  if (status.type() == fs::file_type::not_found) return what + " does not exist";
  if (error) return what + " cannot be read (" + error.message() + ")";
  if (fs::is_directory(status)) return what + " is a folder, not a package file (kxpack builds main.zip)";
  if (!fs::is_regular_file(status)) return what + " is not a regular file";
  // On failure file_size returns the largest value, not 0, so an unreadable size passes here and
  // is left to the opening below.
  if (fs::file_size(path, error) == 0) return what + " is empty";

  const auto source = native::physfs::ByteSource::OpenFile(path);
  if (!source) return what + " cannot be read";
  std::array<char, 4> magic{};
  // Only chooses the wording for NoEndRecord and rejects nothing by itself. A file too short for
  // four bytes counts as no zip start.
  const bool zipStart = source->ReadExact(0, magic.data(), magic.size()) && std::memcmp(magic.data(), "PK\3\4", 4) == 0;
  native::physfs::ZipDirectory directory;
  using Status = native::physfs::ZipDirectory::Status;
  switch (native::physfs::ZipDirectory::Read(source, 0, source->Size(), directory)) {
    case Status::Ok:
      break;
    case Status::NoEndRecord:
      // A zip that lost its end (a cut-short copy or download) still starts like one.
      return zipStart ? what + " is damaged: it is cut short (its zip directory's end is missing)"
                      : what + " is not a zip package";
    case Status::Damaged:
      return what + " is damaged: its zip directory is cut short or inconsistent";
    case Status::Unsupported:
      return what + " is a zip64 or split archive, which the client does not read";
    case Status::IoError:
      return what + " cannot be read";
  }
  // Only the entry's presence is tested; the bundle itself is not opened.
  if (directory.Find(kx::ResourceManager::ManifestBundleName) == nullptr) {
    return what + " is not a content package: it holds no manifest bundle \"" +
           std::string(kx::ResourceManager::ManifestBundleName) + "\"";
  }
  return std::nullopt;
}

}  // namespace kxapp
