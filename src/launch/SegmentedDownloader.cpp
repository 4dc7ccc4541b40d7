#include "launch/SegmentedDownloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "core/Logger.h"
#include "engine/core/Random.h"
#include "engine/core/Stopwatch.h"
#include "engine/http/WebRequest.h"
#include "launch/BackgroundFile.h"
#include "launch/SafeFiles.h"

namespace kx {

namespace fs = std::filesystem;
using engine::Task;

namespace {

constexpr std::size_t kCopyBuffer = std::size_t{1} << 20;
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

std::string ErrnoText() { return std::strerror(errno); }

// One open file descriptor, closed with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : m_fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  int Get() const { return m_fd; }
  bool IsOpen() const { return m_fd >= 0; }
  void Reset(int fd) {
    Close();
    m_fd = fd;
  }
  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd = -1;
};

std::int64_t FileLength(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

bool Truncate(int fd, std::int64_t length) { return ::ftruncate(fd, static_cast<off_t>(length)) == 0; }

// CRC-32 of length bytes of a file from an offset; false on a read error or a short file.
bool CrcOfRange(int fd, std::int64_t offset, std::int64_t length, std::uint32_t& crc, std::vector<std::uint8_t>& buffer) {
  uLong value = ::crc32(0L, Z_NULL, 0);
  buffer.resize(kCopyBuffer);
  while (length > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(length, static_cast<std::int64_t>(buffer.size())));
    const ssize_t r = ::pread(fd, buffer.data(), want, offset);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    value = ::crc32(value, buffer.data(), static_cast<uInt>(r));
    offset += r;
    length -= r;
  }
  crc = static_cast<std::uint32_t>(value);
  return true;
}

// The CRC-32 of each range of one file, a few ranges at a time on threads of their own; a range that
// cannot be read whole gets ok false.
struct RangeCrc {
  std::int64_t offset = 0;
  std::int64_t length = 0;
  std::uint32_t crc = 0;
  bool ok = false;
};

void CrcOfRanges(int fd, std::vector<RangeCrc>& ranges) {
  constexpr unsigned kThreads = 4;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    std::vector<std::uint8_t> buffer;
    for (std::size_t i = next++; i < ranges.size(); i = next++) {
      RangeCrc& r = ranges[i];
      r.ok = CrcOfRange(fd, r.offset, r.length, r.crc, buffer);
    }
  };
  std::vector<std::thread> helpers;
  const unsigned count = static_cast<unsigned>(std::min<std::size_t>(kThreads, ranges.size()));
  for (unsigned i = 1; i < count; ++i) helpers.emplace_back(work);
  work();
  for (std::thread& t : helpers) t.join();
}

// Copies length bytes from offset of one file to the end position out of another.
bool CopyRange(int from, std::int64_t offset, std::int64_t length, int to, std::int64_t out, std::vector<std::uint8_t>& buffer) {
  loff_t in = offset;
  loff_t at = out;
  while (length > 0) {
    const ssize_t n = ::copy_file_range(from, &in, to, &at, static_cast<std::size_t>(length), 0);
    if (n > 0) {
      length -= n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return false;  // the source ended early
    break;                     // not supported here: copy through the buffer
  }
  buffer.resize(kCopyBuffer);
  while (length > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(length, static_cast<std::int64_t>(buffer.size())));
    const ssize_t r = ::pread(from, buffer.data(), want, in);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(r)) {
      const ssize_t w = ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(r) - done, at);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += static_cast<std::size_t>(w);
      at += w;
    }
    in += r;
    length -= r;
  }
  return true;
}

}  // namespace

// One download's life: events and callbacks hold it, so that after a listener stopped the download
// (or destroyed the component) they see it and touch nothing more.
struct SegmentedDownloader::Run {
  bool stopped = false;
};

