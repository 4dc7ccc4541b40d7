#include "resources/ResourceDebugHelper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "core/Logger.h"
#include "core/SingletonRegistry.h"
#include "engine/core/Application.h"
#include "engine/http/WebRequest.h"

namespace kx {

namespace {

namespace fs = std::filesystem;

std::system_error ErrnoError(const std::string& what) {
  return std::system_error(errno, std::generic_category(), what);
}

timespec FromUnixTime(std::int64_t ms) {
  std::int64_t sec = ms / 1000;
  std::int64_t rem = ms % 1000;
  if (rem < 0) {
    rem += 1000;
    --sec;
  }
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>(rem * 1000000);
  return ts;
}

// Rounded to the nearest millisecond.
std::int64_t ToUnixTime(const timespec& ts) {
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + (static_cast<std::int64_t>(ts.tv_nsec) + 500000) / 1000000;
}

std::string Hex(std::uint64_t value) {
  char text[17];
  const auto end = std::to_chars(text, text + sizeof text, value, 16).ptr;
  return std::string(text, end);
}

// Relative, and every part a name: nothing that can leave the cache folder.
bool IsSafeRelativePath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// Every byte but the unreserved ones and the separators percent-encoded, so a name cannot change
// what the address means.
std::string EncodePath(const std::string& path) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

// The server's time from its entity tag W/"<length>-<time>": the part after the first '-', its
// closing quotes dropped, in hexadecimal.
std::int64_t TimeFromEntityTag(const std::string& tag) {
  const std::size_t dash = tag.find('-');
  if (dash == std::string::npos) throw std::runtime_error("[ResourceDebugHelper] no usable ETag: " + tag);
  std::string part = tag.substr(dash + 1);
  const std::size_t next = part.find('-');
  if (next != std::string::npos) part.resize(next);
  while (!part.empty() && part.back() == '"') part.pop_back();
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value, 16);
  if (part.empty() || ec != std::errc() || end != part.data() + part.size() ||
      value > static_cast<std::uint64_t>(INT64_MAX)) {
    throw std::runtime_error("[ResourceDebugHelper] no usable ETag: " + tag);
  }
  return static_cast<std::int64_t>(value);
}

// The body of one attempt, written to a temporary file beside the copy and put in its place only
// once complete, so a failed transfer never leaves a torn copy.
class PartFile {
 public:
  explicit PartFile(fs::path path) : m_path(std::move(path)) {}
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_committed) ::unlink(m_path.c_str());
  }

  bool Write(const std::uint8_t* data, std::size_t length) {
    if (m_fd < 0) {
      m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (m_fd < 0) return false;
    }
    while (length > 0) {
      const ssize_t n = ::write(m_fd, data, length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      length -= static_cast<std::size_t>(n);
    }
    return true;
  }

  // Flushed, then renamed over target (an empty body makes an empty file).
  void CommitTo(const fs::path& target) {
    if (m_fd < 0 && !Write(nullptr, 0)) throw ErrnoError("[ResourceDebugHelper] cannot write " + m_path.string());
    if (::fsync(m_fd) != 0) throw ErrnoError("[ResourceDebugHelper] cannot flush " + m_path.string());
    ::close(m_fd);
    m_fd = -1;
    if (std::rename(m_path.c_str(), target.c_str()) != 0) {
      throw ErrnoError("[ResourceDebugHelper] cannot replace " + target.string());
    }
    m_committed = true;
  }

 private:
  fs::path m_path;
  int m_fd = -1;
  bool m_committed = false;
};

}  // namespace

void ResourceDebugHelper::ResetStatics() {
  MaxRetry = 5;
  cacheDirAssets.clear();
  cacheDirVFS.clear();
  platform.clear();
  serverAddress.clear();
  debugVFS = false;
  debugAssets = false;
}

void ResourceDebugHelper::Initialize(const std::string& resDebugServer, bool enableVFS, bool enableAssets) {
  static const bool registered = (SingletonRegistry::Register(&ResourceDebugHelper::ResetStatics), true);
  (void)registered;
  if (!enableVFS && !enableAssets) return;

  namespace fs = std::filesystem;
  std::string cache;
  try {
    cache = engine::Application::TemporaryCachePath();
  } catch (const std::exception& e) {
    Logger::LogException(e);
  }
  if (cache.empty()) {
    Logger::LogError("[ResourceDebugHelper] Application.temporaryCachePath error");
    return;
  }
  std::error_code ec;
  if (!fs::is_directory(cache, ec)) {
    Logger::LogError("[ResourceDebugHelper] Application.temporaryCachePath not exists");
    return;
  }
  const std::string assets = (fs::path(cache) / "DebugCacheAssets").string();
  const std::string vfs = (fs::path(cache) / "DebugCacheVFS").string();
  try {
    fs::create_directories(assets);
    fs::create_directories(vfs);
  } catch (const std::exception& e) {
    Logger::LogException(e);
    return;
  }
  cacheDirAssets = assets;
  cacheDirVFS = vfs;
  platform = engine::Application::Platform() == engine::RuntimePlatform::Android ? "Android" : "PC";
  serverAddress = "http://" + resDebugServer + "/";
  debugVFS = enableVFS;
  debugAssets = enableAssets;
}

