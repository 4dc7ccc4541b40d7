#include "launch/BackgroundFile.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kx {

BackgroundFileWriter::BackgroundFileWriter(int fd, std::uint32_t crc)
    : m_fd(fd), m_crc(crc), m_thread([this] { Main(); }) {}

BackgroundFileWriter::~BackgroundFileWriter() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
    m_queue.clear();
    m_queued = 0;
  }
  m_wake.notify_all();
  m_room.notify_all();
  m_thread.join();
}

std::vector<std::uint8_t> BackgroundFileWriter::TakeSpare() {
  std::vector<std::uint8_t> block;
  {
    std::lock_guard lock(m_mutex);
    if (!m_spare.empty()) {
      block = std::move(m_spare.back());
      m_spare.pop_back();
    }
  }
  block.clear();
  block.reserve(kBlockSize);
  return block;
}

bool BackgroundFileWriter::Append(const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    if (Failed()) return false;
    if (m_gathering.capacity() < kBlockSize) m_gathering = TakeSpare();
    const std::size_t take = std::min(n, kBlockSize - m_gathering.size());
    m_gathering.insert(m_gathering.end(), data, data + take);
    data += take;
    n -= take;
    if (m_gathering.size() == kBlockSize) Flush();
  }
  return !Failed();
}

void BackgroundFileWriter::Flush() {
  if (m_gathering.empty()) return;
  {
    std::unique_lock lock(m_mutex);
    m_room.wait(lock, [this] { return m_stop || m_queued < kMaxQueued || m_failed.load(); });
    if (m_stop || m_failed.load()) {
      m_gathering.clear();  // nothing more reaches the file
      return;
    }
    m_queued += m_gathering.size();
    m_queue.push_back(std::move(m_gathering));
  }
  m_gathering = {};
  m_wake.notify_one();
}

bool BackgroundFileWriter::Drained() const {
  std::lock_guard lock(m_mutex);
  return m_gathering.empty() && m_queue.empty() && !m_writing;
}

std::uint32_t BackgroundFileWriter::Crc() const {
  std::lock_guard lock(m_mutex);
  return m_crc;
}

void BackgroundFileWriter::Main() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
    if (m_stop) return;
    std::vector<std::uint8_t> block = std::move(m_queue.front());
    m_queue.pop_front();
    m_writing = true;
    std::uint32_t crc = m_crc;
    lock.unlock();

    bool ok = !m_failed.load(std::memory_order_relaxed);
    const std::uint8_t* at = block.data();
    std::size_t left = block.size();
    while (ok && left > 0) {
      const ssize_t w = ::write(m_fd, at, left);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        m_errno.store(w < 0 ? errno : ENOSPC, std::memory_order_release);
        m_failed.store(true, std::memory_order_release);
        ok = false;
        break;
      }
      at += w;
      left -= static_cast<std::size_t>(w);
    }
    // Only bytes that are in the file count towards its CRC.
    if (ok) crc = static_cast<std::uint32_t>(::crc32(crc, block.data(), static_cast<uInt>(block.size())));

    lock.lock();
    m_crc = crc;
    m_queued -= std::min(m_queued, block.size());
    m_writing = false;
    if (m_spare.size() < 4) m_spare.push_back(std::move(block));
    if (!ok) {
      m_queued = 0;
      m_queue.clear();
    }
    m_room.notify_all();
  }
}

BackgroundWork::BackgroundWork(std::function<void()> work)
    : m_thread([this, work = std::move(work)] {
        work();
        m_done.store(true, std::memory_order_release);
      }) {}

BackgroundWork::~BackgroundWork() { m_thread.join(); }

}  // namespace kx