// A segment task's open work file and its running CRC, shared with the request's receive callback.
// The writer puts the bytes in the file and keeps their CRC off the main thread; it goes before the
// file closes.
struct SegmentedDownloader::SegmentJob {
  Fd file;
  std::unique_ptr<BackgroundFileWriter> writer;
  std::int64_t rangeStart = 0;
  std::int64_t rangeEnd = 0;
};

SegmentedDownloader::~SegmentedDownloader() {
  if (m_run) m_run->stopped = true;
}

bool SegmentedDownloader::IsDownloading() const { return m_run && !m_run->stopped; }

bool SegmentedDownloader::StartDownload(std::vector<std::string> urls, std::vector<std::uint32_t> crcs,
                                        std::uint32_t fileSize, std::string outputPath, IListener* listener,
                                        std::uint32_t concurrencyTaskCount) {
  StopDownload();
  Urls = std::move(urls);
  Crcs = std::move(crcs);
  FileSize = fileSize;
  OutputPath = std::move(outputPath);
  Listener = listener;
  ConcurrencyTaskCount = concurrencyTaskCount;
  if (!CheckArgs()) return false;
  m_run = std::make_shared<Run>();
  StartCoroutine(DoStart(m_run));
  return true;
}

bool SegmentedDownloader::CheckArgs() {
  if (Urls.empty() || FileSize == 0 || Crcs.size() != static_cast<std::size_t>(SegmentCount(FileSize)) ||
      Listener == nullptr || OutputPath.empty() || ConcurrencyTaskCount == 0) {
    return false;
  }
  const fs::path folder = fs::path(OutputPath).parent_path();
  if (folder.empty()) return true;
  try {
    fs::create_directories(folder);
  } catch (const std::exception& e) {
    Logger::LogException(e);
    return false;
  }
  return true;
}

void SegmentedDownloader::StopDownload() {
  if (m_run) m_run->stopped = true;
  m_run.reset();
  StopAllCoroutines();  // the tasks' frames own the requests and the files
  downloadTaskIndex = 0;
  downloadTasks.clear();
  webRequests.clear();
  m_activeWorkers = 0;
}

std::int64_t SegmentedDownloader::GetDownloadedSize(const std::string& outputPath) {
  const std::int64_t length = FileLength(outputPath);
  if (length >= 0) return length;
  std::error_code ec;
  std::int64_t total = 0;
  for (fs::directory_iterator it(outputPath + ".seg", ec), end; !ec && it != end; it.increment(ec)) {
    const std::int64_t n = FileLength(it->path().string());
    if (n > 0) total += n;
  }
  return total;
}

void SegmentedDownloader::Error(ErrorType type, std::int64_t code, const std::string& message) {
  if (Listener) Listener->OnDownloadError(type, code, message);
}

void SegmentedDownloader::CheckExistingFilesAndCreateTasks() {
  Segments.clear();
  downloadTasks.clear();
  downloadTaskIndex = 0;
  currentSize = 0;
  if (FileLength(OutputPath) == static_cast<std::int64_t>(FileSize)) return;
  RemoveFile(OutputPath);
  fs::create_directories(SegFolder());
  const std::string combine = SegFolder() + "/combine";
  std::int64_t combined = FileLength(combine);
  if (combined > static_cast<std::int64_t>(FileSize)) {
    RemoveFile(combine);
    combined = 0;
  }
  combined = std::max<std::int64_t>(combined, 0);
  const std::int32_t n = SegmentCount(FileSize);
  for (std::int32_t i = 0; i < n; ++i) CreateSegment(i, combined);
}

