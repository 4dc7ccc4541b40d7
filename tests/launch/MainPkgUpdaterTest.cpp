// The main-package updater: which packages it fetches, what it counts as missing, the addresses it
// builds from the nodes, and the listener's events over two nginx nodes.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "launch/LaunchTestSupport.h"
#include "launch/MainPkgUpdater.h"
#include "support/NginxServer.h"

namespace {

namespace fs = std::filesystem;
using kx::MainPkg;
using kx::MainPkgPtr;
using kx::MainPkgUpdater;
using kxtest::ContentBytes;

// Drives MainPkgUpdater with generated packages, real files on disk and local nodes, and checks
// what it lists, fetches and reports. Start, finish and error events are kept as text in order of
// arrival, so one comparison covers a whole run; progress keeps only its latest byte count. A
// download is a coroutine, so tests run frames until the task ends or an event arrives. The
// listener is handed over by address and has to outlive the download.
struct PkgEvents : MainPkgUpdater::Listener {
  std::vector<std::string> got;
  // -1 means that no progress has been reported, which keeps it apart from a report of 0 bytes.
  std::int64_t lastBytes = -1;
  void OnMainPkgDownloadStart(const std::string& pkg) override { got.push_back("start " + pkg); }
  void OnMainPkgDownloadProgress(const std::string&, std::int64_t cur, std::int64_t, std::int64_t) override { lastBytes = cur; }
  void OnMainPkgDownloadError(const std::string& pkg, kx::SegmentedDownloader::ErrorType type, std::int64_t code,
                              const std::string&) override {
    // Type and code are written as numbers, as in "error b.pkg 1 0". The message is left out, so
    // its wording does not matter to the tests.
    got.push_back("error " + pkg + " " + std::to_string(static_cast<int>(type)) + " " + std::to_string(code));
  }
  void OnMainPkgDownloadFinish(const std::string& pkg, std::uint32_t size) override {
    got.push_back("finish " + pkg + " " + std::to_string(size));
  }
};

class MainPkgUpdaterTest : public kxtest::LaunchFolderTest {
 protected:
  // Makes a record that agrees with the bytes but writes no file; each test decides what lies on
  // disk at Path.
  MainPkgPtr Package(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    auto pkg = std::make_shared<MainPkg>();
    pkg->Name = name;
    pkg->Size = static_cast<std::uint32_t>(bytes.size());
    pkg->Path = (mainPkgs / name).string();
    // One CRC per segment, stored as decimal text just as the patch list delivers it.
    for (const std::uint32_t crc : kxtest::SegmentCrcs(bytes)) pkg->SegCrc.push_back(std::to_string(crc));
    return pkg;
  }
};

TEST_F(MainPkgUpdaterTest, TheNeedListTrustsLengthsAndDropsWrongOnes) {
  const auto whole = ContentBytes(1000, 1);
  const auto partial = ContentBytes(kx::SegmentedDownloader::SEGMENT_SIZE + 10, 2);
  const MainPkgPtr complete = Package("a.pkg", whole);
  const MainPkgPtr damaged = Package("b.pkg", whole);      // right length, wrong bytes: kept
  const MainPkgPtr wrongLength = Package("c.pkg", whole);  // deleted, counted as missing whole
  const MainPkgPtr inProgress = Package("d.pkg", partial);
  const MainPkgPtr absent = Package("e.pkg", whole);
  kxtest::WriteBytes(complete->Path, whole.data(), whole.size());
  auto wrong = whole;
  // One flipped bit changes the content and leaves the length at 1000.
  wrong[10] ^= 1;
  kxtest::WriteBytes(damaged->Path, wrong.data(), wrong.size());
  kxtest::WriteBytes(wrongLength->Path, whole.data(), 999);
  // Segment 0 is unfinished with 300 bytes in its .tmp file. Segment 1 is the 10-byte tail beyond
  // SEGMENT_SIZE and is complete, so 310 bytes are already there.
  kxtest::WriteBytes(inProgress->Path + ".seg/0.tmp", partial.data(), 300);
  kxtest::WriteBytes(inProgress->Path + ".seg/1", partial.data(), 10);
  const std::vector<MainPkgPtr> all = {complete, damaged, wrongLength, inProgress, absent};
  // Both flags start as the opposite of what is expected, which shows that building the list sets
  // IsNew as well as clearing it.
  absent->IsNew = false;
  complete->IsNew = true;

  const std::vector<MainPkgPtr> need = MainPkgUpdater::BuildNeedDownloadList(all);
  // The list holds the same record objects, in the order of the input.
  EXPECT_EQ(need, (std::vector<MainPkgPtr>{wrongLength, inProgress, absent}));
  EXPECT_FALSE(complete->IsNew);
  EXPECT_FALSE(damaged->IsNew);
  EXPECT_TRUE(absent->IsNew);
  EXPECT_FALSE(fs::exists(wrongLength->Path));
  // The package of wrong length counts with its full 1000 bytes because its file has just been
  // deleted. With segments of 8388608 bytes the sum is 1000 + (8388618 - 310) + 1000 = 8390308.
  EXPECT_EQ(MainPkgUpdater::GetNeedDownloadSize(need), 1000 + (partial.size() - 310) + 1000);
  // Files of the right length add nothing, so the full list gives the same total as the need list.
  EXPECT_EQ(MainPkgUpdater::GetNeedDownloadSize(all), 1000 + (partial.size() - 310) + 1000);
}

TEST_F(MainPkgUpdaterTest, PackagesComeOneAfterAnotherFromEveryNode) {
  kxtest::NginxServer a;
  kxtest::NginxServer b;
  // 20971521 bytes make two full segments of 8388608 and a last one of 4194305.
  const auto first = ContentBytes(20 * 1024 * 1024 + 1, 4);
  const auto second = ContentBytes(5000, 5);
  // Both nodes hold the same files, so a segment can come from either.
  for (auto* server : {&a, &b}) {
    server->WriteFile("res/1.0/snd_base.pkg", first);
    server->WriteFile("res/1.0/base.pkg", second);
  }
  const std::vector<MainPkgPtr> packages = {Package("snd_base.pkg", first), Package("base.pkg", second)};
  engine::GameObject* object = engine::GameObject::Create("UpdateManager");
  auto* updater = object->AddComponent<MainPkgUpdater>();
  PkgEvents events;
  // Node bases end with a separator, so the addresses hold two there (nginx logs the merged path).
  const engine::Coroutine task = updater->Download(packages, {a.Url("/res/1.0/"), b.Url("/res/1.0/")}, "42", &events);
  // The coroutine runs up to its first wait inside Download, so the downloader exists before any
  // frame has passed.
  ASSERT_NE(updater->_downloader.Get(), nullptr);
  ASSERT_TRUE(kxtest::FramesUntil([&] { return task.IsFinished(); }));
  EXPECT_EQ(events.got, (std::vector<std::string>{"start snd_base.pkg", "finish snd_base.pkg 20971521", "start base.pkg",
                                                  "finish base.pkg 5000"}));
  EXPECT_FALSE(updater->HasFailed());
  // The downloader lives only as long as the task: both the updater's reference and the component
  // on the object are gone afterwards.
  EXPECT_EQ(updater->_downloader.Get(), nullptr);
  EXPECT_EQ(object->GetComponent<kx::SegmentedDownloader>(), nullptr);
  EXPECT_TRUE(kxtest::ReadBytes(packages[0]->Path) == first);
  EXPECT_TRUE(kxtest::ReadBytes(packages[1]->Path) == second);
  // Progress counts within one package. A running total over both would end at 20976521.
  EXPECT_EQ(events.lastBytes, 5000);
  // How the segments are shared between the nodes is not fixed, so the logs are joined and only
  // the totals are checked.
  std::vector<std::string> lines = a.AccessLog();
  for (const std::string& line : b.AccessLog()) lines.push_back(line);
  // Status 206 marks an answer to a range request. Three of them mean that each of the three
  // segments was fetched once, with no repeat.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("GET /res/1.0/snd_base.pkg 206|", 0) == 0; }), 3);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("GET /res/1.0/base.pkg 206|", 0) == 0; }), 1);
}

TEST_F(MainPkgUpdaterTest, APackageThatCannotStartEndsTheTaskWithAnError) {
  const auto bytes = ContentBytes(100, 1);
  const MainPkgPtr good = Package("a.pkg", bytes);
  kxtest::WriteBytes(good->Path, bytes.data(), bytes.size());  // complete: no request
  const MainPkgPtr badCrc = Package("b.pkg", bytes);
  // "12x" is not a decimal number, so this package fails before its start event.
  badCrc->SegCrc = {"12x"};
  const MainPkgPtr never = Package("c.pkg", bytes);
  engine::GameObject* object = engine::GameObject::Create("UpdateManager");
  auto* updater = object->AddComponent<MainPkgUpdater>();
  PkgEvents events;
  const engine::Coroutine task = updater->Download({good, badCrc, never}, {"http://127.0.0.1:9/"}, "1", &events);
  ASSERT_TRUE(kxtest::FramesUntil([&] { return task.IsFinished(); }));
  // A complete package still reports start and finish. The error on b.pkg ends the task, so c.pkg
  // produces no event at all.
  EXPECT_EQ(events.got, (std::vector<std::string>{"start a.pkg", "finish a.pkg 100", "error b.pkg 1 0"}));
  EXPECT_TRUE(updater->HasFailed());
  EXPECT_EQ(object->GetComponent<kx::SegmentedDownloader>(), nullptr);

  // A work folder that cannot be made: the download reports it and the task ends.
  PkgEvents blocked;
  const MainPkgPtr noFolder = Package("d.pkg", bytes);
  kxtest::WriteBytes(noFolder->Path + ".seg", bytes.data(), 1);  // a file where the folder goes
  const engine::Coroutine stuck = updater->Download({noFolder}, {"http://127.0.0.1:9/"}, "1", &blocked);
  ASSERT_TRUE(kxtest::FramesUntil([&] { return stuck.IsFinished(); }));
  // The folder is needed before the package counts as started, so the error comes without a start
  // event.
  EXPECT_EQ(blocked.got, (std::vector<std::string>{"error d.pkg 1 0"}));
  EXPECT_TRUE(updater->HasFailed());

  // An empty list adds a downloader and takes it away at once.
  PkgEvents none;
  const engine::Coroutine empty = updater->Download({}, {"http://127.0.0.1:9/"}, "1", &none);
  // No frame is run here: with nothing to wait for, the coroutine ends inside the call.
  EXPECT_TRUE(empty.IsFinished());
  EXPECT_TRUE(none.got.empty());
  EXPECT_EQ(object->GetComponent<kx::SegmentedDownloader>(), nullptr);
}

TEST_F(MainPkgUpdaterTest, ForceStopReleasesTheDownloadAtAnyPoint) {
  const auto bytes = ContentBytes(3000, 1);
  engine::GameObject* object = engine::GameObject::Create("UpdateManager");
  auto* updater = object->AddComponent<MainPkgUpdater>();
  PkgEvents events;
  // A node that refuses connections: the download retries until stopped.
  const engine::Coroutine task = updater->Download({Package("a.pkg", bytes)}, {"http://127.0.0.1:9/"}, "1", &events);
  // Two events are the start and the first refused connection. The task does not end by itself
  // here, so waiting for IsFinished would not work.
  ASSERT_TRUE(kxtest::FramesUntil([&] { return events.got.size() >= 2; }));
  EXPECT_EQ(events.got[0], "start a.pkg");
  EXPECT_EQ(events.got[1], "error a.pkg 3 0");
  updater->ForceStop();
  // Stopping takes effect within the call; no frame is needed before the task is finished and the
  // downloader released.
  EXPECT_TRUE(task.IsFinished());
  EXPECT_EQ(updater->_downloader.Get(), nullptr);
  // The count is taken after the stop, so any event that arrives while things settle would show as
  // a difference.
  const std::size_t count = events.got.size();
  kxtest::Settle();
  EXPECT_EQ(events.got.size(), count);

  // A teardown in the middle of a download, whichever of the two components goes first.
  PkgEvents again;
  // The returned coroutine is not kept; the download runs on without it.
  updater->Download({Package("a.pkg", bytes)}, {"http://127.0.0.1:9/"}, "1", &again);
  ASSERT_TRUE(kxtest::FramesUntil([&] { return !again.got.empty(); }));
  // The reset tears down the object with both components, so neither object nor updater may be
  // used below this line. The listener is a local and is still there to show a late event.
  engine::Engine::Reset();
  const std::size_t after = again.got.size();
  kxtest::Settle();
  EXPECT_EQ(again.got.size(), after);
}

}  // namespace
