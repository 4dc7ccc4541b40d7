#include "native/physfs/Physfs.h"

#include <physfs.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <unordered_set>

#include "native/physfs/ByteSource.h"
#include "native/physfs/RangeIo.h"
#include "native/physfs/ZipDirectory.h"

namespace native::physfs {

struct File {
  PHYSFS_File* handle = nullptr;  // null once a shutdown closed it
  // The longest length given (archive entries opened for reading): a longer one is a claim of the
  // content, refused before anyone sizes a buffer by it.
  std::uint64_t lengthBound = UINT64_MAX;
  std::string path;  // sanitised, for the error text
};

namespace {

// One mount as the caller made it. PhysicsFS keeps the search order; this table keeps what PhysicsFS
// does not: the caller's path and alias, the byte range, and the source for the direct-file query.
struct MountRecord {
  std::string path;
  std::string alias;
  std::string name;  // the name PhysicsFS knows the mount by (unique)
  bool folder = false;
  std::shared_ptr<const ByteSource> source;  // archives only
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  // Read at mount (archives only): the range is fixed for as long as the mount lives.
  ZipDirectory::Status directoryStatus = ZipDirectory::Status::NoEndRecord;
  ZipDirectory directory;
};

std::vector<MountRecord>& Mounts() {
  static std::vector<MountRecord> mounts;
  return mounts;
}

std::unordered_set<File*>& OpenFiles() {
  static std::unordered_set<File*> files;
  return files;
}

std::string& LastErrorText() {
  thread_local std::string text;
  return text;
}

Result Fail(Result result, std::string text) {
  LastErrorText() = std::move(text);
  return result;
}

// Takes PhysicsFS's pending error (which also clears it there) as our last error.
PHYSFS_ErrorCode TakeLibraryError() {
  const PHYSFS_ErrorCode code = PHYSFS_getLastErrorCode();
  const char* text = code == PHYSFS_ERR_OK ? nullptr : PHYSFS_getErrorByCode(code);
  LastErrorText() = text != nullptr ? text : "unknown error";
  return code;
}

// An archive that PhysicsFS refuses once our Io has opened the bytes: whatever its reason (no reader
// claims it, a reader found no directory, ...), the bytes are not an archive it can use.
Result ArchiveFailure() {
  switch (TakeLibraryError()) {
    case PHYSFS_ERR_NOT_INITIALIZED: return Result::NotInitialised;
    case PHYSFS_ERR_CORRUPT: return Result::Damaged;
    case PHYSFS_ERR_OUT_OF_MEMORY: return Result::Failed;
    default: return Result::NotAnArchive;
  }
}

Result LibraryFailure() {
  switch (TakeLibraryError()) {
    case PHYSFS_ERR_NOT_INITIALIZED: return Result::NotInitialised;
    case PHYSFS_ERR_IS_INITIALIZED: return Result::AlreadyInitialised;
    case PHYSFS_ERR_UNSUPPORTED: return Result::NotAnArchive;
    case PHYSFS_ERR_CORRUPT: return Result::Damaged;
    case PHYSFS_ERR_FILES_STILL_OPEN: return Result::FilesStillOpen;
    case PHYSFS_ERR_NOT_FOUND:
    case PHYSFS_ERR_IO:
    case PHYSFS_ERR_PERMISSION: return Result::OpenFailed;
    default: return Result::Failed;
  }
}

MountRecord* FindByKey(std::string_view path, std::string_view alias) {
  for (MountRecord& m : Mounts()) {
    if (m.path == path && m.alias == alias) return &m;
  }
  return nullptr;
}

MountRecord* FindByName(std::string_view name) {
  for (MountRecord& m : Mounts()) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

// PhysicsFS allows one archive per name, so the alias is part of it: the same file may be mounted
// under two aliases. The path stays last so its extension still guides PhysicsFS's choice of reader.
std::string MountName(std::string_view path, std::string_view alias) {
  if (alias.empty()) return std::string(path);
  return std::string(alias) + "@" + std::string(path);
}

// PhysicsFS 3.0.2 takes a lock that exists only while it is initialised: no query may reach it before.
bool Ready() {
  if (PHYSFS_isInit()) return true;
  LastErrorText() = "not initialized";
  return false;
}

// PhysicsFS's sanitising of a platform-independent path (doubled and trailing '/' dropped; ".", "..",
// '\' and ':' refused), plus the refusal of a leading '/', which PhysicsFS would quietly strip.
bool Sanitise(std::string_view path, std::string& out) {
  out.clear();
  if (!Ready()) return false;
  if (!path.empty() && path.front() == '/') {
    LastErrorText() = "bad filename: absolute path";
    return false;
  }
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    const std::string_view part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty()) continue;
    if (part == "." || part == "..") {
      LastErrorText() = "bad filename: \"" + std::string(part) + "\" in path";
      return false;
    }
    if (part.find_first_of(std::string_view(":\\\0", 3)) != std::string_view::npos) {
      LastErrorText() = "bad filename";
      return false;
    }
    if (!out.empty()) out += '/';
    out += part;
  }
  return true;
}

Result MountSource(std::string_view path, std::string_view alias, std::shared_ptr<const ByteSource> source,
                   std::uint64_t offset, std::uint64_t length, bool append) {
  if (length == 0 && offset <= source->Size()) length = source->Size() - offset;
  if (offset > source->Size() || length > source->Size() - offset) {
    return Fail(Result::BadRange, "range outside the file: " + std::string(path));
  }
  std::string name = MountName(path, alias);
  if (FindByName(name) != nullptr) return Fail(Result::AlreadyMounted, "already mounted: " + name);
  // PhysicsFS trusts the sizes a zip declares (it allocates a link's whole target while listing a
  // folder), so an archive our reader refuses never reaches it. Bytes without an end record may be
  // an archive of another kind: PhysicsFS decides.
  ZipDirectory directory;
  const ZipDirectory::Status status = ZipDirectory::Read(source, offset, length, directory);
  switch (status) {
    case ZipDirectory::Status::Ok:
    case ZipDirectory::Status::NoEndRecord: break;
    case ZipDirectory::Status::IoError: return Fail(Result::OpenFailed, "read error: " + std::string(path));
    case ZipDirectory::Status::Damaged: return Fail(Result::Damaged, "damaged zip archive: " + std::string(path));
    case ZipDirectory::Status::Unsupported:
      return Fail(Result::Unsupported, "zip64 or split archive: " + std::string(path));
  }
  std::unique_ptr<RangeIo> io = RangeIo::Create(source, offset, length);
  if (!io) return Fail(Result::BadRange, "range outside the file: " + std::string(path));
  // On failure PhysicsFS does not destroy the Io: the unique_ptr still frees it.
  if (PHYSFS_mountIo(io->Io(), name.c_str(), nullptr, append ? 1 : 0) == 0) return ArchiveFailure();
  io.release();  // PhysicsFS destroys it at unmount or shutdown

  MountRecord record;
  record.path = std::string(path);
  record.alias = std::string(alias);
  record.name = std::move(name);
  record.source = std::move(source);
  record.offset = offset;
  record.length = length;
  record.directoryStatus = status;
  record.directory = std::move(directory);
  Mounts().push_back(std::move(record));
  return Result::Ok;
}

Result CheckNewMount(std::string_view path, std::string_view alias) {
  if (!PHYSFS_isInit()) return Fail(Result::NotInitialised, "not initialized");
  if (FindByKey(path, alias) != nullptr) {
    return Fail(Result::AlreadyMounted, "already mounted: " + MountName(path, alias));
  }
  return Result::Ok;
}

std::string Translate(const char* name) {
  const MountRecord* m = FindByName(name);
  return m != nullptr ? m->path : std::string(name);
}

std::vector<std::string> TakeList(char** list) {
  std::vector<std::string> out;
  if (list == nullptr) return out;
  for (char** item = list; *item != nullptr; ++item) out.emplace_back(*item);
  PHYSFS_freeList(list);
  return out;
}

bool IsFolder(const std::string& sanitised) {
  PHYSFS_Stat stat{};
  return PHYSFS_stat(sanitised.c_str(), &stat) != 0 && stat.filetype == PHYSFS_FILETYPE_DIRECTORY;
}

const ZipDirectory* DirectoryOf(const MountRecord& mount) {
  return mount.directoryStatus == ZipDirectory::Status::Ok ? &mount.directory : nullptr;
}

// PhysicsFS must see the same entry with the same length, or we do not trust our answer.
bool LibraryAgrees(const std::string& virtualPath, std::uint64_t size) {
  PHYSFS_File* handle = PHYSFS_openRead(virtualPath.c_str());
  if (handle == nullptr) {
    TakeLibraryError();
    return false;
  }
  const PHYSFS_sint64 length = PHYSFS_fileLength(handle);
  PHYSFS_close(handle);
  return length >= 0 && static_cast<std::uint64_t>(length) == size;
}

DirectFile Locate(std::string_view virtualPath, std::string& realFile, std::uint64_t& offset) {
  std::string path;
  if (!Sanitise(virtualPath, path)) return DirectFile::Missing;
  const char* dir = PHYSFS_getRealDir(path.c_str());
  if (dir == nullptr) {
    TakeLibraryError();
    return DirectFile::Missing;
  }
  if (IsFolder(path)) {
    LastErrorText() = "not a file";
    return DirectFile::Missing;
  }
  MountRecord* mount = FindByName(dir);
  if (mount == nullptr) return DirectFile::Compressed;  // mounted behind our back: not certain

  if (mount->folder) {
    realFile = mount->path;
    if (realFile.empty() || realFile.back() != '/') realFile += '/';
    realFile += path;
    offset = 0;
    return DirectFile::Direct;
  }
  if (mount->source->RealPath().empty()) return DirectFile::Compressed;
  const ZipDirectory* directory = DirectoryOf(*mount);
  if (directory == nullptr) return DirectFile::Compressed;
  const ZipEntry* entry = directory->Find(path);
  if (entry == nullptr || entry->method != 0 || entry->IsEncrypted() || entry->IsSymbolicLink() ||
      entry->NeedsZip64() || entry->compressedSize != entry->uncompressedSize) {
    return DirectFile::Compressed;
  }
  std::uint64_t dataOffset = 0;
  if (directory->DataOffset(*entry, dataOffset) != ZipDirectory::Status::Ok) return DirectFile::Compressed;
  if (!LibraryAgrees(path, entry->uncompressedSize)) return DirectFile::Compressed;
  realFile = mount->source->RealPath();
  offset = mount->offset + dataOffset;
  return DirectFile::Direct;
}

// Archive entries declare their length, and mounts only let through zips whose entries fit what
// deflate can make of their data; that still allows lengths no whole read should allocate, so
// archive entries are capped at kMaxEntryLength. Files of folder mounts are as long as they are.
std::uint64_t LengthBound(const std::string& path) {
  const char* dir = PHYSFS_getRealDir(path.c_str());
  if (dir == nullptr) {
    PHYSFS_getLastErrorCode();  // found a moment ago; nothing to report
    return kMaxEntryLength;
  }
  const MountRecord* mount = FindByName(dir);
  return mount != nullptr && mount->folder ? UINT64_MAX : kMaxEntryLength;
}

File* Open(std::string_view virtualPath, PHYSFS_File* (*open)(const char*), bool reading) {
  std::string path;
  if (!Sanitise(virtualPath, path)) return nullptr;
  PHYSFS_File* handle = open(path.c_str());
  if (handle == nullptr) {
    TakeLibraryError();
    return nullptr;
  }
  File* file = new File;
  file->handle = handle;
  if (reading) {
    file->lengthBound = LengthBound(path);
    file->path = std::move(path);
  }
  OpenFiles().insert(file);
  return file;
}

// A handle closed by a shutdown (or never opened) fails every call but Close.
PHYSFS_File* Live(File* file) {
  if (file == nullptr || file->handle == nullptr) {
    LastErrorText() = "file is not open";
    return nullptr;
  }
  return file->handle;
}

}  // namespace

