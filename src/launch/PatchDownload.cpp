#include "launch/PatchDownload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/Logger.h"
#include "engine/core/Stopwatch.h"
#include "engine/http/WebRequest.h"
#include "launch/BackgroundFile.h"
#include "launch/SafeFiles.h"

namespace kx {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

std::uint32_t EmptyCrc() { return static_cast<std::uint32_t>(::crc32(0L, Z_NULL, 0)); }

std::int64_t FileLength(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::optional<std::int64_t> ReadInt64(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The transfer state the receive callback shares with the task. The task's frame marks it stopped
// when it is destroyed (the update stopped), so a callback still held by the HTTP layer writes
// nothing after that. Each GET's bytes reach the file through a writer of its own, off the main
// thread; the task waits for it to drain before the next GET or the move into place.
struct Transfer {
  PatchPtr patch;
  ListenerHandle<IUpdateListener> listener;
  int fd = -1;
  std::unique_ptr<BackgroundFileWriter> writer;
  // The room of the bytes still to come, taken ahead of the writes.
  std::unique_ptr<BackgroundReserve> reserve;
  // The CRC-32 of the partial file while every byte of it went through this task's writers (each
  // GET's writer goes on from it); unknown after a resume or a failed write, when the file is read.
  std::optional<std::uint32_t> writtenCrc;
  bool writeFailureReported = false;
  bool stopped = false;
  std::int64_t contentLength = 0;
  std::int64_t startBytes = 0;
  std::int64_t requestStart = 0;  // the byte the current GET asked from
  bool answerChecked = false;     // the current GET's status and range were looked at
  std::int64_t downloadedSize = 0;
  engine::Stopwatch stopwatch;
  std::int64_t speeds[5] = {0, 0, 0, 0, 0};
  int speedIndex = 0;

  void Close() {
    writer.reset();  // the threads go before the file they work on
    reserve.reset();
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  void ReportWriteFailure() {
    if (writeFailureReported) return;
    writeFailureReported = true;
    listener.Notify(&IUpdateListener::OnPatchDownloadError, patch->Name, UpdateError::FileWriteError,
                    std::string("cannot write ") + patch->Path + ".tmp: " + std::strerror(writer->Errno()));
  }
  ~Transfer() { Close(); }

  // Whether the answer may be appended: a 206 from the byte asked for, or a 200 with the whole file
  // (which first empties a partial file that is not at 0).
  bool AcceptAnswer(const engine::WebRequest& request) {
    const long status = request.ResponseCode();
    if (status == 206) {
      const std::optional<std::string> range = request.GetResponseHeader("Content-Range");
      return range && range->rfind("bytes " + std::to_string(requestStart) + "-", 0) == 0;
    }
    if (status != 200) return false;
    // A 200 is only the whole file when it says so (or says nothing of its length).
    const std::optional<std::string> length = request.GetResponseHeader("Content-Length");
    if (length && ReadInt64(*length) != contentLength) return false;
    if (startBytes > 0) {
      if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return false;
      startBytes = 0;
      // Nothing was handed to this GET's writer yet: one for the emptied file takes its place.
      writtenCrc = EmptyCrc();
      writer = std::make_unique<BackgroundFileWriter>(fd, *writtenCrc);
      writer->WriteBehind();
    }
    return true;
  }

  bool Receive(const engine::WebRequest& request, const std::uint8_t* data, std::size_t n) {
    if (stopped) return false;
    if (!answerChecked) {
      answerChecked = true;
      if (!AcceptAnswer(request)) return false;
    }
    // Nothing past the announced size.
    const std::size_t room = static_cast<std::size_t>(std::max<std::int64_t>(contentLength - startBytes, 0));
    const bool overlong = n > room;
    n = std::min(n, room);
    if (!writer->Append(data, n)) {
      ReportWriteFailure();
      return false;
    }
    startBytes += static_cast<std::int64_t>(n);
    downloadedSize += static_cast<std::int64_t>(n);
    const std::int64_t elapsedMs = stopwatch.ElapsedMilliseconds();
    const float progress = static_cast<float>(startBytes) / static_cast<float>(contentLength);
    if (progress >= 1.0f || elapsedMs >= 200) {
      if (elapsedMs > 0) {
        speeds[speedIndex] = downloadedSize * 1000 / elapsedMs;
        speedIndex = (speedIndex + 1) % 5;
      }
      downloadedSize = 0;
      stopwatch.Restart();
      listener.Notify(&IUpdateListener::OnPatchDownloadProgress, patch->Name, startBytes, contentLength,
                                        (speeds[0] + speeds[1] + speeds[2] + speeds[3] + speeds[4]) / 5);
      if (stopped) return false;
    }
    return !overlong;
  }
};

struct StopMark {
  std::shared_ptr<Transfer> transfer;
  ~StopMark() {
    transfer->stopped = true;
    transfer->Close();
  }
};

}  // namespace

engine::Task PatchDownload::DownloadPatch(PatchPtr patch, Context context) {
  patch->Ready = false;
  const std::string url = AddressOf(*patch, context);
  const ListenerHandle<IUpdateListener> listener = context.listener;
  const auto report = [&context](const std::string& errorUrl, long code, const std::string& error) {
    if (context.report) context.report(errorUrl, code, error);
  };
  listener.Notify(&IUpdateListener::OnPatchDownloadStart, patch->Name, url);
  const std::string partial = patch->Path + ".tmp";

  // Known when this task wrote the whole file: the CRC of the bytes as they went in, which spares
  // reading the file back.
  std::optional<std::uint32_t> writtenCrc;
  if (FileLength(patch->Path) < 0) {
    long failedCode = 0;
    std::optional<std::string> lengthHeader;
    for (int attempt = 1;; ++attempt) {
      engine::WebRequest head(url, "HEAD");
      head.SetRequestHeader("Accept-Encoding", "");
      head.SetTimeout(kHeadTimeoutSeconds);
      co_await head.Send();
      if (head.GetResult() == engine::WebRequest::Result::Success) {
        lengthHeader = head.GetResponseHeader("Content-Length");
        break;
      }
      failedCode = head.ResponseCode();
      Logger::LogWarning("[UpdateManager] head:" + std::to_string(failedCode) + " " + head.Error() + " retry...");
      report("HEAD:" + url, failedCode, head.Error());
      co_await engine::WaitForSecondsRealtime(1.0f);
      if (attempt >= kHeadAttempts) break;
    }
    if (!lengthHeader) {
      listener.Notify(&IUpdateListener::OnPatchDownloadError, patch->Name, UpdateError::NetworkError, std::to_string(failedCode) + " " + url);
      co_return;
    }
    auto transfer = std::make_shared<Transfer>();
    const StopMark mark{transfer};
    transfer->patch = patch;
    transfer->listener = listener;
    transfer->contentLength = ReadInt64(*lengthHeader).value_or(0);
    if (transfer->contentLength != static_cast<std::int64_t>(patch->Size)) {
      listener.Notify(&IUpdateListener::OnPatchDownloadError, patch->Name, UpdateError::NetworkError, "contentLength != patch.Size " + url);
      co_return;
    }
    Logger::Log("[UpdateManager] patch size:" + std::to_string(transfer->contentLength) + " " + patch->Name);
    std::int64_t held = FileLength(partial);
    if (held > transfer->contentLength) {
      // Longer than the patch can be: it would never complete, so it starts again from 0.
      ::unlink(partial.c_str());
      held = -1;
    }
    if (held >= 0) {
      transfer->startBytes = held;
      listener.Notify(&IUpdateListener::OnPatchDownloadFromBreakPoint, patch->Name, held);
    }
    if (held <= 0) transfer->writtenCrc = EmptyCrc();
    transfer->fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (transfer->fd < 0) {
      listener.Notify(&IUpdateListener::OnPatchDownloadError, patch->Name, UpdateError::FileWriteError,
                                     "cannot open " + partial + ": " + std::strerror(errno));
      co_return;
    }
    transfer->stopwatch.Restart();
    if (transfer->startBytes < transfer->contentLength) {
      transfer->reserve = std::make_unique<BackgroundReserve>(transfer->fd, transfer->startBytes, transfer->contentLength);
    }

    for (;;) {
      if (transfer->startBytes >= transfer->contentLength) {
        // Only bytes on disk may take the patch's name.
        bool moved = false;
        int failure = 0;
        {
          const int fd = transfer->fd;
          const std::string from = partial;
          const std::string to = patch->Path;
          BackgroundWork work([&moved, &failure, fd, from, to] {
            moved = ::fsync(fd) == 0 && ::rename(from.c_str(), to.c_str()) == 0;
            failure = errno;
          });
          co_await engine::WaitUntil([&work] { return work.Done(); });
        }
        transfer->Close();
        if (transfer->startBytes == transfer->contentLength) {
          if (moved) {
            writtenCrc = transfer->writtenCrc;
            FlushDirectory(std::filesystem::path(patch->Path).parent_path().string());
            listener.Notify(&IUpdateListener::OnPatchDownloadFinish, patch->Name, patch->Size);
          } else {
            listener.Notify(&IUpdateListener::OnPatchDownloadError, patch->Name, UpdateError::FileWriteError,
                            "cannot move " + partial + ": " + std::strerror(failure));
          }
        }
        break;
      }
      engine::WebRequest request(url, "GET");
      request.SetRequestHeader("Range", "bytes=" + std::to_string(transfer->startBytes) + "-");
      request.SetRequestHeader("Accept-Encoding", "");
      transfer->requestStart = transfer->startBytes;
      transfer->answerChecked = false;
      transfer->writer = std::make_unique<BackgroundFileWriter>(transfer->fd, transfer->writtenCrc.value_or(0));
      transfer->writer->WriteBehind();  // the file is flushed before its move
      transfer->writeFailureReported = false;
      engine::WebRequest* raw = &request;
      request.SetDownloadHandler(std::make_shared<engine::DownloadHandlerScript>(
          [transfer, raw](const std::uint8_t* data, std::size_t n) { return transfer->Receive(*raw, data, n); }));
      request.Send();
      std::int64_t windowStart = engine::Stopwatch::NowNanoseconds();
      std::int64_t windowBytes = transfer->startBytes;
      while (!request.IsDone()) {
        co_await engine::WaitForNextFrame();
        const std::int64_t now = engine::Stopwatch::NowNanoseconds();
        if (now - windowStart >= kStallSeconds * kNanosPerSecond) {
          if (transfer->startBytes - windowBytes < kStallSeconds) request.Abort();
          windowStart = now;
          windowBytes = transfer->startBytes;
        }
      }
      // What reached the file is what counts: a failed write goes on from the file's end.
      transfer->writer->Flush();
      {
        BackgroundFileWriter* writer = transfer->writer.get();  // the predicate owns nothing
        co_await engine::WaitUntil([writer] { return writer->Drained(); });
      }
      if (transfer->writer->Failed()) {
        transfer->ReportWriteFailure();
        transfer->startBytes = std::max<std::int64_t>(FileLength(partial), 0);
        transfer->writtenCrc.reset();
      } else if (transfer->writtenCrc) {
        transfer->writtenCrc = transfer->writer->Crc();
      }
      transfer->writer.reset();
      if (!request.Error().empty()) {
        Logger::LogWarning("[UpdateManager] download:" + std::to_string(request.ResponseCode()) + " " + request.Error());
        report("GET:" + url, request.ResponseCode(), request.Error());
        co_await engine::WaitForSecondsRealtime(1.0f);
      }
    }
  }

  if (writtenCrc) {
    patch->CurCrc = *writtenCrc;
  } else {
    co_await GenCrc(patch);
  }
  if (patch->CurCrc == patch->Crc) {
    listener.Notify(&IUpdateListener::OnPatchCrcFinish, patch->Name);
    patch->Ready = true;
  } else {
    ::unlink(patch->Path.c_str());
    listener.Notify(&IUpdateListener::OnPatchCrcInvalid, patch->Name, patch->CurCrc);
  }
}

engine::Task PatchDownload::GenCrc(PatchPtr patch) {
  patch->CurCrc = 0;
  const int fd = ::open(patch->Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) co_return;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Read on threads beside the frame, which goes on meanwhile.
  std::uint32_t crc = 0;
  bool read = false;
  int failure = 0;
  {
    BackgroundWork work([&crc, &read, &failure, fd] {
      read = CrcOfWholeFile(fd, crc);
      failure = errno;
    });
    co_await engine::WaitUntil([&work] { return work.Done(); });
  }
  if (!read) {
    Logger::LogError("[UpdateManager] cannot read " + patch->Path + ": " + std::strerror(failure));
    co_return;  // CurCrc stays 0: the file counts as damaged
  }
  patch->CurCrc = crc;
}

}  // namespace kx
