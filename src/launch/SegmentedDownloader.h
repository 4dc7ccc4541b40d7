#pragma once
// Fetches one large file in 8 MiB segments, several at a time, spread over mirror addresses. Each
// segment is requested by byte range, checked against that range while it arrives, kept in a work
// file of its own, verified by the CRC-32 the caller gives, and appended in order to a combined file
// that finally takes the file's name. Every piece of work survives an interruption: a later start
// picks up the verified segments, the partial ones and the partly combined file.
//
// Work files live in the folder named after the output with ".seg" appended (S): S/<i>.tmp while
// segment i arrives, S/<i> once verified, S/combine for the combined file. The combined file is
// flushed to disk before a combined segment's file is deleted and before the final rename, and is
// checked against every segment's CRC before that rename: a segment whose bytes differ there is
// fetched again (the good segments after it are taken back out of the combined file first).
//
// Transfer failures are reported to the listener and retried without limit on the next mirror; only
// the caller stops a download. Main thread only: every callback runs inside the frame.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ScriptComponent.h"
#include "engine/core/Task.h"

namespace engine {
class WebRequest;
}

namespace kx {

class SegmentedDownloader : public engine::ScriptComponent {
  KX_COMPONENT(SegmentedDownloader)

  static constexpr std::uint32_t SEGMENT_SIZE = 8388608;
  static constexpr int MAX_COMBINE_PER_FRAME = 4;
  static constexpr std::int64_t LOW_SPEED_LIMIT = 10240;  // bytes per second
  static constexpr int LOW_SPEED_COUNT = 5;               // slow one-second windows per request

  enum class ErrorType { ContentRangeError = 0, WriteFileError = 1, LowSpeedError = 2, WebRequestError = 3, SegmentCRCError = 4 };
  enum class State { Wait = 0, Download = 1, Combine = 2, Finished = 3 };

  struct Segment {
    std::int32_t index = 0;
    std::int64_t currSize = 0;  // bytes held
    std::int64_t totalSize = 0;
    State state = State::Wait;
  };

  class IListener {
   public:
    virtual ~IListener() = default;
    virtual void OnDownloadStart() = 0;
    virtual void OnDownloadFinish() = 0;
    virtual void OnDownloadError(ErrorType type, std::int64_t code, const std::string& error) = 0;
    virtual void OnDownloadProgress(float progress, std::int64_t currBytes, std::int64_t totalBytes, std::int64_t speed) = 0;
  };

  SegmentedDownloader() = default;
  SegmentedDownloader(const SegmentedDownloader&) = delete;
  SegmentedDownloader& operator=(const SegmentedDownloader&) = delete;
  ~SegmentedDownloader() override;

  // Stops any earlier download, takes the arguments and starts. False, with nothing started and no
  // event, when they are refused: no address, a file size of 0, not one CRC per segment, no
  // listener, no output path, no worker, or an output folder that cannot be made (logged).
  bool StartDownload(std::vector<std::string> urls, std::vector<std::uint32_t> crcs, std::uint32_t fileSize,
                     std::string outputPath, IListener* listener, std::uint32_t concurrencyTaskCount = 10);
  // Stops every task, releases every request in flight and closes every file. Safe from inside the
  // listener's events.
  void StopDownload();

  // The output's length when it exists; otherwise the total length of the files directly inside
  // its ".seg" folder; otherwise 0.
  static std::int64_t GetDownloadedSize(const std::string& outputPath);
  static std::int32_t SegmentCount(std::uint32_t fileSize) {
    return static_cast<std::int32_t>((std::uint64_t{fileSize} + SEGMENT_SIZE - 1) / SEGMENT_SIZE);
  }

  void OnDestroy() override { StopDownload(); }

  std::vector<std::string> Urls;
  std::vector<std::uint32_t> Crcs;
  std::uint32_t FileSize = 0;
  std::string OutputPath;
  IListener* Listener = nullptr;
  std::uint32_t ConcurrencyTaskCount = 10;
  std::int64_t incSizeForSpeed = 0;
  std::int64_t currentSize = 0;
  std::int32_t downloadTaskIndex = 0;
  std::vector<std::int32_t> downloadTasks;      // segments still to fetch, handed out in order
  std::vector<engine::WebRequest*> webRequests;  // in flight (owned by their segment tasks)
  std::vector<Segment> Segments;

  // Whether a download runs (from StartDownload to its finish or stop).
  bool IsDownloading() const;

 private:
  struct Run;
  struct SegmentJob;

  bool CheckArgs();
  void CheckExistingFilesAndCreateTasks();
  void CreateSegment(std::int32_t index, std::int64_t combined);
  std::int32_t NextDownloadTask();
  void StartWorkers();
  void QueueAgain(std::int32_t index);
  std::string SegFolder() const { return OutputPath + ".seg"; }
  std::string SegPath(std::int32_t index) const { return SegFolder() + "/" + std::to_string(index); }

  engine::Task DoStart(std::shared_ptr<Run> run);
  engine::Task DownloadTaskScheduler(std::shared_ptr<Run> run);
  engine::Task CreateDownloadTask(std::shared_ptr<Run> run, std::int32_t index);
  engine::Task SpeedWatcher(std::shared_ptr<Run> run);
  engine::Task CombineFiles(std::shared_ptr<Run> run);
  engine::Task CombineSingle(std::shared_ptr<Run> run);
  void Error(ErrorType type, std::int64_t code, const std::string& message);

  std::shared_ptr<Run> m_run;
  int m_activeWorkers = 0;
};

}  // namespace kx