const std::string& LastError() { return LastErrorText(); }

bool IsInit() { return PHYSFS_isInit() != 0; }

Result Init() {
  if (PHYSFS_isInit()) return Fail(Result::AlreadyInitialised, "already initialized");
  if (PHYSFS_init("") == 0) return LibraryFailure();
  return Result::Ok;
}

Result Deinit() {
  if (!PHYSFS_isInit()) return Fail(Result::NotInitialised, "not initialized");
  if (PHYSFS_deinit() == 0) return LibraryFailure();
  // PhysicsFS closed every file and destroyed every Io; our wrappers stay until their owners close them.
  for (File* file : OpenFiles()) file->handle = nullptr;
  Mounts().clear();
  return Result::Ok;
}

Result Mount(std::string_view path, std::uint64_t offset, std::uint64_t length, std::string_view alias,
             bool append) {
  if (Result r = CheckNewMount(path, alias); r != Result::Ok) return r;
  const std::string real(path);
  std::error_code error;
  if (std::filesystem::is_directory(real, error)) {
    if (offset != 0 || length != 0) return Fail(Result::BadRange, "a folder has no byte range: " + real);
    // PhysicsFS names a folder mount by its path, so one folder mounts once whatever the alias.
    if (FindByName(real) != nullptr) return Fail(Result::AlreadyMounted, "already mounted: " + real);
    if (PHYSFS_mount(real.c_str(), nullptr, append ? 1 : 0) == 0) return LibraryFailure();
    MountRecord record;
    record.path = real;
    record.alias = std::string(alias);
    record.name = real;
    record.folder = true;
    Mounts().push_back(std::move(record));
    return Result::Ok;
  }
  std::shared_ptr<const ByteSource> source = ByteSource::OpenFile(real);
  if (!source) return Fail(Result::OpenFailed, "cannot open: " + real);
  return MountSource(path, alias, std::move(source), offset, length, append);
}

