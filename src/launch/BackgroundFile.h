#pragma once
// File work that runs beside the frame, for downloads that would otherwise hold the main thread in
// write() and CRC loops:
//   - BackgroundFileWriter appends bytes to one open file on a thread of its own, in the order
//     given, and keeps the CRC-32 of everything it wrote (on a second thread, so that the writes
//     of one file never wait for the CRC);
//   - BackgroundWork runs one function on a thread of its own and tells when it returned.
//   - BackgroundReserve takes the room of a file's coming bytes (its length unchanged) ahead of
//     their writes, so that writing them copies into pages that are already there.
// The writers take their blocks from one pool shared by all of them: a written block goes back to
// it, so a new writer (each segment or GET has one) reuses memory that is already mapped instead of
// touching fresh pages. The pool keeps at most kPoolBlocks spare blocks in total.
// Both are driven from the main thread only, polled once a frame (engine::WaitUntil), and join their
// thread when destroyed; their threads never wait for the main thread.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kx {

class BackgroundFileWriter {
 public:
  // Bytes gathered before they go to the thread as one write.
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
  // Bytes handed over but not yet written beyond which Append waits: a slow disk slows the download
  // instead of filling memory.
  static constexpr std::size_t kMaxQueued = std::size_t{16} << 20;
  // Spare blocks the shared pool keeps for all writers together; more are freed.
  static constexpr std::size_t kPoolBlocks = 32;

  // fd stays the caller's (open while the writer lives); crc is the CRC-32 of the bytes already in
  // the file before the writer's.
  BackgroundFileWriter(int fd, std::uint32_t crc);
  BackgroundFileWriter(const BackgroundFileWriter&) = delete;
  BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;
  // Writes out everything handed over or gathered (unless a write failed), then joins the thread.
  ~BackgroundFileWriter();

  // Copies the bytes; false once a write has failed (nothing more is taken).
  bool Append(const std::uint8_t* data, std::size_t n);
  // Starts the disk write of each block once it is in the file (for a file flushed at its end, so
  // that the flush waits for the last blocks only). Before the first Append.
  void WriteBehind();
  // Hands over the bytes gathered so far; Drained() then tells when all of them are in the file.
  void Flush();
  bool Drained() const;
  // After a failed write: the errno it gave.
  bool Failed() const { return m_failed.load(std::memory_order_acquire); }
  int Errno() const { return m_errno.load(std::memory_order_acquire); }
  // The CRC-32 of the file's bytes: valid once Drained().
  std::uint32_t Crc() const;

 private:
  void Main();
  void CrcMain();
  std::vector<std::uint8_t> TakeSpare();

  const int m_fd;
  std::vector<std::uint8_t> m_gathering;  // main thread only
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;     // the writing thread: work or the end
  std::condition_variable m_crcWake;  // the CRC thread: written blocks or the writing thread's end
  std::condition_variable m_room;     // Append: queued bytes went down
  std::deque<std::vector<std::uint8_t>> m_queue;     // to write
  std::deque<std::vector<std::uint8_t>> m_written;   // written, in file order, for the CRC
  std::size_t m_queued = 0;  // handed over and not yet in the CRC
  bool m_writing = false;
  bool m_crcing = false;
  bool m_writerDone = false;
  bool m_stop = false;
  bool m_writeBehind = false;
  std::uint32_t m_crc;
  std::atomic<bool> m_failed{false};
  std::atomic<int> m_errno{0};
  std::thread m_thread;     // last two: start once everything above exists
  std::thread m_crcThread;
};

// The CRC-32 of a whole file read from fd, its parts on a few threads and joined with
// crc32_combine. False on a read error. Blocks: call it inside a BackgroundWork.
bool CrcOfWholeFile(int fd, std::uint32_t& crc);

// Reserves [from, to) of an open file (fallocate keeping its length) on a thread of its own, in
// steps so that a write waiting behind the file's lock waits for one step at most. Only a hint: a
// file system without it, or a full disk, leaves the writes to take their room themselves. fd stays
// the caller's and open while this lives; destroying it stops at the next step and joins.
class BackgroundReserve {
 public:
  BackgroundReserve(int fd, std::int64_t from, std::int64_t to);
  BackgroundReserve(const BackgroundReserve&) = delete;
  BackgroundReserve& operator=(const BackgroundReserve&) = delete;
  ~BackgroundReserve();

 private:
  std::atomic<bool> m_stop{false};
  std::thread m_thread;  // last: starts once the flag exists
};

class BackgroundWork {
 public:
  explicit BackgroundWork(std::function<void()> work);
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;
  // Waits for the function to return.
  ~BackgroundWork();
  bool Done() const { return m_done.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};

}  // namespace kx
