/*
 * Appended bytes pass through a chain of stages, each with one owner: the caller's gathering
 * block, the queue to write, the writing thread, the written queue, the CRC thread, and back to
 * the shared pool. One mutex per writer guards both queues, the flags and the CRC, and is released
 * around the slow write and crc32 calls. The queued-byte count falls only after the CRC step, so a
 * slow checksum holds the producer back as a slow disk does. A failed write ends the chain for
 * good: queued blocks are dropped and further appends are refused. The reserve and work helpers
 * below are independent of the writer and simply tie one thread to an object's lifetime.
 */
#include "launch/BackgroundFile.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kx {

namespace {

// The blocks every writer gathers into, kept once written. Reused blocks keep their capacity, so
// after the first download the receive path copies into pages that are already there.
class BlockPool {
 public:
  static BlockPool& Shared() {
    static BlockPool* pool = new BlockPool;  // never destroyed: writer threads may outlive statics
    return *pool;
  }

  // Takes the block returned last. A recycled block loses its content but not its capacity, so the
  // reserve allocates only when the pool was empty, and does so outside the lock.
  std::vector<std::uint8_t> Take() {
    std::vector<std::uint8_t> block;
    {
      std::lock_guard lock(m_mutex);
      if (!m_spare.empty()) {
        block = std::move(m_spare.back());
        m_spare.pop_back();
      }
    }
    block.clear();
    block.reserve(BackgroundFileWriter::kBlockSize);
    return block;
  }

  // Blocks with less than the full capacity are refused, which covers the empty vector a writer
  // holds right after a Flush. A full pool leaves the block with its owner, which frees it. At 32
  // blocks of 1 MiB the pool holds about 32 MiB.
  void Give(std::vector<std::uint8_t>&& block) {
    if (block.capacity() < BackgroundFileWriter::kBlockSize) return;
    std::lock_guard lock(m_mutex);
    if (m_spare.size() < BackgroundFileWriter::kPoolBlocks) m_spare.push_back(std::move(block));
  }

 private:
  std::mutex m_mutex;
  std::vector<std::vector<std::uint8_t>> m_spare;
};

}  // namespace

BackgroundFileWriter::BackgroundFileWriter(int fd, std::uint32_t crc)
    : m_fd(fd), m_crc(crc), m_thread([this] { Main(); }), m_crcThread([this] { CrcMain(); }) {}

BackgroundFileWriter::~BackgroundFileWriter() {
  // What was received is written out first (at most kMaxQueued and a block), so a quit or a stop
  // keeps every byte the download counted; a later start resumes from the file's end.
  Flush();
  {
    // Set under the mutex, so that a thread between testing its condition and going to sleep
    // cannot miss the wake-up.
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  m_room.notify_all();
  // The writing thread must end first: it empties the queue and then sets m_writerDone, without
  // which the CRC thread would wait on.
  m_thread.join();
  m_crcThread.join();
  BlockPool::Shared().Give(std::move(m_gathering));
}

std::vector<std::uint8_t> BackgroundFileWriter::TakeSpare() { return BlockPool::Shared().Take(); }

// Splits the input at block borders. With an empty gathering block, 2.5 MiB hands over two full
// blocks and leaves 0.5 MiB gathered until more bytes or a Flush arrive.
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

void BackgroundFileWriter::WriteBehind() {
  std::lock_guard lock(m_mutex);
  m_writeBehind = true;
}

void BackgroundFileWriter::Flush() {
  if (m_gathering.empty()) return;
  {
    std::unique_lock lock(m_mutex);
    // The limit is tested before the block is added, so the total can pass it by less than one
    // block: 15.5 MiB queued still admits 1 MiB and gives 16.5. A failure also ends the wait,
    // since nothing might drain afterwards.
    m_room.wait(lock, [this] { return m_stop || m_queued < kMaxQueued || m_failed.load(); });
    if (m_failed.load()) {
      m_gathering.clear();  // nothing more reaches the file
      return;
    }
    m_queued += m_gathering.size();
    m_queue.push_back(std::move(m_gathering));
  }
  // Gives the moved-from vector a definite empty state with no capacity, which makes the next
  // Append fetch a block from the pool.
  m_gathering = {};
  m_wake.notify_one();
}

bool BackgroundFileWriter::Drained() const {
  std::lock_guard lock(m_mutex);
  // A block leaves a queue and raises its busy flag under one lock, so it is visible here at every
  // stage and a block in transit never looks like a finished one.
  return m_gathering.empty() && m_queue.empty() && !m_writing && m_written.empty() && !m_crcing;
}

std::uint32_t BackgroundFileWriter::Crc() const {
  std::lock_guard lock(m_mutex);
  return m_crc;
}

void BackgroundFileWriter::Main() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
    // The queue is tested rather than m_stop, so a stop still writes what was handed over before
    // the thread ends.
    if (m_queue.empty()) {  // stopped with everything written
      m_writerDone = true;
      m_crcWake.notify_all();
      return;
    }
    std::vector<std::uint8_t> block = std::move(m_queue.front());
    m_queue.pop_front();
    m_writing = true;
    const bool writeBehind = m_writeBehind;
    lock.unlock();

    bool ok = !m_failed.load(std::memory_order_relaxed);
    const std::uint8_t* at = block.data();
    std::size_t left = block.size();
    while (ok && left > 0) {
      const ssize_t w = ::write(m_fd, at, left);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        // The errno is stored before the flag, so a caller that sees Failed() also reads the
        // matching error. A write of zero bytes sets no errno and is reported as a full disk.
        m_errno.store(w < 0 ? errno : ENOSPC, std::memory_order_release);
        m_failed.store(true, std::memory_order_release);
        ok = false;
        break;
      }
      at += w;
      left -= static_cast<std::size_t>(w);
    }
    // Starts the write-out of what is dirty without waiting for it.
    if (ok && writeBehind) ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);

    lock.lock();
    m_writing = false;
    if (ok) {
      m_written.push_back(std::move(block));
      m_crcWake.notify_one();
      continue;
    }
    // Only bytes that are in the file count towards its CRC: this block and those after it drop.
    m_queued -= std::min(m_queued, block.size());
    for (std::vector<std::uint8_t>& dropped : m_queue) {
      m_queued -= std::min(m_queued, dropped.size());
      BlockPool::Shared().Give(std::move(dropped));
    }
    m_queue.clear();
    BlockPool::Shared().Give(std::move(block));
    m_room.notify_all();
  }
}

