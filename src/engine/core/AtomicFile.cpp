/*
 * Replaces a file by writing a temporary beside it and renaming that over the target. The data is
 * flushed before the rename, so the new name never points at content still waiting to reach the
 * disk. One form reports failure through a bool and a text, the other wraps it and throws.
 */
#include "engine/core/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "engine/core/Exceptions.h"

namespace engine {

namespace {

std::string ErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

// A write may take fewer bytes than asked: if 4 of 10 are accepted, the next round offers the
// other 6. A call interrupted by a signal is repeated.
bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error, mode_t mode) {
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    error = "cannot create " + temporary + ": " + ErrorText(errno);
    return false;
  }
  // A temporary left by an earlier write keeps its old mode through O_TRUNC.
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // The text is built before close, which could overwrite errno.
  if (!ok) error = "cannot write " + temporary + ": " + ErrorText(errno);
  // Close can report a delayed write error; an earlier failure keeps its own message.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = "cannot write " + temporary + ": " + ErrorText(errno);
  }
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = "cannot replace " + path + ": " + ErrorText(errno);
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename lives in the folder; without its flush the old name may come back after a power loss.
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // A bare file name has no parent path, so the current directory is flushed instead.
  const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  std::string error;
  if (!WriteFileAtomically(path, bytes, error)) throw IOException(error);
}

}  // namespace engine
