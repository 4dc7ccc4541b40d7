#pragma once
// The extended physfs: PhysicsFS 3.0.2 plus what the system needs of it. Archives are mounted from a
// byte range of a file (a package stored inside another file) or of a buffer, under an alias; a mount
// is named by its path and alias together. Every mount is tracked in our own table, so a duplicate or
// failed mount frees what it made, and the search path and real-dir answers are given in the caller's
// paths. The direct-file query tells where a stored zip entry's bytes lie in the real file, so they can
// be read without going through the library.
//
// Virtual paths are PhysicsFS's platform-independent paths ("a/b/c.txt"). A path that begins with '/',
// holds a "." or ".." component, a '\' or a ':' is refused with "bad filename" as the last error: it is
// never resolved anywhere, in the virtual tree or on the real file system. The empty path is the root.
//
// Before Init (and after Deinit) every query answers as for a missing file, with "not initialized" as
// the last error. Not thread-safe: everything runs on the main thread. The last error is kept per
// thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native::physfs {

// What a call of this module can give; each function says which. The text of the last failure is
// LastError().
enum class Result : int {
  Ok = 0,
  NotInitialised = 1,      // Init has not run
  AlreadyInitialised = 2,  // Init ran already
  AlreadyMounted = 3,      // a mount with the same path and alias (or the same folder) exists
  NotMounted = 4,          // no mount with that path and alias
  OpenFailed = 5,          // the real file or folder cannot be opened
  BadRange = 6,            // the byte range does not lie inside the file
  NotAnArchive = 7,        // no archive reader accepts the bytes
  Damaged = 8,             // an archive that is cut short or inconsistent
  Unsupported = 9,         // zip64 or a split archive
  NotFound = 10,           // no such entry (zip entry queries only)
  Compressed = 11,         // the entry is not stored as is (zip entry queries only)
  FilesStillOpen = 12,     // files of the mount (or any file, at shutdown) are still open
  Failed = 13,             // any other refusal of PhysicsFS
};

// Results of the direct-file query; a positive value is the buffer size needed instead.
enum class DirectFile : int {
  Direct = 0,       // stored as is in a real file: read it from there at the offset
  Missing = -1,     // not in the search path (or a folder, or a refused path)
  Compressed = -2,  // read it through the library: compressed, in memory, or not certain
};

// The text of the latest failure of this module on this thread, including PhysicsFS's own ("not
// found", "bad filename", ...). Kept until the next failure.
const std::string& LastError();

// True while the library is initialised.
bool IsInit();
// Starts the library with an empty search path. Ok, AlreadyInitialised or Failed.
Result Init();
// Stops it: every mount is dropped and every open file closed (handles from Open* then fail, and
// Close frees them). Ok, NotInitialised or Failed (files open for writing could not be flushed).
Result Deinit();

// Mounts the archive at [offset, offset + length) of the file at path under the alias; length 0 runs to
// the end of the file, so 0 and 0 mount the whole file. A folder mounts as a folder (offset and length
// must be 0). The new mount goes in front of the search path, or at its end with append. A zip is
// read by our own central-directory reader first and refused when it does (Damaged: records that do
// not fit, entry sizes beyond the archive; Unsupported: zip64 or split), so PhysicsFS never sees it.
// Ok, NotInitialised, AlreadyMounted, OpenFailed, BadRange, NotAnArchive, Damaged, Unsupported or
// Failed; on failure the search path is as it was and nothing is kept.
Result Mount(std::string_view path, std::uint64_t offset, std::uint64_t length, std::string_view alias,
             bool append = false);
// The same over bytes in memory; name plays the part of the path (search path, real dir, unmount).
// The direct-file query answers Compressed for its entries.
Result MountBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::uint64_t offset,
                  std::uint64_t length, std::string_view name, std::string_view alias, bool append = false);
// Removes the mount made with this path and alias. Ok, NotInitialised, NotMounted, FilesStillOpen or
// Failed.
Result Unmount(std::string_view path, std::string_view alias);

// The mounted paths, first searched first; empty when not initialised.
std::vector<std::string> SearchPath();
// The path of the mount that holds the virtual path, as the caller gave it; none when not found.
std::optional<std::string> RealDir(std::string_view virtualPath);
bool Exists(std::string_view virtualPath);
bool IsDirectory(std::string_view virtualPath);
// The names in that folder of the merged tree, sorted; empty when it is not a folder.
std::vector<std::string> EnumerateFiles(std::string_view virtualDir);

// The direct-file query. Direct: buffer gets the real file's path (NUL-terminated) and offset the
// byte offset of the entry's data in it. Missing or Compressed: buffer and offset are left alone.
// A positive value: the path and its NUL need that many bytes, more than bufferSize; offset is set.
// Folders mounted as such answer Direct with offset 0. Zip entries answer Direct only when our own
// reader finds exactly one stored, unencrypted entry of that name whose local header agrees and whose
// length PhysicsFS confirms; anything less certain answers Compressed.
int QueryDirectFile(std::string_view virtualPath, char* buffer, int bufferSize, std::uint64_t& offset);
// The same with the path returned as a string (never a positive value).
DirectFile QueryDirectFile(std::string_view virtualPath, std::string& realFile, std::uint64_t& offset);

// The byte offset and length of an entry's data inside the zip file at zipPath, entryName as stored in
// the archive. Ok: a stored entry. Compressed: offset and length are those of its compressed data.
// OpenFailed, NotAnArchive, Damaged, Unsupported or NotFound: offset and length are left alone.
Result ZipEntryRange(std::string_view zipPath, std::string_view entryName, std::uint64_t& offset,
                     std::uint64_t& length);

// The folder files are opened in for writing; empty for none. Ok, NotInitialised or Failed.
Result SetWriteDir(std::string_view path);

// The longest archive entry a length is given for: whole entries are read into memory, so a size that
// content declares is bounded in total, not only by what its compressed bytes could inflate to.
inline constexpr std::uint64_t kMaxEntryLength = 512ull << 20;

// An open file of the virtual file system; owned by whoever opened it until Close succeeds.
struct File;

// Null on failure (bad filename, not found, no write folder, ...).
File* OpenRead(std::string_view virtualPath);
File* OpenWrite(std::string_view virtualPath);
File* OpenAppend(std::string_view virtualPath);
// The library's buffer for the file, 0 for none. False on failure.
bool SetBuffer(File* file, std::uint64_t size);
// Bytes read (fewer at the end, 0 at the end), -1 on failure.
std::int64_t Read(File* file, void* buffer, std::uint64_t len);
// Bytes written, -1 on failure (a file opened for reading fails).
std::int64_t Write(File* file, const void* buffer, std::uint64_t len);
// To a position from the start; false past the end or on failure.
bool Seek(File* file, std::uint64_t position);
// -1 on failure.
std::int64_t Tell(File* file);
// -1 on failure, and for an archive entry opened for reading that declares more than kMaxEntryLength.
std::int64_t FileLength(File* file);
bool Flush(File* file);
// True: the handle is gone. False: it could not be closed (buffered writes failed) and is still open.
bool Close(File* file);

}  // namespace native::physfs