void SegmentedDownloader::CreateSegment(std::int32_t index, std::int64_t combined) {
  Segment seg;
  seg.index = index;
  const std::int64_t start = std::int64_t{index} * SEGMENT_SIZE;
  const bool last = index == SegmentCount(FileSize) - 1;
  seg.totalSize = last ? static_cast<std::int64_t>(FileSize) - start : SEGMENT_SIZE;
  const std::int64_t end = start + seg.totalSize;
  const std::string verified = SegPath(index);
  const std::string partial = verified + ".tmp";
  if (combined >= end) {
    seg.state = State::Finished;
    seg.currSize = seg.totalSize;
  } else if (FileLength(verified) == seg.totalSize) {
    seg.state = State::Combine;
    seg.currSize = seg.totalSize;
  } else {
    RemoveFile(verified);
    const std::int64_t held = FileLength(partial);
    if (held >= 0 && held <= seg.totalSize) {
      seg.currSize = held;
    } else {
      RemoveFile(partial);  // longer than its segment: start it afresh
    }
    seg.state = State::Wait;
    downloadTasks.push_back(index);
  }
  currentSize += seg.currSize;
  Segments.push_back(seg);
}

std::int32_t SegmentedDownloader::NextDownloadTask() {
  if (downloadTaskIndex >= static_cast<std::int32_t>(downloadTasks.size())) return -1;
  return downloadTasks[static_cast<std::size_t>(downloadTaskIndex++)];
}

void SegmentedDownloader::StartWorkers() {
  const std::int64_t pending = static_cast<std::int64_t>(downloadTasks.size()) - downloadTaskIndex;
  const std::int64_t wanted = std::min<std::int64_t>(ConcurrencyTaskCount, pending);
  for (std::int64_t i = m_activeWorkers; i < wanted; ++i) StartCoroutine(DownloadTaskScheduler(m_run));
}

void SegmentedDownloader::QueueAgain(std::int32_t index) {
  Segment& seg = Segments[static_cast<std::size_t>(index)];
  currentSize -= seg.currSize;
  seg.currSize = 0;
  seg.state = State::Wait;
  RemoveFile(SegPath(index));
  RemoveFile(SegPath(index) + ".tmp");
  downloadTasks.push_back(index);
}

Task SegmentedDownloader::DoStart(std::shared_ptr<Run> run) {
  try {
    CheckExistingFilesAndCreateTasks();
  } catch (const std::exception& e) {
    // The work folder cannot be made or read: nothing can be kept, so nothing starts.
    Logger::LogException(e);
    const std::string message = std::string("[SegmentedDownloader] Exception:") + e.what();
    StopDownload();  // no finish will come: IsDownloading() tells the caller
    Error(ErrorType::WriteFileError, 0, message);
    co_return;
  }
  Listener->OnDownloadStart();
  if (run->stopped) co_return;
  if (!Segments.empty()) {
    StartCoroutine(SpeedWatcher(run));
    StartWorkers();
    if (Segments.size() == 1) {
      co_await CombineSingle(run);
    } else {
      co_await CombineFiles(run);
    }
    if (run->stopped) co_return;
  }
  IListener* listener = Listener;
  StopDownload();
  listener->OnDownloadFinish();
}

Task SegmentedDownloader::DownloadTaskScheduler(std::shared_ptr<Run> run) {
  ++m_activeWorkers;
  for (;;) {
    const std::int32_t index = NextDownloadTask();
    if (index < 0) break;
    co_await CreateDownloadTask(run, index);
    if (run->stopped) co_return;
  }
  --m_activeWorkers;
}