void BackgroundFileWriter::CrcMain() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_crcWake.wait(lock, [this] { return m_writerDone || !m_written.empty(); });
    if (m_written.empty()) return;  // the writing thread ended and every written block is counted
    std::vector<std::uint8_t> block = std::move(m_written.front());
    m_written.pop_front();
    m_crcing = true;
    // Working on a copy without the lock loses no update, because this thread alone changes m_crc
    // once the writer runs.
    std::uint32_t crc = m_crc;
    lock.unlock();
    crc = static_cast<std::uint32_t>(::crc32(crc, block.data(), static_cast<uInt>(block.size())));
    // Read before the block is moved away, as the queued total still needs it.
    const std::size_t size = block.size();
    BlockPool::Shared().Give(std::move(block));
    lock.lock();
    m_crc = crc;
    m_queued -= std::min(m_queued, size);
    m_crcing = false;
    m_room.notify_all();
  }
}

bool CrcOfWholeFile(int fd, std::uint32_t& crc) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  const std::int64_t size = static_cast<std::int64_t>(st.st_size);
  constexpr std::int64_t kMinPart = std::int64_t{8} << 20;  // smaller files are read by one thread
  constexpr int kMaxParts = 4;
  const int parts = static_cast<int>(std::clamp<std::int64_t>(size / kMinPart, 1, kMaxParts));
  // Rounded up so that the parts cover the file. 5 MiB gives one part, 20 MiB two of 10 MiB, 100
  // MiB four of 25 MiB; at 16 MiB and one byte, the first of two parts takes the odd byte. An
  // empty file gives one part of length zero and a CRC of 0.
  const std::int64_t step = (size + parts - 1) / parts;
  struct Part {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    uLong crc = 0;
    bool ok = false;
  };
  // Sized once and never grown, because the helper threads hold references to its elements.
  std::vector<Part> list(static_cast<std::size_t>(parts));
  const auto work = [fd](Part& part) {
    std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
    uLong value = ::crc32(0L, Z_NULL, 0);
    std::int64_t at = part.offset;
    std::int64_t left = part.length;
    while (left > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
      // pread takes its own offset and leaves the descriptor's position alone, so the parts can
      // share one fd.
      const ssize_t r = ::pread(fd, buffer.data(), want, at);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return;  // a read error, or a file cut short meanwhile
      value = ::crc32(value, buffer.data(), static_cast<uInt>(r));
      at += r;
      left -= r;
    }
    part.crc = value;
    part.ok = true;
  };
  std::vector<std::thread> helpers;
  for (int i = 0; i < parts; ++i) {
    Part& part = list[static_cast<std::size_t>(i)];
    part.offset = std::min(size, std::int64_t{i} * step);
    part.length = std::min(size - part.offset, step);
    if (i > 0) helpers.emplace_back(work, std::ref(part));
  }
  work(list[0]);
  for (std::thread& t : helpers) t.join();
  uLong whole = list[0].crc;
  bool ok = list[0].ok;
  for (std::size_t i = 1; i < list.size(); ++i) {
    ok = ok && list[i].ok;
    // Joining depends on file order and on the length of the part being added, so the loop runs
    // from front to back.
    whole = ::crc32_combine(whole, list[i].crc, static_cast<z_off_t>(list[i].length));
  }
  // On failure the caller's value stays as it was.
  if (ok) crc = static_cast<std::uint32_t>(whole);
  return ok;
}

BackgroundReserve::BackgroundReserve(int fd, std::int64_t from, std::int64_t to)
    : m_thread([this, fd, from, to] {
        constexpr std::int64_t kStep = std::int64_t{4} << 20;
        for (std::int64_t at = from; at < to && !m_stop.load(std::memory_order_relaxed); at += kStep) {
          // The last step is cut to what remains: 10 MiB is reserved as 4, 4 and 2. The first
          // refusal ends the loop without a report, and an empty range never enters it.
          if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(at), static_cast<off_t>(std::min(kStep, to - at))) != 0) break;
        }
      }) {}

BackgroundReserve::~BackgroundReserve() {
  m_stop.store(true, std::memory_order_relaxed);
  m_thread.join();
}

// m_done is declared before the thread and so exists when the function finishes, however early. An
// exception leaving the function would end the process, as in any std::thread.
BackgroundWork::BackgroundWork(std::function<void()> work)
    : m_thread([this, work = std::move(work)] {
        work();
        m_done.store(true, std::memory_order_release);
      }) {}

BackgroundWork::~BackgroundWork() { m_thread.join(); }

}  // namespace kx