Result MountBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::uint64_t offset,
                  std::uint64_t length, std::string_view name, std::string_view alias, bool append) {
  if (Result r = CheckNewMount(name, alias); r != Result::Ok) return r;
  return MountSource(name, alias, ByteSource::FromBytes(std::move(bytes)), offset, length, append);
}

Result Unmount(std::string_view path, std::string_view alias) {
  if (!PHYSFS_isInit()) return Fail(Result::NotInitialised, "not initialized");
  MountRecord* mount = FindByKey(path, alias);
  if (mount == nullptr) return Fail(Result::NotMounted, "not mounted: " + MountName(path, alias));
  if (PHYSFS_unmount(mount->name.c_str()) == 0) return LibraryFailure();
  auto& mounts = Mounts();
  mounts.erase(mounts.begin() + (mount - mounts.data()));
  return Result::Ok;
}

std::vector<std::string> SearchPath() {
  if (!Ready()) return {};
  std::vector<std::string> names = TakeList(PHYSFS_getSearchPath());
  for (std::string& name : names) name = Translate(name.c_str());
  return names;
}

std::optional<std::string> RealDir(std::string_view virtualPath) {
  std::string path;
  if (!Sanitise(virtualPath, path)) return std::nullopt;
  const char* dir = PHYSFS_getRealDir(path.c_str());
  if (dir == nullptr) {
    TakeLibraryError();
    return std::nullopt;
  }
  return Translate(dir);
}

