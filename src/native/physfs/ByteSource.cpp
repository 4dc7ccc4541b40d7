/*
 * Serves positioned reads from a regular file or a byte vector through one interface. The
 * factories choose the implementation and return shared pointers, so the descriptor or bytes last
 * until the final holder lets go. Both ReadAt versions cut a request to the source's size, and
 * ReadExact turns a short count into failure.
 */
#include "native/physfs/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace native::physfs {

namespace {

// pread leaves the descriptor's own position alone, which is what lets every reader share it.
class FileSource final : public ByteSource {
 public:
  // Takes over fd and closes it on destruction, hence no copying: a second owner would close it
  // twice.
  FileSource(int fd, std::uint64_t size, std::string path) : m_fd(fd), m_size(size), m_path(std::move(path)) {}
  ~FileSource() override { ::close(m_fd); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t Size() const override { return m_size; }
  const std::string& RealPath() const override { return m_path; }

  std::int64_t ReadAt(std::uint64_t pos, void* buffer, std::uint64_t len) const override {
    if (pos >= m_size) return 0;
    // Subtracting cannot wrap after the check above, whereas pos + len could. With size 100, pos
    // 90 and len 20, 10 bytes remain.
    if (len > m_size - pos) len = m_size - pos;
    std::uint64_t done = 0;
    auto* out = static_cast<char*>(buffer);
    // pread may deliver less than asked, so the loop resumes at done; a signal just causes a
    // retry.
    while (done < len) {
      const ssize_t got = ::pread(m_fd, out + done, len - done, static_cast<off_t>(pos + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (got == 0) break;  // the file shrank under us
      done += static_cast<std::uint64_t>(got);
    }
    return static_cast<std::int64_t>(done);
  }

 private:
  int m_fd;
  std::uint64_t m_size;
  std::string m_path;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::shared_ptr<const std::vector<std::uint8_t>> bytes) : m_bytes(std::move(bytes)) {}

  std::uint64_t Size() const override { return m_bytes->size(); }
  const std::string& RealPath() const override {
    static const std::string none;
    return none;
  }

  std::int64_t ReadAt(std::uint64_t pos, void* buffer, std::uint64_t len) const override {
    const std::uint64_t size = m_bytes->size();
    if (pos >= size) return 0;
    if (len > size - pos) len = size - pos;
    std::memcpy(buffer, m_bytes->data() + pos, len);
    return static_cast<std::int64_t>(len);
  }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> m_bytes;
};

}  // namespace

bool ByteSource::ReadExact(std::uint64_t pos, void* buffer, std::uint64_t len) const {
  // Bytes of a short read are already in buffer on failure. A len of 0 succeeds even past the end.
  return ReadAt(pos, buffer, len) == static_cast<std::int64_t>(len);
}

std::shared_ptr<const ByteSource> ByteSource::OpenFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  // Checks the opened descriptor, not the path, so type and size belong to the file being read. A
  // directory opens read-only too and is refused here.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_shared<FileSource>(fd, static_cast<std::uint64_t>(info.st_size), path);
}

std::shared_ptr<const ByteSource> ByteSource::FromBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  // MemorySource dereferences its pointer unchecked, so null becomes an empty buffer.
  if (!bytes) bytes = std::make_shared<const std::vector<std::uint8_t>>();
  return std::make_shared<MemorySource>(std::move(bytes));
}

}  // namespace native::physfs
