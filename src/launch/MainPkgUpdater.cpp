/*
 * Picks the main packages that need fetching and downloads them in turn through one downloader
 * component on the same object. Download stores the inputs and starts DoDownload, which awaits
 * DownloadOne for each package. The downloader's callbacks pass its events on under the current
 * package's name, and the finish callback sets the flag that DownloadOne polls each frame. A
 * package that cannot start, or whose downloader stops without finishing, sets _failed and ends
 * the run.
 */
#include "launch/MainPkgUpdater.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

namespace kx {

namespace fs = std::filesystem;

std::vector<MainPkgPtr> MainPkgUpdater::BuildNeedDownloadList(const std::vector<MainPkgPtr>& packages) {
  std::vector<MainPkgPtr> need;
  for (const MainPkgPtr& pkg : packages) {
    pkg->IsNew = false;
    std::error_code ec;
    const auto length = fs::file_size(pkg->Path, ec);
    // An error other than a missing file also lands here, so a length that cannot be read means a
    // new download.
    if (ec) {
      pkg->IsNew = true;
    } else if (length != pkg->Size) {
      fs::remove(pkg->Path, ec);
      pkg->IsNew = true;
    }
    if (pkg->IsNew) need.push_back(pkg);
  }
  return need;
}

std::int64_t MainPkgUpdater::GetNeedDownloadSize(const std::vector<MainPkgPtr>& packages) {
  std::int64_t total = 0;
  // For packages of 100 and 50 bytes with 40 held of the first, the total is 60 + 50 = 110.
  for (const MainPkgPtr& pkg : packages) total += std::int64_t{pkg->Size} - SegmentedDownloader::GetDownloadedSize(pkg->Path);
  return total;
}

engine::Coroutine MainPkgUpdater::Download(std::vector<MainPkgPtr> packages, std::vector<std::string> cdnList,
                                           std::string cdnVersion, Listener* listener) {
  // These fields belong to the run in progress, so one run must be over or stopped before the next
  // begins.
  _packages = std::move(packages);
  _cdnList = std::move(cdnList);
  _cdnVersion = std::move(cdnVersion);
  _listener = listener;
  _failed = false;
  return StartCoroutine(DoDownload());
}

engine::Task MainPkgUpdater::DoDownload() {
  _downloader = GetGameObject()->AddComponent<SegmentedDownloader>();
  // Loops over a copy, because _packages can be replaced while the task is suspended.
  for (const MainPkgPtr& pkg : std::vector<MainPkgPtr>(_packages)) {
    _curPakcage = pkg;
    co_await DownloadOne();
    if (_failed) break;
  }
  if (SegmentedDownloader* downloader = _downloader.Get()) {
    _downloader = nullptr;
    engine::Object::DestroyImmediate(downloader);
  }
}

engine::Task MainPkgUpdater::DownloadOne() {
  // Cleared before StartDownload, so a finish reported from inside that call is not lost.
  _curDownloadFinish = false;
  const MainPkg& pkg = *_curPakcage;
  std::vector<std::string> urls;
  for (const std::string& node : _cdnList) urls.push_back(node + "/" + pkg.Name + "?v=" + _cdnVersion);
  std::vector<std::uint32_t> crcs;
  bool crcsRead = true;
  for (const std::string& text : pkg.SegCrc) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a decimal number that fits 32 bits: "12a" stops early and
    // "4294967296" is out of range, and either one keeps the package from starting.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) crcsRead = false;
    crcs.push_back(value);
  }
  SegmentedDownloader* downloader = _downloader.Get();
  if (!crcsRead || !downloader || !downloader->StartDownload(std::move(urls), std::move(crcs), pkg.Size, pkg.Path, this, 10)) {
    // Nothing started, so no completion would ever come: end here rather than wait for ever.
    _failed = true;
    if (_listener) {
      _listener.Notify(&Listener::OnMainPkgDownloadError, pkg.Name, SegmentedDownloader::ErrorType::WriteFileError, 0,
                                        "[MainPkgUpdater] cannot start the download of " + pkg.Name);
    }
    co_return;
  }
  while (!_curDownloadFinish) {
    co_await engine::WaitForNextFrame();
    // Looked up anew after each wait, as the downloader may be gone by then. The finish flag is
    // tested first, so that a downloader idle because it completed is not taken for one that gave
    // up.
    SegmentedDownloader* running = _downloader.Get();
    if (!_curDownloadFinish && (running == nullptr || !running->IsDownloading())) {
      // The download gave up before it began (its work folder could not be made): it was
      // reported, and no finish will follow.
      _failed = true;
      co_return;
    }
  }
}

void MainPkgUpdater::ForceStop() {
  // The tasks stop first, so DownloadOne does not wake to a missing downloader and record a
  // failure. A second call, as from OnDestroy, finds no downloader and does nothing more.
  StopAllCoroutines();
  if (SegmentedDownloader* downloader = _downloader.Get()) {
    _downloader = nullptr;
    downloader->StopDownload();
    engine::Object::DestroyImmediate(downloader);
  }
}

void MainPkgUpdater::OnDownloadStart() {
  if (_listener && _curPakcage) _listener.Notify(&Listener::OnMainPkgDownloadStart, _curPakcage->Name);
}

void MainPkgUpdater::OnDownloadFinish() {
  // Set even without a listener, since DownloadOne waits on it.
  _curDownloadFinish = true;
  if (_listener && _curPakcage) _listener.Notify(&Listener::OnMainPkgDownloadFinish, _curPakcage->Name, _curPakcage->Size);
}

void MainPkgUpdater::OnDownloadError(SegmentedDownloader::ErrorType type, std::int64_t code, const std::string& error) {
  // Leaves _failed alone: an error reported here does not by itself end the package.
  if (_listener && _curPakcage) _listener.Notify(&Listener::OnMainPkgDownloadError, _curPakcage->Name, type, code, error);
}

void MainPkgUpdater::OnDownloadProgress(float, std::int64_t currBytes, std::int64_t totalBytes, std::int64_t speed) {
  if (_listener && _curPakcage) _listener.Notify(&Listener::OnMainPkgDownloadProgress, _curPakcage->Name, currBytes, totalBytes, speed);
}

}  // namespace kx
