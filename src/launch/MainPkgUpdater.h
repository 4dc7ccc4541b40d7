#pragma once
// Fetches the main packages of an update run one after another, each through a SegmentedDownloader
// spread over every delivery node, and turns the downloader's events into the update listener's
// main-package events. Added to the update object for one run and destroyed after it.

#include <cstdint>
#include <string>
#include <vector>

#include "launch/ListenerHandle.h"
#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/core/Task.h"
#include "launch/ResPkg.h"
#include "launch/SegmentedDownloader.h"

namespace kx {

class MainPkgUpdater : public engine::ScriptComponent, public SegmentedDownloader::IListener {
  KX_COMPONENT(MainPkgUpdater)

  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void OnMainPkgDownloadStart(const std::string& pkg) = 0;
    virtual void OnMainPkgDownloadProgress(const std::string& pkg, std::int64_t curBytes, std::int64_t totalBytes,
                                           std::int64_t speed) = 0;
    virtual void OnMainPkgDownloadError(const std::string& pkg, SegmentedDownloader::ErrorType type, std::int64_t code,
                                        const std::string& error) = 0;
    virtual void OnMainPkgDownloadFinish(const std::string& pkg, std::uint32_t size) = 0;
  };

  MainPkgUpdater() = default;
  MainPkgUpdater(const MainPkgUpdater&) = delete;
  MainPkgUpdater& operator=(const MainPkgUpdater&) = delete;

  // Clears IsNew of each package, then marks it for a missing file or one of another length (which
  // is deleted); a file of exactly Size bytes is taken as complete, without a CRC check.
  static std::vector<MainPkgPtr> BuildNeedDownloadList(const std::vector<MainPkgPtr>& packages);
  // Bytes still missing over the packages (what the downloader already holds counts as held).
  static std::int64_t GetNeedDownloadSize(const std::vector<MainPkgPtr>& packages);

  // Starts fetching the packages in order (each from every node: base + "/" + Name + "?v=" +
  // cdnVersion) and answers the task, which ends once every package is complete, or at the first
  // package whose download cannot start: that one is reported through OnMainPkgDownloadError and
  // HasFailed() tells it. Transfer errors are reported and retried without end.
  engine::Coroutine Download(std::vector<MainPkgPtr> packages, std::vector<std::string> cdnList, std::string cdnVersion,
                             Listener* listener);
  bool HasFailed() const { return _failed; }
  // Stops the tasks and the downloader, and destroys the downloader.
  void ForceStop();

  void OnDestroy() override { ForceStop(); }

  // SegmentedDownloader::IListener
  void OnDownloadStart() override;
  void OnDownloadFinish() override;
  void OnDownloadError(SegmentedDownloader::ErrorType type, std::int64_t code, const std::string& error) override;
  void OnDownloadProgress(float progress, std::int64_t currBytes, std::int64_t totalBytes, std::int64_t speed) override;

  ListenerHandle<Listener> _listener;
  std::vector<MainPkgPtr> _packages;
  MainPkgPtr _curPakcage;
  std::vector<std::string> _cdnList;
  std::string _cdnVersion;
  // A handle, not a pointer: a teardown may destroy the downloader before the updater.
  engine::Ref<SegmentedDownloader> _downloader;
  bool _curDownloadFinish = false;

 private:
  engine::Task DoDownload();
  engine::Task DownloadOne();
  bool _failed = false;
};

}  // namespace kx