bool Exists(std::string_view virtualPath) {
  std::string path;
  return Sanitise(virtualPath, path) && PHYSFS_exists(path.c_str()) != 0;
}

bool IsDirectory(std::string_view virtualPath) {
  std::string path;
  return Sanitise(virtualPath, path) && IsFolder(path);
}

std::vector<std::string> EnumerateFiles(std::string_view virtualDir) {
  std::string path;
  if (!Sanitise(virtualDir, path)) return {};
  std::vector<std::string> names = TakeList(PHYSFS_enumerateFiles(path.c_str()));
  std::sort(names.begin(), names.end());
  return names;
}

int QueryDirectFile(std::string_view virtualPath, char* buffer, int bufferSize, std::uint64_t& offset) {
  std::string realFile;
  std::uint64_t at = 0;
  const DirectFile answer = Locate(virtualPath, realFile, at);
  if (answer != DirectFile::Direct) return static_cast<int>(answer);
  if (realFile.size() >= static_cast<std::size_t>(INT_MAX)) return static_cast<int>(DirectFile::Compressed);
  offset = at;
  const int needed = static_cast<int>(realFile.size()) + 1;
  if (buffer == nullptr || bufferSize < needed) return needed;
  std::memcpy(buffer, realFile.c_str(), realFile.size() + 1);
  return static_cast<int>(DirectFile::Direct);
}

DirectFile QueryDirectFile(std::string_view virtualPath, std::string& realFile, std::uint64_t& offset) {
  std::string found;
  std::uint64_t at = 0;
  const DirectFile answer = Locate(virtualPath, found, at);
  if (answer == DirectFile::Direct) {
    realFile = std::move(found);
    offset = at;
  }
  return answer;
}

