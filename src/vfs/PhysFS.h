#pragma once
// The static facade of the virtual file system: every package and folder the system reads is mounted
// here, and a file is found by its path inside the mounts, latest mount first. It holds no state of its
// own (the native library keeps the search path, the handles and the last error) and raises nothing:
// native codes become booleans, lists and PhysFSFileState values here, and the file stream turns native
// failures into PhysFSException. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx {

// What the direct-file query answers; a positive value is a buffer size that was still too small.
enum class PhysFSFileState : std::int32_t { DirectAccess = 0, NotExists = -1, Compressed = -2 };

enum class PhysFSFileMode : std::int32_t { Read = 0, Write = 1, Append = 2 };

class PhysFS {
 public:
  static constexpr const char* PHYSFS_DLLNAME = "physfs";

  // Initialises the library when it is not initialised.
  static void Initialize();
  // Shuts it down when it is initialised; the next Initialize starts with an empty search path.
  static void Deinitialize();

  // Mounts the archive at [offset, offset + length) of the file NewDir (0 and 0: the whole file; a
  // folder as a folder) under the alias ("" for none), in front of the search path unless Append.
  // False when it fails; the search path is then as it was.
  static bool AddToSearchPath(const std::string& NewDir, bool Append, std::uint32_t offset, std::uint32_t length,
                              const std::string& alias);
  // Removes the mount made with the same path and alias.
  static bool RemoveFromSearchPath(const std::string& OldDir, const std::string& alias);
  // The mounted paths, first searched first; one character per byte of the native names.
  static std::vector<std::string> GetSearchPath();
  // Whether path is one of the mounted paths, as GetSearchPath gives them.
  static bool IsMounted(const std::string& path);
  // Whether the bytes (one byte a character) read as a zip archive that could be mounted.
  static bool IsZipArchive(const std::string& bytes);

  // Where a file's bytes can be read directly. DirectAccess: RealFile holds the real file's path and
  // Offset the entry's offset in it. NotExists, Compressed (read it through a PhysFSFileStream) or a
  // positive value: RealFile is empty. RealFile's capacity is kept and grows when a path needs more.
  static PhysFSFileState GetDirectFile(const std::string& Filename, std::string& RealFile, std::uint64_t& Offset);

  static bool Exists(const std::string& Filename);
  // The package or folder, as mounted, that holds the file; none when no mount does.
  static std::optional<std::string> GetRealDir(const std::string& Filename);
  // The names in that folder of the merged tree; one character per byte of the native names.
  static std::vector<std::string> EnumerateFiles(const std::string& Dirname);
  static bool IsDirectory(const std::string& Filename);

  // The byte offset and length of a stored entry's data inside the zip file at ZipFile, so that it can
  // be mounted as an archive of its own. 0 when the entry is stored; any other status leaves offset
  // and length as they were, except a compressed entry, which still gives its range.
  static int ZIP_get_file_offset_length(const std::string& ZipFile, const std::string& Entry,
                                        std::uint32_t& offset, std::uint32_t& length);
};

}  // namespace kx