std::string ResourceDebugHelper::SyncAssets(const std::string& path) { return Sync(path, cacheDirAssets); }

std::string ResourceDebugHelper::SyncVFS(const std::string& path) {
  return Sync(platform + "/main/" + path, cacheDirVFS);
}

// The last-access time alone cannot carry the milliseconds on Linux: a read of the copy moves it
// (relatime does once it is a day older than the clock, which a server's times usually are), and
// the rebuilt entity tag would then never match again. So the last-write time also carries them,
// in its first tenth of a millisecond: (ms * 100 + 1) nanoseconds past its whole second. Read back
// in whole milliseconds, both times are still exactly the ones above; a copy whose last-write time
// lacks the mark (written elsewhere, or on a coarser file system) is read from the last-access time.
namespace {
constexpr long kMarkStep = 100;
constexpr long kMark = 1;
}  // namespace

void ResourceDebugHelper::EncodeFileTime(const std::string& file, std::int64_t time) {
  timespec lastWrite = FromUnixTime((time / 1000) * 1000);
  long millis = static_cast<long>(time % 1000);
  if (millis < 0) millis += 1000;
  lastWrite.tv_nsec += millis * kMarkStep + kMark;
  const timespec times[2] = {
      FromUnixTime((time % 1000) * 1000 + (time / 1000000) * 1000000),  // last access
      lastWrite,
  };
  if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) {
    throw ErrnoError("[ResourceDebugHelper] cannot set the times of " + file);
  }
}

std::string ResourceDebugHelper::DecodeFileTime(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) throw ErrnoError("[ResourceDebugHelper] cannot read the times of " + file);
  const long mark = st.st_mtim.tv_nsec % 1000000;
  std::int64_t time;
  if (mark % kMarkStep == kMark) {
    time = std::int64_t{st.st_mtim.tv_sec} * 1000 + (st.st_mtim.tv_nsec / 1000000) + mark / kMarkStep;
  } else {
    time = ToUnixTime(st.st_mtim) + (ToUnixTime(st.st_atim) % 1000000) / 1000;
  }
  return Hex(static_cast<std::uint64_t>(time));
}

std::string ResourceDebugHelper::Sync(const std::string& path, const std::string& cacheDir) {
  if (cacheDir.empty() || serverAddress.empty()) {
    Logger::LogError("[ResourceDebugHelper] not initialized, cannot sync " + path);
    return {};
  }
  if (!IsSafeRelativePath(path)) {
    Logger::LogError("[ResourceDebugHelper] refused path " + path);
    return {};
  }
  const fs::path local = fs::path(cacheDir) / path;
  const std::string url = serverAddress + EncodePath(path);
  for (std::int32_t attempt = 0; attempt < MaxRetry; ++attempt) {
    try {
      engine::WebRequest request(url, "GET");
      request.SetTimeout(kAttemptTimeoutSeconds);
      std::error_code ec;
      if (fs::is_regular_file(local, ec)) {
        const std::uint64_t length = fs::file_size(local);
        request.SetRequestHeader("If-None-Match", "W/\"" + Hex(length) + "-" + DecodeFileTime(local.string()) + "\"");
      }
      fs::create_directories(local.parent_path());
      auto part = std::make_shared<PartFile>(fs::path(local.string() + ".part"));
      request.SetDownloadHandler(std::make_shared<engine::DownloadHandlerScript>(
          [part](const std::uint8_t* data, std::size_t length) { return part->Write(data, length); }));
      const bool ok = request.SendBlocking();
      if (request.ResponseCode() == 304) return local.string();
      if (!ok) throw std::runtime_error("[ResourceDebugHelper] " + url + ": " + request.Error());
      const std::int64_t time = TimeFromEntityTag(request.GetResponseHeader("ETag").value_or(""));
      part->CommitTo(local);
      EncodeFileTime(local.string(), time);
      return local.string();
    } catch (const std::exception& e) {
      Logger::LogException(e);
    }
  }
  return local.string();
}

}  // namespace kx