Result ZipEntryRange(std::string_view zipPath, std::string_view entryName, std::uint64_t& offset,
                     std::uint64_t& length) {
  const std::string real(zipPath);
  std::shared_ptr<const ByteSource> source = ByteSource::OpenFile(real);
  if (!source) return Fail(Result::OpenFailed, "cannot open: " + real);
  ZipDirectory directory;
  const std::uint64_t size = source->Size();
  switch (ZipDirectory::Read(std::move(source), 0, size, directory)) {
    case ZipDirectory::Status::Ok: break;
    case ZipDirectory::Status::IoError: return Fail(Result::OpenFailed, "read error: " + real);
    case ZipDirectory::Status::NoEndRecord: return Fail(Result::NotAnArchive, "not a zip archive: " + real);
    case ZipDirectory::Status::Damaged: return Fail(Result::Damaged, "damaged zip archive: " + real);
    case ZipDirectory::Status::Unsupported: return Fail(Result::Unsupported, "zip64 or split archive: " + real);
  }
  const ZipEntry* entry = directory.Find(entryName);
  if (entry == nullptr) return Fail(Result::NotFound, "not found: " + std::string(entryName));
  std::uint64_t dataOffset = 0;
  if (directory.DataOffset(*entry, dataOffset) != ZipDirectory::Status::Ok) {
    return Fail(Result::Damaged, "damaged zip entry: " + std::string(entryName));
  }
  const bool stored = entry->method == 0 && !entry->IsEncrypted();
  if (stored && entry->compressedSize != entry->uncompressedSize) {
    return Fail(Result::Damaged, "damaged zip entry: " + std::string(entryName));
  }
  offset = dataOffset;
  length = entry->compressedSize;
  if (!stored) return Fail(Result::Compressed, "compressed zip entry: " + std::string(entryName));
  return Result::Ok;
}

Result SetWriteDir(std::string_view path) {
  if (!PHYSFS_isInit()) return Fail(Result::NotInitialised, "not initialized");
  const std::string real(path);
  if (PHYSFS_setWriteDir(real.empty() ? nullptr : real.c_str()) == 0) return LibraryFailure();
  return Result::Ok;
}

File* OpenRead(std::string_view virtualPath) { return Open(virtualPath, &PHYSFS_openRead, true); }
File* OpenWrite(std::string_view virtualPath) { return Open(virtualPath, &PHYSFS_openWrite, false); }
File* OpenAppend(std::string_view virtualPath) { return Open(virtualPath, &PHYSFS_openAppend, false); }

bool SetBuffer(File* file, std::uint64_t size) {
  PHYSFS_File* handle = Live(file);
  if (handle == nullptr) return false;
  if (PHYSFS_setBuffer(handle, size) == 0) {
    TakeLibraryError();
    return false;
  }
  return true;
}

std::int64_t Read(File* file, void* buffer, std::uint64_t len) {
  PHYSFS_File* handle = Live(file);
  if (handle == nullptr) return -1;
  const PHYSFS_sint64 got = PHYSFS_readBytes(handle, buffer, len);
  if (got < 0) TakeLibraryError();
  return got;
}

std::int64_t Write(File* file, const void* buffer, std::uint64_t len) {
  PHYSFS_File* handle = Live(file);
  if (handle == nullptr) return -1;
  const PHYSFS_sint64 put = PHYSFS_writeBytes(handle, buffer, len);
  if (put < 0) TakeLibraryError();
  return put;
}

bool Seek(File* file, std::uint64_t position) {
  PHYSFS_File* handle = Live(file);
  if (handle == nullptr) return false;
  if (PHYSFS_seek(handle, position) == 0) {
    TakeLibraryError();
    return false;
  }
  return true;
}

std::int64_t Tell(File* file) {
  PHYSFS_File* handle = Live(file);
  if (handle == nullptr) return -1;
  const PHYSFS_sint64 at = PHYSFS_tell(handle);
  if (at < 0) TakeLibraryError();
  return at;
}

std::int64_t FileLength(File* file) {
  PHYSFS_File* handle = Live(file);
  if (handle == nullptr) return -1;
  const PHYSFS_sint64 length = PHYSFS_fileLength(handle);
  if (length < 0) {
    TakeLibraryError();
    return length;
  }
  if (static_cast<std::uint64_t>(length) > file->lengthBound) {
    LastErrorText() = "too large: " + file->path + " declares " + std::to_string(length) + " bytes, above the limit of " +
                      std::to_string(kMaxEntryLength);
    return -1;
  }
  return length;
}

bool Flush(File* file) {
  PHYSFS_File* handle = Live(file);
  if (handle == nullptr) return false;
  if (PHYSFS_flush(handle) == 0) {
    TakeLibraryError();
    return false;
  }
  return true;
}

bool Close(File* file) {
  if (file == nullptr) return true;
  if (file->handle != nullptr && PHYSFS_close(file->handle) == 0) {
    TakeLibraryError();
    return false;
  }
  OpenFiles().erase(file);
  delete file;
  return true;
}

}  // namespace native::physfs