Task SegmentedDownloader::CreateDownloadTask(std::shared_ptr<Run> run, std::int32_t index) {
  co_await engine::WaitForNextFrame();
  Segment* seg = &Segments[static_cast<std::size_t>(index)];
  const std::string result = SegPath(index);
  const std::string work = result + ".tmp";
  const std::uint32_t expected = Crcs[static_cast<std::size_t>(index)];
  std::size_t urlIndex = engine::Random::NextUInt() % Urls.size();
  const std::int64_t base = std::int64_t{index} * SEGMENT_SIZE;

  for (;;) {
    // Open the work file and take its present bytes into the CRC.
    seg->state = State::Download;
    auto job = std::make_shared<SegmentJob>();
    job->file.Reset(::open(work.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    std::int64_t held = 0;
    std::vector<std::uint8_t> buffer;
    std::uint32_t present = 0;
    if (!job->file.IsOpen() || (held = FileLength(work)) < 0 || held > seg->totalSize ||
        !CrcOfRange(job->file.Get(), 0, held, present, buffer) || ::lseek(job->file.Get(), held, SEEK_SET) < 0) {
      Error(ErrorType::WriteFileError, 0,
            "[SegmentedDownloader] url:\nsegment:" + std::to_string(index) + "\nException:" + ErrnoText());
      if (run->stopped) co_return;
      job->file.Close();
      RemoveFile(work);
      currentSize -= seg->currSize;
      seg->currSize = 0;
      co_await engine::WaitForSecondsRealtime(1.0f);
      continue;
    }
    buffer = {};
    job->writer = std::make_unique<BackgroundFileWriter>(
        job->file.Get(), held > 0 ? present : static_cast<std::uint32_t>(::crc32(0L, Z_NULL, 0)));
    currentSize += held - seg->currSize;  // the file is what counts
    seg->currSize = held;
    job->rangeStart = base + held;
    job->rangeEnd = base + seg->totalSize - 1;

    bool restart = false;
    while (!restart) {
      // Complete: verify, and either keep it or start the segment afresh.
      if (job->rangeEnd < job->rangeStart) {
        job->writer->Flush();
        // A plain pointer: the awaited predicate must not own anything (job holds the writer).
        BackgroundFileWriter* writer = job->writer.get();
        co_await engine::WaitUntil([writer] { return writer->Drained(); });
        if (run->stopped) co_return;
        const bool written = !job->writer->Failed();
        const int writeErrno = job->writer->Errno();
        const std::uint32_t crc = job->writer->Crc();
        job->writer.reset();
        job->file.Close();
        if (!written) {
          // What reached the file is sound: the next attempt goes on from its end.
          Error(ErrorType::WriteFileError, 0,
                "[SegmentedDownloader] url:\nsegment:" + std::to_string(index) + "\nException:" + std::strerror(writeErrno));
          if (run->stopped) co_return;
          co_await engine::WaitForSecondsRealtime(1.0f);
          if (run->stopped) co_return;
          restart = true;
          break;
        }
        if (crc == expected) {
          if (::rename(work.c_str(), result.c_str()) == 0) {
            seg->state = State::Combine;
            co_return;
          }
          Error(ErrorType::WriteFileError, 0,
                "[SegmentedDownloader] url:\nsegment:" + std::to_string(index) + "\nException:" + ErrnoText());
          if (run->stopped) co_return;
        } else {
          Error(ErrorType::SegmentCRCError, 0, "segment:" + std::to_string(index) + " crc:" + std::to_string(crc));
          if (run->stopped) co_return;
        }
        RemoveFile(work);
        currentSize -= seg->currSize;
        seg->currSize = 0;
        restart = true;
        break;
      }

      const std::string url = Urls[urlIndex % Urls.size()];
      ++urlIndex;
      const std::string expectedRange = "bytes " + std::to_string(job->rangeStart) + "-" +
                                        std::to_string(job->rangeEnd) + "/" + std::to_string(FileSize);
      // A 200 carries the whole file: usable only when the whole file is what was asked for.
      const bool wholeFile = job->rangeStart == 0 && job->rangeEnd == static_cast<std::int64_t>(FileSize) - 1;
      auto request = std::make_unique<engine::WebRequest>(url, "GET");
      engine::WebRequest* raw = request.get();
      request->SetRequestHeader("Range", "bytes=" + std::to_string(job->rangeStart) + "-" + std::to_string(job->rangeEnd));
      request->SetRequestHeader("Accept-Encoding", "");
      request->SetDownloadHandler(std::make_shared<engine::DownloadHandlerScript>(
          [this, run, job, raw, seg, index, url, expectedRange, wholeFile](const std::uint8_t* data, std::size_t n) {
            if (run->stopped) return false;
            const long status = raw->ResponseCode();
            const std::optional<std::string> range = raw->GetResponseHeader("Content-Range");
            const bool rangeOk = (status == 206 && range && *range == expectedRange) || (status == 200 && wholeFile);
            if (!rangeOk) {
              Error(ErrorType::ContentRangeError, 0,
                    "[SegmentedDownloader] url:" + url + "\nsegment:" + std::to_string(index) +
                        "\nContent-Range:" + range.value_or("") + "\nExpectedRange:" + expectedRange);
              return false;
            }
            // Never more than the range asked for: a server that sends on past it fills no disk.
            const std::size_t room = static_cast<std::size_t>(job->rangeEnd + 1 - job->rangeStart);
            const bool overlong = n > room;
            n = std::min(n, room);
            if (!job->writer->Append(data, n)) {
              Error(ErrorType::WriteFileError, 0,
                    "[SegmentedDownloader] url:" + url + "\nsegment:" + std::to_string(index) +
                        "\nException:" + std::strerror(job->writer->Errno()));
              return false;
            }
            const auto count = static_cast<std::int64_t>(n);
            job->rangeStart += count;
            seg->currSize += count;
            incSizeForSpeed += count;
            currentSize += count;
            return !overlong;
          }));
      webRequests.push_back(raw);
      request->Send();
      std::int64_t noted = engine::Stopwatch::NowNanoseconds();
      std::int64_t notedSize = seg->currSize;
      int slowWindows = 0;
      bool slow = false;
      while (!request->IsDone()) {
        co_await engine::WaitForNextFrame();
        if (run->stopped) co_return;
        const std::int64_t now = engine::Stopwatch::NowNanoseconds();
        if (now - noted > kNanosPerSecond) {
          const double seconds = static_cast<double>(now - noted) / kNanosPerSecond;
          const double speed = static_cast<double>(seg->currSize - notedSize) / seconds;
          noted = now;
          notedSize = seg->currSize;
          if (speed < static_cast<double>(LOW_SPEED_LIMIT) && ++slowWindows >= LOW_SPEED_COUNT) {
            slow = true;
            request->Abort();
          }
        }
      }
      webRequests.erase(std::remove(webRequests.begin(), webRequests.end(), raw), webRequests.end());
      if (!slow && request->Error().empty()) continue;  // an early end resumes from the new start
      if (slow) {
        Error(ErrorType::LowSpeedError, 0, "url:" + url + "\nsegment:" + std::to_string(index));
      } else {
        Error(ErrorType::WebRequestError, request->ResponseCode(),
              "url:" + url + "\nsegment:" + std::to_string(index) + "\ncode:" + std::to_string(request->ResponseCode()) +
                  "\nerror:" + request->Error());
      }
      if (run->stopped) co_return;
      request.reset();
      co_await engine::WaitForSecondsRealtime(1.0f);
      if (run->stopped) co_return;
      if (job->writer->Failed()) break;  // a write failed: open the file again and go on from its end
    }
  }
}

Task SegmentedDownloader::SpeedWatcher(std::shared_ptr<Run> run) {
  std::int64_t ring[5] = {0, 0, 0, 0, 0};
  int slot = 0;
  std::int64_t last = engine::Stopwatch::NowNanoseconds();
  for (;;) {
    const float progress = static_cast<float>(static_cast<double>(currentSize) / static_cast<double>(FileSize));
    const std::int64_t now = engine::Stopwatch::NowNanoseconds();
    const std::int64_t elapsedMs = (now - last) / 1'000'000;
    if (progress >= 1.0f || elapsedMs >= 200) {
      if (elapsedMs > 0) {
        ring[slot] = incSizeForSpeed * 1000 / elapsedMs;
        slot = (slot + 1) % 5;
      }
      incSizeForSpeed = 0;
      last = now;
      const std::int64_t speed = (ring[0] + ring[1] + ring[2] + ring[3] + ring[4]) / 5;
      Listener->OnDownloadProgress(progress, currentSize, FileSize, speed);
      if (run->stopped) co_return;
    }
    co_await engine::WaitForNextFrame();
    if (run->stopped) co_return;
  }
}

// The disk work of the combining steps (flushes, copies, CRCs) runs on BackgroundWork threads while
// the frames go on; the coroutine waits for it and then does the bookkeeping on the main thread.
Task SegmentedDownloader::CombineSingle(std::shared_ptr<Run> run) {
  const std::string verified = SegPath(0);
  const std::string output = OutputPath;
  const std::int64_t length = Segments[0].totalSize;
  const std::uint32_t expected = Crcs[0];
  for (;;) {
    while (Segments[0].state != State::Combine) {
      co_await engine::WaitForNextFrame();
      if (run->stopped) co_return;
    }
    // A verified file from an earlier run was never checked in this one; a flushed file is what
    // the rename must carry.
    bool read = false;
    bool renamed = false;
    std::uint32_t crc = 0;
    int failure = 0;
    {
      BackgroundWork work([&] {
        std::vector<std::uint8_t> buffer;
        Fd file(::open(verified.c_str(), O_RDONLY | O_CLOEXEC));
        read = file.IsOpen() && ::fsync(file.Get()) == 0 && CrcOfRange(file.Get(), 0, length, crc, buffer);
        file.Close();
        renamed = read && crc == expected && ::rename(verified.c_str(), output.c_str()) == 0;
        failure = errno;
      });
      co_await engine::WaitUntil([&work] { return work.Done(); });
    }
    if (run->stopped) co_return;
    if (renamed) break;
    if (read && crc != expected) {
      Error(ErrorType::SegmentCRCError, 0, "segment:0 crc:" + std::to_string(crc));
    } else {
      Error(ErrorType::WriteFileError, 0, "[SegmentedDownloader] segment:0\nException:" + std::string(std::strerror(failure)));
    }
    if (run->stopped) co_return;
    QueueAgain(0);
    StartWorkers();
    co_await engine::WaitForNextFrame();
    if (run->stopped) co_return;
  }
  FlushDirectory(fs::path(OutputPath).parent_path().string());
  try {
    SafeRemoveTree(SegFolder());
  } catch (const std::exception& e) {
    Logger::LogException(e);
  }
}

Task SegmentedDownloader::CombineFiles(std::shared_ptr<Run> run) {
  const std::string combinePath = SegFolder() + "/combine";
  const std::int32_t n = static_cast<std::int32_t>(Segments.size());
  std::vector<std::uint8_t> buffer;
  Fd out(::open(combinePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  std::int64_t combined = out.IsOpen() ? FileLength(combinePath) : -1;
  while (combined < 0) {
    Error(ErrorType::WriteFileError, 0, "[SegmentedDownloader] combine\nException:" + ErrnoText());
    if (run->stopped) co_return;
    co_await engine::WaitForSecondsRealtime(1.0f);
    if (run->stopped) co_return;
    out.Reset(::open(combinePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    combined = out.IsOpen() ? FileLength(combinePath) : -1;
  }
  std::int32_t k = combined >= static_cast<std::int64_t>(FileSize) ? n : static_cast<std::int32_t>(combined / SEGMENT_SIZE);
  // The room for the rest of the file is taken beside the download: the appends at the end then
  // copy into pages that are already there. Joined before the file closes (declared after it).
  std::unique_ptr<BackgroundReserve> reserve;
  if (combined < static_cast<std::int64_t>(FileSize)) {
    reserve = std::make_unique<BackgroundReserve>(out.Get(), combined, static_cast<std::int64_t>(FileSize));
  }
  // The CRC of each segment's range of the combined file, read back after this run appended and
  // flushed it: the ranges of one step are read while the next step copies, and the final check
  // reads only the ranges that have none (those combined by an earlier run).
  std::vector<std::optional<std::uint32_t>> readBack(static_cast<std::size_t>(n));
  struct ReadBack {
    std::vector<RangeCrc> ranges;
    std::unique_ptr<BackgroundWork> work;  // last: joined before the ranges go
  };
  std::unique_ptr<ReadBack> reading;  // joined before the file closes (declared after it)
  const auto collect = [&readBack, &reading] {
    for (const RangeCrc& r : reading->ranges) {
      if (r.ok) readBack[static_cast<std::size_t>(r.offset / SEGMENT_SIZE)] = r.crc;
    }
    reading.reset();
  };

  // One step's appends: the segments' files, where each starts in the combined file, how much of it
  // is there already.
  struct Append {
    std::int32_t index;
    std::string path;
    std::int64_t start;
    std::int64_t length;
  };

  for (;;) {
    // The verified segments that follow the combined part, a few a step.
    std::vector<Append> batch;
    while (k < n) {
      const Segment& seg = Segments[static_cast<std::size_t>(k)];
      if (seg.state == State::Finished) {  // already inside the combined file
        ++k;
        continue;
      }
      const std::int32_t next = k + static_cast<std::int32_t>(batch.size());
      if (next >= n || static_cast<int>(batch.size()) >= MAX_COMBINE_PER_FRAME) break;
      const Segment& candidate = Segments[static_cast<std::size_t>(next)];
      if (candidate.state != State::Combine) break;
      batch.push_back({next, SegPath(next), std::int64_t{next} * SEGMENT_SIZE, candidate.totalSize});
    }
    if (!batch.empty()) {
      // Copy them in order, then flush: only bytes on disk may replace the segment files they came
      // from. A failed copy (a full disk, say) takes back what was half appended.
      std::size_t copied = 0;
      int copyFailure = 0;
      bool synced = false;
      int syncFailure = 0;
      {
        const int fd = out.Get();
        std::int64_t at = combined;
        BackgroundWork work([&, fd, at]() mutable {
          std::vector<std::uint8_t> copyBuffer;
          for (const Append& a : batch) {
            const std::int64_t skip = std::max<std::int64_t>(at - a.start, 0);
            Fd in(::open(a.path.c_str(), O_RDONLY | O_CLOEXEC));
            if (!in.IsOpen() || !CopyRange(in.Get(), skip, a.length - skip, fd, at, copyBuffer)) {
              copyFailure = errno;
              Truncate(fd, at);
              break;
            }
            at = a.start + a.length;
            ++copied;
          }
          if (copied > 0) {
            synced = ::fdatasync(fd) == 0;
            syncFailure = errno;
          }
        });
        co_await engine::WaitUntil([&work] { return work.Done(); });
      }
      if (run->stopped) co_return;
      if (copied < batch.size()) {
        Error(ErrorType::WriteFileError, 0,
              "[SegmentedDownloader] segment:" + std::to_string(batch[copied].index) +
                  "\nException:" + std::strerror(copyFailure));
        if (run->stopped) co_return;
      }
      if (copied > 0) {
        if (synced) {
          for (std::size_t i = 0; i < copied; ++i) {
            RemoveFile(batch[i].path);
            Segments[static_cast<std::size_t>(batch[i].index)].state = State::Finished;
          }
          combined = batch[copied - 1].start + batch[copied - 1].length;
          k = batch[copied - 1].index + 1;
          if (reading) {
            BackgroundWork* earlier = reading->work.get();  // the predicate owns nothing
            co_await engine::WaitUntil([earlier] { return earlier->Done(); });
            if (run->stopped) co_return;
            collect();
          }
          reading = std::make_unique<ReadBack>();
          for (std::size_t i = 0; i < copied; ++i) reading->ranges.push_back({batch[i].start, batch[i].length, 0, false});
          const int fd = out.Get();
          std::vector<RangeCrc>* ranges = &reading->ranges;
          reading->work = std::make_unique<BackgroundWork>([fd, ranges] { CrcOfRanges(fd, *ranges); });
        } else {
          Error(ErrorType::WriteFileError, 0, "[SegmentedDownloader] combine\nException:" + std::string(std::strerror(syncFailure)));
          if (run->stopped) co_return;
          combined = batch.front().start;
          Truncate(out.Get(), combined);
          k = batch.front().index;
        }
      }
    }
    if (k < n) {
      co_await engine::WaitForNextFrame();
      if (run->stopped) co_return;
      continue;
    }

    // All appended: check every segment's bytes in the combined file.
    if (reading) {
      BackgroundWork* last = reading->work.get();
      co_await engine::WaitUntil([last] { return last->Done(); });
      if (run->stopped) co_return;
      collect();
    }
    std::vector<RangeCrc> ranges(static_cast<std::size_t>(n));
    std::vector<RangeCrc> unread;
    for (std::int32_t i = 0; i < n; ++i) {
      RangeCrc& r = ranges[static_cast<std::size_t>(i)];
      r = {std::int64_t{i} * SEGMENT_SIZE, Segments[static_cast<std::size_t>(i)].totalSize, 0, false};
      if (const std::optional<std::uint32_t>& crc = readBack[static_cast<std::size_t>(i)]) {
        r.crc = *crc;
        r.ok = true;
      } else {
        unread.push_back(r);
      }
    }
    if (!unread.empty()) {
      const int fd = out.Get();
      BackgroundWork work([&unread, fd] { CrcOfRanges(fd, unread); });
      co_await engine::WaitUntil([&work] { return work.Done(); });
      if (run->stopped) co_return;
      for (const RangeCrc& r : unread) ranges[static_cast<std::size_t>(r.offset / SEGMENT_SIZE)] = r;
    }
    std::vector<std::int32_t> bad;
    for (std::int32_t i = 0; i < n; ++i) {
      const RangeCrc& r = ranges[static_cast<std::size_t>(i)];
      if (!r.ok || r.crc != Crcs[static_cast<std::size_t>(i)]) {
        bad.push_back(i);
        Error(ErrorType::SegmentCRCError, 0, "segment:" + std::to_string(i) + " crc:" + std::to_string(r.crc));
        if (run->stopped) co_return;
      }
    }
    if (bad.empty()) break;

    // Take the good segments after the first bad one back out, cut the combined file there, and
    // let the workers fetch the bad ones again.
    const std::int32_t first = bad.front();
    for (std::int32_t i = first; i < n; ++i) {
      Segment& seg = Segments[static_cast<std::size_t>(i)];
      if (std::find(bad.begin(), bad.end(), i) != bad.end()) {
        QueueAgain(i);
        continue;
      }
      Fd keep(::open(SegPath(i).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
      if (keep.IsOpen() && CopyRange(out.Get(), std::int64_t{i} * SEGMENT_SIZE, seg.totalSize, keep.Get(), 0, buffer)) {
        seg.state = State::Combine;
      } else {
        keep.Close();
        QueueAgain(i);
      }
    }
    combined = std::int64_t{first} * SEGMENT_SIZE;
    Truncate(out.Get(), combined);
    for (std::int32_t i = first; i < n; ++i) readBack[static_cast<std::size_t>(i)].reset();
    k = first;
    StartWorkers();
  }
  // The rename must carry bytes that are on disk.
  const std::string output = OutputPath;
  for (;;) {
    bool done = false;
    int failure = 0;
    {
      const int fd = out.Get();
      BackgroundWork work([&, fd] {
        done = ::fdatasync(fd) == 0 && ::rename(combinePath.c_str(), output.c_str()) == 0;
        failure = errno;
      });
      co_await engine::WaitUntil([&work] { return work.Done(); });
    }
    if (run->stopped) co_return;
    if (done) break;
    Error(ErrorType::WriteFileError, 0, "[SegmentedDownloader] combine\nException:" + std::string(std::strerror(failure)));
    if (run->stopped) co_return;
    co_await engine::WaitForSecondsRealtime(1.0f);
    if (run->stopped) co_return;
  }
  out.Close();
  FlushDirectory(fs::path(OutputPath).parent_path().string());
  try {
    SafeRemoveTree(SegFolder());
  } catch (const std::exception& e) {
    Logger::LogException(e);
  }
}

}  // namespace kx
