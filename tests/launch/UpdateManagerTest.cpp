// The update run against nginx on 127.0.0.1 (two delivery nodes and a configuration domain): a
// first start that fetches everything, the package list mounted in order, a start that only
// verifies, a new version that fetches only its increments, the chain rules and the check.

#include "launch/UpdateManager.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LaunchTestSupport.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "launch/AppConfig.h"
#include "launch/AppConfigManager.h"
#include "launch/MainPkgUpdater.h"
#include "launch/SegmentedDownloader.h"
#include "native/zip/ZipWriter.h"
#include "resources/ResourceManager.h"
#include "support/HttpTestServer.h"
#include "support/NginxServer.h"
#include "vfs/PhysFS.h"

namespace {

namespace fs = std::filesystem;
using kx::UpdateManager;

using kxtest::kMarker;
using kxtest::PatchesJson;
using kxtest::Published;

// Turns each callback of a run into one short line in got, in the order they arrive, so that a
// test can compare a whole run with a list of strings. Run() waits on ended, so a callback that
// closes a run has to set it as well as record its line.
struct Events : kx::IUpdateListener, kx::MainPkgUpdater::Listener {
  std::vector<std::string> got;  // progress left out
  std::vector<kx::ResPkgPtr> success;
  bool ended = false;  // the run reached one of its ends

  void OnCheckPatches() override { got.push_back("check"); }
  void OnCheckPatchesError(const std::string& error) override {
    got.push_back("checkerror " + error);
    ended = true;
  }
  void OnUpdateLocalResVersion(std::int32_t v) override { got.push_back("local " + std::to_string(v)); }
  void OnUpdateMaxResVersion(std::int32_t v) override { got.push_back("max " + std::to_string(v)); }
  // The answer takes a frame on purpose. "confirmed" is recorded after the wait, and as the
  // expected lists have "mainstart" behind it, they also prove that the run holds until this task
  // is done.
  engine::Task OnShouldStartDownload(std::int64_t total) override {
    got.push_back("should " + std::to_string(total));
    co_await engine::WaitForNextFrame();
    got.push_back("confirmed");
  }
  void OnMainPkgStartUpdate() override { got.push_back("mainstart"); }
  void OnMainPkgCompleteUpdate() override { got.push_back("maincomplete"); }
  void OnNoPatch() override {
    got.push_back("nopatch");
    ended = true;
  }
  void OnPatchDownloadStart(const std::string& p, const std::string& url) override { got.push_back("start " + p + " " + url); }
  void OnPatchDownloadFromBreakPoint(const std::string& p, std::int64_t at) override {
    got.push_back("breakpoint " + p + " " + std::to_string(at));
  }
  // Left empty because the number of progress calls depends on timing, and exact comparisons of
  // got would fail from run to run.
  void OnPatchDownloadProgress(const std::string&, std::int64_t, std::int64_t, std::int64_t) override {}
  // Records the error kind as its number and drops the message. It leaves ended unset, so a run
  // stuck on this error would keep Run() waiting until it gives up; the faulty node test waits for
  // the event line itself.
  void OnPatchDownloadError(const std::string& p, kx::UpdateError e, const std::string&) override {
    got.push_back("error " + p + " " + std::to_string(static_cast<int>(e)));
  }
  void OnPatchDownloadFinish(const std::string& p, std::uint32_t size) override {
    got.push_back("finish " + p + " " + std::to_string(size));
  }
  void OnPatchCrcInvalid(const std::string& p, std::uint32_t) override {
    got.push_back("crcinvalid " + p);
    ended = true;
  }
  void OnPatchCrcFinish(const std::string& p) override { got.push_back("crcfinish " + p); }
  // Each name gets a space in front, so the packages main.pkg and 0_1.pkg give "success main.pkg
  // 0_1.pkg" and an empty list gives plain "success". The order of the names is the order in which
  // MountAll would mount them.
  void OnPatchUpdateSuccess(const std::vector<kx::ResPkgPtr>& pathes) override {
    std::string names;
    for (const auto& pkg : pathes) names += " " + pkg->Name;
    got.push_back("success" + names);
    success = pathes;
    ended = true;
  }
  void OnUpdateStop() override {
    got.push_back("stop");
    ended = true;
  }
  void OnMainPkgDownloadStart(const std::string& pkg) override { got.push_back("pkgstart " + pkg); }
  void OnMainPkgDownloadProgress(const std::string&, std::int64_t, std::int64_t, std::int64_t) override {}
  void OnMainPkgDownloadError(const std::string& pkg, kx::SegmentedDownloader::ErrorType, std::int64_t,
                              const std::string&) override {
    got.push_back("pkgerror " + pkg);
  }
  void OnMainPkgDownloadFinish(const std::string& pkg, std::uint32_t size) override {
    got.push_back("pkgfinish " + pkg + " " + std::to_string(size));
  }
};

// Under /slow/ the nodes send 8 MB a second per connection, so that a run can be cut mid-transfer.
kxtest::NginxServer::Options SlowUnderSlow() {
  // nginx counts 8m as 8 MiB, so a 3 MiB patch on one connection takes about 3/8 of a second, long
  // enough for a test to catch it half done. Paths outside /slow/ run at full speed.
  kxtest::NginxServer::Options options;
  options.server = "location /slow/ { limit_rate 8m; }";
  return options;
}

// UpdateManager keeps its settings in statics, so this fixture fills them before each test and
// clears them afterwards. Google Test builds a new fixture object for every test, which also gives
// each one new servers with access logs of its own; the request counts below rely on that.
class UpdateManagerTest : public kxtest::LaunchFolderTest {
 protected:

  // The order matters: the cache home is set up before Configure() asks for paths inside it, and
  // the paths are in place before Initialize() runs.
  void SetUp() override {
    kxtest::LaunchFolderTest::SetUp();
    config.Locale = "en";
    kx::AppConfig::SetInstance(&config);
    kx::AppConfigManager::InitCacheHome();
    kx::PhysFS::Initialize();
    Configure();
    UpdateManager::Initialize();
  }
  // Undoes SetUp from the back. The AppConfig instance points at the config member, so it is set
  // to null here, before the fixture and that member are destroyed.
  void TearDown() override {
    UpdateManager::Deinitialize();
    UpdateManager::ResetStatics();
    kx::PhysFS::Deinitialize();
    kx::AppConfig::SetInstance(nullptr);
    kxtest::LaunchFolderTest::TearDown();
  }

  // What the launcher sets before Initialize and StartUpdate.
  void Configure() {
    UpdateManager::HomePath = kx::AppConfigManager::BuildPatchesCacheHomePath();
    UpdateManager::CacheJsonPath = kx::AppConfigManager::BuildPatchesCacheCacheJsonPath();
    UpdateManager::AppVersionDir = kx::AppConfigManager::BuildPatchesCacheAppVersionHomePath();
    UpdateManager::LocaleDir = kx::AppConfigManager::BuildPatchesCacheLocaleHomePath();
    UpdateManager::PatchesJsonPath = kx::AppConfigManager::BuildPatchesCachePatchJsonPath();
    UpdateManager::PatchesHomePath = kx::AppConfigManager::BuildPatchesCachePathesHomePath();
    UpdateManager::MainPkgsHomePath = kx::AppConfigManager::BuildPatchesCacheMainPkgsHomePath();
    // The content version goes into the addresses as "?v=100". Installed() saves the same value in
    // the cache, and a test that wants the list fetched again sets another one.
    UpdateManager::CDNVersion = "100";
    UpdateManager::PatchesUrl = domain.Url("/");
    // Patches are fetched from this one address, which is why PatchUrl() names node A. The
    // segments of main packages may come from either entry of Domains.
    UpdateManager::ResCDNUrl = nodeA.Url("/");
    // Read from the member at this moment, so a test that changes resPath has to call Restart()
    // before the new path counts.
    UpdateManager::ResPath = resPath;
    UpdateManager::Domains = {nodeA.Url("/"), nodeB.Url("/")};
    UpdateManager::UpdateListener = &events;
  }

  // Serves both as the path below a server's root and as part of an address. It ends in a slash,
  // so a file name can follow directly.
  std::string Folder() const { return resPath + engine::Application::Version() + "/"; }

  // The list on the configuration domain, the packages on both nodes.
  void Publish(int maxVersion, const std::vector<Published>& mainPkgs, const std::vector<Published>& patches) {
    // Publishing again replaces the list and writes the named packages, but deletes nothing:
    // packages from an earlier call stay on the nodes even when the new list leaves them out.
    domain.WriteFile(Folder() + "Patches.json", PatchesJson(maxVersion, mainPkgs, patches));
    for (const kxtest::NginxServer* node : {&nodeA, &nodeB}) {
      for (const auto& pkg : mainPkgs) node->WriteFile(Folder() + pkg.name, pkg.bytes);
      for (const auto& patch : patches) node->WriteFile(Folder() + patch.name, patch.bytes);
    }
  }

  // Starts a run and waits for one of its ends.
  void Run() {
    // Both fields are cleared before the start, because StartUpdate() can report events before it
    // returns. The ASSERT leaves this helper and not the calling test, so after a timeout the
    // caller goes on and its own checks fail too.
    events.got.clear();
    events.ended = false;
    UpdateManager::StartUpdate();
    ASSERT_TRUE(kxtest::PacedFramesUntil([&] { return events.ended; }));
  }

  // What the launcher does with the list: the content packages mounted in order, each in front.
  void MountAll() {
    // Each mount goes in front of the one before, so for a path held by several packages the last
    // package in the list wins. Packages that are not engine patches, such as the sound ones, are
    // passed over.
    for (const auto& pkg : UpdateManager::respkgs()) {
      if (pkg->IsEnginePatch()) {
        ASSERT_TRUE(kx::ResourceManager::Mount(pkg->Path, 0, 0, ""));
      }
    }
  }

  // Counts the log lines of all three servers, the configuration domain included. An unchanged sum
  // therefore means that not even the list was asked for.
  std::size_t Transfers() const {
    std::size_t n = 0;
    for (const auto* node : {&nodeA, &nodeB, &domain}) {
      n += node->AccessLog().size();
    }
    return n;
  }
  // Counts log lines that contain the text anywhere. "2.pkg" would also match "0_2.pkg", so
  // callers put a slash in front of the name or a space behind the version where that matters.
  std::size_t Requests(const kxtest::NginxServer& server, const std::string& what) const {
    const auto lines = server.AccessLog();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(what) != std::string::npos; }));
  }

  // A fresh process on the same folder.
  void Restart() {
    // ResetStatics() drops the settings, so Configure() has to follow before Initialize(). Values
    // a test set by hand, such as CDNVersion or ResCDNUrl, are back at the fixture's after this
    // and must be set again.
    UpdateManager::Deinitialize();
    UpdateManager::ResetStatics();
    Configure();
    UpdateManager::Initialize();
  }

  // A folder as an earlier run left it: the version cache, the local list and the patch files.
  void Installed(int localVersion, int firstVersion, int maxVersion, const std::vector<Published>& patches) {
    // The saved application version and content version match the running ones, so the next run
    // neither wipes the folder nor fetches the list; it works from the files written here.
    kx::UpdateCacheDataConfig cache;
    cache.LastAppVersion = engine::Application::Version();
    cache.PatchesResVersion = "100";
    cache.LocalResVersion = localVersion;
    cache.MaxResVersionFirstDownload = firstVersion;
    fs::create_directories(UpdateManager::HomePath);
    ASSERT_TRUE(cache.Save(UpdateManager::CacheJsonPath));
    // An ofstream makes no missing folders and would fail without a word, so the file is first put
    // in place through WriteBytes and then filled.
    kxtest::WriteBytes(UpdateManager::PatchesJsonPath, nullptr, 0);
    // The local list names no main packages. A test that needs one has to publish a new list and
    // change CDNVersion.
    std::ofstream(UpdateManager::PatchesJsonPath) << PatchesJson(maxVersion, {}, patches);
    for (const auto& patch : patches) kxtest::WriteBytes(PatchPath(patch.name), patch.bytes.data(), patch.bytes.size());
    // The manager was initialized before these files existed, so it is started afresh to find
    // them.
    Restart();
  }

  // Plain joining works because PatchesHomePath ends in a separator.
  std::string PatchPath(const std::string& name) const { return UpdateManager::PatchesHomePath + name; }
  // Folder() already ends in a slash, so the address has two before the name. The listener is
  // handed exactly this form, and the version is fixed at 100, so a test with another CDNVersion
  // builds its own address.
  std::string PatchUrl(const std::string& name) const { return nodeA.Url("/") + Folder() + "/" + name + "?v=100"; }

  std::string resPath = "res/";
  kx::AppConfig config;
  kxtest::NginxServer nodeA{SlowUnderSlow()};
  kxtest::NginxServer nodeB{SlowUnderSlow()};
  kxtest::NginxServer domain;
  Events events;
};

// Runs twice on one folder. The first run must fetch the main package, the patch and the sound
// package in that order; the second must reach the same package list without a single request.
TEST_F(UpdateManagerTest, FirstStartFetchesAllMountsInOrderAndASecondStartOnlyVerifies) {
  // 20 MiB + a little: three segments.
  const Published mainPkg{"main.pkg", kxtest::MarkerPackage("main", 20 * 1024 * 1024 + 1, 3)};
  const Published full{"0_1.pkg", kxtest::MarkerPackage("patch 0_1", 300000, 4)};
  const Published sound{"sound_0_1.pkg", kxtest::MarkerPackage("sound 0_1", 2000, 5)};
  Publish(1, {mainPkg}, {full, sound});

  Run();
  const std::string mainSize = std::to_string(mainPkg.bytes.size());
  // The amount the listener is asked to confirm covers main packages and patches together.
  const std::int64_t total =
      static_cast<std::int64_t>(mainPkg.bytes.size() + full.bytes.size() + sound.bytes.size());
  // "local 1" comes as soon as 0_1.pkg has passed its checksum. The sound package has the same
  // version, so nothing is left to raise after it and no second "local" line follows.
  EXPECT_EQ(events.got, (std::vector<std::string>{
                            "check", "local 0", "max 1", "should " + std::to_string(total), "confirmed", "mainstart",
                            "pkgstart main.pkg", "pkgfinish main.pkg " + mainSize, "maincomplete",
                            "start 0_1.pkg " + PatchUrl("0_1.pkg"), "finish 0_1.pkg " + std::to_string(full.bytes.size()),
                            "crcfinish 0_1.pkg", "local 1", "start sound_0_1.pkg " + PatchUrl("sound_0_1.pkg"),
                            "finish sound_0_1.pkg " + std::to_string(sound.bytes.size()), "crcfinish sound_0_1.pkg",
                            "success main.pkg 0_1.pkg sound_0_1.pkg"}));
  EXPECT_EQ(kxtest::ReadBytes(UpdateManager::MainPkgsHomePath + "main.pkg"), mainPkg.bytes);
  EXPECT_EQ(kxtest::ReadBytes(PatchPath("0_1.pkg")), full.bytes);
  // The list came from the configuration domain with the content version; both nodes served segments.
  EXPECT_EQ(Requests(domain, "GET /" + Folder() + "Patches.json?v=100 "), 1u);
  // Which node serves which segment depends on the workers' timing; the three come from the nodes.
  EXPECT_GE(Requests(nodeA, "main.pkg?v=100") + Requests(nodeB, "main.pkg?v=100"), 3u);
  // nginx writes control characters in its log as \xNN, so a line break inside the logged request
  // shows up as the text \x0D\x0A. Every GET to node A must ask for a range and send an empty
  // Accept-Encoding, which is why the second pattern has a line break right behind the colon.
  for (const std::string& line : nodeA.AccessLog()) {
    if (line.rfind("GET ", 0) != 0) continue;
    EXPECT_NE(line.find("\\x0D\\x0ARange: bytes="), std::string::npos) << line;
    EXPECT_NE(line.find("\\x0D\\x0AAccept-Encoding:\\x0D\\x0A"), std::string::npos) << line;
  }
  // MaxResVersionFirstDownload keeps the version of the first install. Later runs start their
  // chain at the full package of that version, so a wrong value here would make them look for the
  // wrong file.
  const kx::UpdateCacheDataConfig saved = kx::UpdateCacheDataConfig::Load(UpdateManager::CacheJsonPath);
  EXPECT_EQ(saved.LastAppVersion, engine::Application::Version());
  EXPECT_EQ(saved.PatchesResVersion, "100");
  EXPECT_EQ(saved.LocalResVersion, 1);
  EXPECT_EQ(saved.MaxResVersionFirstDownload, 1);
  EXPECT_TRUE(fs::exists(UpdateManager::PatchesJsonPath));

  MountAll();
  // main.pkg was mounted first and 0_1.pkg in front of it, so the marker must be found in the
  // patch.
  EXPECT_EQ(kx::PhysFS::GetRealDir(kMarker), PatchPath("0_1.pkg"));
  // Only the content packages are mounted: the sound bank is the sound engine's.
  const auto mounts = kx::PhysFS::GetSearchPath();
  EXPECT_EQ(std::count(mounts.begin(), mounts.end(), PatchPath("sound_0_1.pkg")), 0);

  // The same folder in a fresh process: nothing transferred, the list read locally, files verified.
  for (const auto& pkg : UpdateManager::respkgs()) {
    // Taken down before the second run, or the last check of this test could pass on mounts left
    // over from the first.
    if (pkg->IsEnginePatch()) kx::ResourceManager::Unmount(pkg->Path, "");
  }
  const std::size_t before = Transfers();
  UpdateManager::Deinitialize();
  UpdateManager::ResetStatics();
  Configure();
  UpdateManager::Initialize();
  Run();
  // The confirmation is asked for even when nothing has to be fetched, with a total of 0. The
  // missing "start" and "pkgstart" lines show that the files on disk were accepted as they are.
  EXPECT_EQ(events.got, (std::vector<std::string>{"check", "local 1", "max 1", "should 0", "confirmed", "mainstart",
                                                  "maincomplete", "success main.pkg 0_1.pkg sound_0_1.pkg"}));
  EXPECT_EQ(Transfers(), before);
  MountAll();
  EXPECT_EQ(kx::PhysFS::GetRealDir(kMarker), PatchPath("0_1.pkg"));
}

}  // namespace

namespace {

// Builds the packages of one type: the full package of version first, then one increment for each
// version up to last. Chain("", 5, 9) gives 0_5.pkg, 6.pkg, 7.pkg, 8.pkg and 9.pkg, while
// Chain("sound_", 9, 9) gives sound_0_9.pkg alone. Equal arguments give the same packages, so a
// later list can repeat an earlier file.
std::vector<Published> Chain(const std::string& prefix, int first, int last, bool full = true) {
  std::vector<Published> out;
  if (full) out.push_back({prefix + "0_" + std::to_string(first) + ".pkg", kxtest::MarkerPackage(prefix + "full", 100, 7)});
  for (int i = first + 1; i <= last; ++i) {
    out.push_back({prefix + std::to_string(i) + ".pkg", kxtest::MarkerPackage(prefix + std::to_string(i), 100, static_cast<std::uint32_t>(i))});
  }
  return out;
}

// The first list is taken by value, so the caller's own list stays as it was and can serve in
// several cases.
std::vector<Published> Join(std::vector<Published> a, const std::vector<Published>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Compares whole names: taking out "7.pkg" leaves "sound_7.pkg" in place, and a name that is not
// there changes nothing.
std::vector<Published> Without(std::vector<Published> list, const std::string& name) {
  list.erase(std::remove_if(list.begin(), list.end(), [&](const Published& p) { return p.name == name; }), list.end());
  return list;
}

}  // namespace

// Each case lays out a folder as an earlier run left it and checks which packages the run picks
// from it. The needed files are in place with the right bytes, so the chain rules show on their
// own, without a download.
TEST_F(UpdateManagerTest, TheChainFollowsTheVersionCacheAndValidFilesOnlyRaiseTheLocalVersion) {
  const auto plain = Chain("", 5, 9);
  const auto sound = Chain("sound_", 5, 9);
  const std::vector<std::string> start = {"check"};
  // local and first go into the version cache, max into the list. With first 5 and max 9 a type
  // needs 0_5.pkg and then 6 to 9 without a gap; when 7.pkg is missing, the walk ends after 6.pkg.
  // With local and first at 0 and max 9 it looks for 0_9.pkg instead, and finding it valid raises
  // the local version to 9 before the confirmation.
  const struct Case {
    const char* what;
    int local, first, max;
    std::vector<Published> patches;  // listed, and present locally with the right bytes
    std::vector<std::string> events;  // after "check"
  } cases[] = {
      {"later run, all present", 9, 5, 9, Join(plain, sound),
       {"local 9", "max 9", "should 0", "confirmed", "mainstart", "maincomplete",
        "success 0_5.pkg 6.pkg 7.pkg 8.pkg 9.pkg sound_0_5.pkg sound_6.pkg sound_7.pkg sound_8.pkg sound_9.pkg"}},
      {"a missing increment of the only type", 9, 5, 9, Without(plain, "7.pkg"),
       {"local 9", "max 9", "checkerror BuildPatchList"}},
      // The type handled last decides: the broken type keeps what it found.
      {"a missing increment of the first type", 9, 5, 9, Join(Without(plain, "7.pkg"), sound),
       {"local 9", "max 9", "should 0", "confirmed", "mainstart", "maincomplete",
        "success 0_5.pkg 6.pkg sound_0_5.pkg sound_6.pkg sound_7.pkg sound_8.pkg sound_9.pkg"}},
      {"a missing increment of the last type", 9, 5, 9, Join(plain, Without(sound, "sound_8.pkg")),
       {"local 9", "max 9", "checkerror BuildPatchList"}},
      {"nothing published", 0, 0, 0, {}, {"local 0", "max 0", "nopatch"}},
      // A first install takes the full packages of the newest version only.
      {"first install", 0, 0, 9, Join(Join(plain, Chain("", 9, 9)), Chain("sound_", 9, 9)),
       {"local 0", "max 9", "local 9", "should 0", "confirmed", "mainstart", "maincomplete", "success 0_9.pkg sound_0_9.pkg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture, so the folder is emptied first; otherwise an increment from the
    // case before could fill a gap that this case is about.
    fs::remove_all(UpdateManager::HomePath);
    Installed(c.local, c.first, c.max, c.patches);
    Run();
    std::vector<std::string> want = start;
    want.insert(want.end(), c.events.begin(), c.events.end());
    EXPECT_EQ(events.got, want);
    // The logs run on through the whole loop, so this also covers the cases before: none of them
    // may have asked a server for anything.
    EXPECT_EQ(Transfers(), 0u);
  }
}

// Updates twice within one process. The second run must keep the full package of version 1 and
// fetch 2.pkg and 3.pkg, with the local version rising after each checked file, so that a run cut
// in between would lose little.
TEST_F(UpdateManagerTest, ANewVersionFetchesOnlyItsIncrementsAndTheNewestWins) {
  const auto first = Chain("", 1, 1);
  Publish(1, {}, first);
  Run();
  ASSERT_EQ(events.got.back(), "success 0_1.pkg");

  // Holds 0_1.pkg with the bytes of the first run, followed by 2.pkg and 3.pkg at next[1] and
  // next[2], whose sizes make up the expected total.
  const auto next = Chain("", 1, 3);
  Publish(3, {}, next);
  // The cache still holds 100 from the first run. The difference makes the manager ask the
  // configuration domain again instead of reading its local list.
  UpdateManager::CDNVersion = "101";
  Run();
  const auto url = [&](const std::string& name) { return nodeA.Url("/") + Folder() + "/" + name + "?v=101"; };
  EXPECT_EQ(events.got,
            (std::vector<std::string>{"check", "local 1", "max 3", "should " + std::to_string(next[1].bytes.size() + next[2].bytes.size()),
                                      "confirmed", "mainstart", "maincomplete", "start 2.pkg " + url("2.pkg"),
                                      "finish 2.pkg " + std::to_string(next[1].bytes.size()), "crcfinish 2.pkg", "local 2",
                                      "start 3.pkg " + url("3.pkg"), "finish 3.pkg " + std::to_string(next[2].bytes.size()),
                                      "crcfinish 3.pkg", "local 3", "success 0_1.pkg 2.pkg 3.pkg"}));
  EXPECT_EQ(Requests(domain, "Patches.json?v=101 "), 1u);
  EXPECT_EQ(kx::UpdateCacheDataConfig::Load(UpdateManager::CacheJsonPath).PatchesResVersion, "101");
  MountAll();
  EXPECT_EQ(kx::PhysFS::GetRealDir(kMarker), PatchPath("3.pkg"));
}

// A list that is missing, is no list, or names a file outside the patch folder must end the run
// before anything is written. The cases follow one another without a restart, so "local 0" in each
// also shows that the one before left no trace.
TEST_F(UpdateManagerTest, NoUsableListEndsWithPatchesParseAndKeepsTheCache) {
  const struct {
    const char* what;
    std::string body;  // empty: nothing served (404)
  } cases[] = {
      {"not found", ""},
      {"a captive portal's page", "<html>Sign in to the network</html>"},
      {"a hostile name", PatchesJson(1, {}, {{"../0_1.pkg", kxtest::MarkerPackage("x")}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes away what the case before served. fs::remove does not mind a file that is not there,
    // which is how the first case begins.
    fs::remove(domain.Root() / (Folder() + "Patches.json"));
    if (!c.body.empty()) domain.WriteFile(Folder() + "Patches.json", c.body);
    Run();
    EXPECT_EQ(events.got, (std::vector<std::string>{"check", "local 0", "checkerror PatchesParse"}));
    // Had the list or its version been saved, the next start would take the bad list for a good
    // local one and not ask the domain again.
    EXPECT_FALSE(fs::exists(UpdateManager::PatchesJsonPath));
    EXPECT_EQ(kx::UpdateCacheDataConfig::Load(UpdateManager::CacheJsonPath).PatchesResVersion, "");
  }
}

// Starts from a complete version 9 folder and changes the application version in its cache. The
// run must drop the patches and the older version's folder and begin again at version 0.
TEST_F(UpdateManagerTest, ANewApplicationVersionWipesEveryEarlierVersion) {
  Installed(9, 5, 9, Chain("", 5, 9));
  // Stands beside the running version's folders, to show that the wipe takes in folders of other
  // versions as well.
  const fs::path old = fs::path(UpdateManager::HomePath) / "0.9";
  fs::create_directories(old / "patches");
  kx::UpdateCacheDataConfig cache = kx::UpdateCacheDataConfig::Load(UpdateManager::CacheJsonPath);
  // The saved content version still equals CDNVersion, so the application version is the one thing
  // that differs and must cause the wipe by itself.
  cache.LastAppVersion = "0.9";
  ASSERT_TRUE(cache.Save(UpdateManager::CacheJsonPath));
  Restart();
  // With max version 0 and no packages the run has nothing to fetch afterwards and ends in
  // "nopatch", so the files checked below can't have been written anew.
  Publish(0, {}, {});
  Run();
  EXPECT_EQ(events.got, (std::vector<std::string>{"check", "local 0", "max 0", "nopatch"}));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_FALSE(fs::exists(PatchPath("0_5.pkg")));
  const kx::UpdateCacheDataConfig saved = kx::UpdateCacheDataConfig::Load(UpdateManager::CacheJsonPath);
  EXPECT_EQ(saved.LastAppVersion, engine::Application::Version());
  EXPECT_EQ(saved.LocalResVersion, 0);
  EXPECT_EQ(saved.MaxResVersionFirstDownload, 0);
}

// Reset() throws away the patches and the local version but keeps the main packages. The run after
// it therefore counts as a first install, which takes one full package and no increments.
TEST_F(UpdateManagerTest, ResetKeepsTheMainPackagesAndRefetchesOnlyTheNewestFullPackage) {
  const Published mainPkg{"main.pkg", kxtest::MarkerPackage("main", 1000, 3)};
  const auto plain = Chain("", 1, 2);
  Publish(2, {mainPkg}, plain);
  Installed(2, 1, 2, plain);
  // Installed() writes patches only, so the main package is put in place by hand with the bytes
  // that were published.
  kxtest::WriteBytes(UpdateManager::MainPkgsHomePath + "main.pkg", mainPkg.bytes.data(), mainPkg.bytes.size());
  UpdateManager::Reset();
  EXPECT_FALSE(fs::exists(PatchPath("0_1.pkg")));
  EXPECT_TRUE(fs::exists(UpdateManager::MainPkgsHomePath + "main.pkg"));
  EXPECT_EQ(kx::UpdateCacheDataConfig::Load(UpdateManager::CacheJsonPath).LocalResVersion, 0);
  // The version's full package, absent from this list: a first install of version 2 finds none.
  const auto full2 = Chain("", 2, 2);
  // The list now offers two ways to version 2: 0_1.pkg with 2.pkg, or 0_2.pkg alone. A first
  // install must take the second.
  Publish(2, {mainPkg}, Join(plain, full2));
  UpdateManager::CDNVersion = "102";
  Run();
  EXPECT_EQ(events.got.back(), "success main.pkg 0_2.pkg");
  // The main package is in the list but already on disk with the right bytes, so neither node may
  // see a request for it.
  EXPECT_EQ(Requests(nodeA, "main.pkg") + Requests(nodeB, "main.pkg"), 0u);
  EXPECT_GT(Requests(nodeA, "/" + Folder() + "/0_2.pkg?v=102"), 0u);
  // The slash in front keeps this from matching 0_2.pkg, which was fetched and is in the log.
  EXPECT_EQ(Requests(nodeA, "/" + Folder() + "/2.pkg"), 0u);
  EXPECT_EQ(Requests(nodeA, "/" + Folder() + "/0_1.pkg"), 0u);
}

// Goes through the answers of CheckPatches() in turn: no run yet, same version, newer version,
// unreadable list. The stop at the end uses the state these steps leave behind, so their order
// matters.
TEST_F(UpdateManagerTest, StopAndCheckAnswerAsTheyShould) {
  std::vector<std::string> answers;
  // An empty message leaves just the word and its space, hence "true " below. The answers come in
  // some frames later, so each step waits for the count to grow by one.
  UpdateManager::CheckPatchesDelegate = [&](bool has, const std::string& message) {
    answers.push_back((has ? "true " : "false ") + message);
  };
  UpdateManager::CheckPatches();
  ASSERT_TRUE(kxtest::PacedFramesUntil([&] { return answers.size() == 1; }));
  EXPECT_EQ(answers.back(), "false UpdateManager not started");

  Publish(1, {}, Chain("", 1, 1));
  Run();
  UpdateManager::CheckPatches();
  ASSERT_TRUE(kxtest::PacedFramesUntil([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers.back(), "false MaxVersion same:1");
  // CDNVersion stays the same here, yet the check must see version 2: it asks the domain each time
  // and does not trust the local list.
  Publish(2, {}, Chain("", 1, 2));
  UpdateManager::CheckPatches();
  ASSERT_TRUE(kxtest::PacedFramesUntil([&] { return answers.size() == 3; }));
  EXPECT_EQ(answers.back(), "true ");
  domain.WriteFile(Folder() + "Patches.json", std::string_view("not json"));
  UpdateManager::CheckPatches();
  ASSERT_TRUE(kxtest::PacedFramesUntil([&] { return answers.size() == 4; }));
  EXPECT_EQ(answers.back(), "false JsonParseError:not json");

  // A stop in the middle of a run: told once, nothing more follows.
  events.got.clear();
  events.ended = false;
  // A content version the cache doesn't know makes the run wait for the domain, so StopUpdate() on
  // the next line meets it while it is still under way.
  UpdateManager::CDNVersion = "105";
  UpdateManager::StartUpdate();
  UpdateManager::StopUpdate();
  // No frame has passed since the start, so all three events must have been reported from inside
  // the two calls.
  EXPECT_EQ(events.got, (std::vector<std::string>{"check", "local 1", "stop"}));
  // The domain still serves "not json". A run that went on in spite of the stop would get that
  // answer during these frames and add an error line behind "stop".
  kxtest::Settle();
  EXPECT_EQ(events.got.back(), "stop");
}

namespace {

// Gives -1 for a file that can't be read, so a test can poll before the file exists: -1 lies below
// any size it waits for.
std::int64_t LengthOf(const std::string& path) {
  std::error_code ec;
  const auto n = fs::file_size(path, ec);
  return ec ? -1 : static_cast<std::int64_t>(n);
}

// The "bytes=K-" of every ranged GET of a file in a node's log.
std::vector<std::int64_t> RangeStarts(const kxtest::NginxServer& node, const std::string& file) {
  std::vector<std::int64_t> starts;
  for (const std::string& line : node.AccessLog()) {
    // Leaves out other request kinds and other files, so the offsets belong to downloads of this
    // file alone.
    if (line.rfind("GET ", 0) != 0 || line.find(file) == std::string::npos) continue;
    const std::size_t at = line.find("Range: bytes=");
    // "Range: bytes=" is 13 characters long, and stoll stops at the dash: "Range: bytes=1000001-"
    // gives 1000001.
    if (at != std::string::npos) starts.push_back(std::stoll(line.substr(at + 13)));
  }
  return starts;
}

}  // namespace

// Cuts a first run inside the main package and a second inside the patch, then lets a third
// finish. Correct files at the end are not enough, since a download from scratch would give them
// too, so the offsets asked for are checked as well.
TEST_F(UpdateManagerTest, StartsCutMidSegmentAndMidPatchAreResumedAndEndWithTheSameFiles) {
  // Moves the packages under the slowed path. Restart() has to follow, because Configure() is what
  // hands resPath to the manager.
  resPath = "slow/res/";
  Restart();
  const Published mainPkg{"main.pkg", kxtest::MarkerPackage("main", 20 * 1024 * 1024 + 1, 3)};
  const Published full{"0_1.pkg", kxtest::MarkerPackage("patch 0_1", 3 * 1024 * 1024, 4)};
  Publish(1, {mainPkg}, {full});
  const std::string mainPath = UpdateManager::MainPkgsHomePath + "main.pkg";
  const std::string patchPath = PatchPath("0_1.pkg");

  // The first process goes down inside the main package's segments, the second inside the patch:
  // each as a quit would, with every object and task torn down and the files left as they are.
  const auto cutWhen = [&](const std::function<bool()>& reached) {
    events.got.clear();
    events.ended = false;
    UpdateManager::StartUpdate();
    // Also stops waiting when the run ends, so a run that finishes before the cut fails at once
    // with its events instead of running into the timeout.
    ASSERT_TRUE(kxtest::PacedFramesUntil([&] { return reached() || events.ended; }));
    ASSERT_FALSE(events.ended) << ::testing::PrintToString(events.got);
    // Ends the tasks still at work before the manager is set up again, so that nothing of the old
    // run goes on writing to the files the new one picks up.
    engine::Engine::Reset();
    engine::Application::SetRootPath(root.string());  // the reset forgets it, as a new process would not
    Restart();
  };
  // GetDownloadedSize() gives what has arrived so far. About 5 MB of the 20 MiB leaves segments
  // unfinished, and the final name must not exist until they are joined.
  cutWhen([&] { return kx::SegmentedDownloader::GetDownloadedSize(mainPath) >= 5'000'003; });
  EXPECT_FALSE(fs::exists(mainPath));
  // This second run first has to complete the main package from its segments, since patches come
  // after it; that is why main.pkg is already whole on the next line. The cut then falls after at
  // least 1,000,001 of the patch's 3 MiB.
  cutWhen([&] { return LengthOf(patchPath + ".tmp") >= 1'000'001; });
  EXPECT_EQ(kxtest::ReadBytes(mainPath), mainPkg.bytes);
  EXPECT_FALSE(fs::exists(patchPath));

  Run();
  ASSERT_FALSE(events.got.empty());
  EXPECT_EQ(events.got.back(), "success main.pkg 0_1.pkg");
  EXPECT_EQ(kxtest::ReadBytes(mainPath), mainPkg.bytes);
  EXPECT_EQ(kxtest::ReadBytes(patchPath), full.bytes);
  // The cut patch went on from its partial file, and some segment from inside itself.
  const auto breakpoint = std::find_if(events.got.begin(), events.got.end(),
                                       [](const std::string& e) { return e.rfind("breakpoint 0_1.pkg ", 0) == 0; });
  ASSERT_NE(breakpoint, events.got.end());
  // "breakpoint 0_1.pkg " is 19 characters long, so the rest of the line is the offset. It must be
  // no smaller than what was on disk at the cut.
  EXPECT_GE(std::stoll(breakpoint->substr(19)), 1'000'001);
  std::vector<std::int64_t> patchStarts = RangeStarts(nodeA, "0_1.pkg");
  EXPECT_TRUE(std::any_of(patchStarts.begin(), patchStarts.end(), [](std::int64_t k) { return k >= 1'000'001; }));
  std::vector<std::int64_t> segmentStarts = RangeStarts(nodeA, "main.pkg");
  // Either node may have served the continued segment, so the offsets of both are put together
  // before the search.
  const std::vector<std::int64_t> fromB = RangeStarts(nodeB, "main.pkg");
  segmentStarts.insert(segmentStarts.end(), fromB.begin(), fromB.end());
  EXPECT_TRUE(std::any_of(segmentStarts.begin(), segmentStarts.end(), [](std::int64_t k) {
    // A segment begun from its start asks for a multiple of SEGMENT_SIZE. Any other offset can
    // only come from a segment that went on where it was cut.
    return k % static_cast<std::int64_t>(kx::SegmentedDownloader::SEGMENT_SIZE) != 0;
  }));

  MountAll();
  EXPECT_EQ(kx::PhysFS::GetRealDir(kMarker), patchPath);
}

namespace {

// A delivery node that answers every patch address with one fault.
class FaultNode {
 public:
  enum class Mode { Portal, NotFound, ServerError, WrongBytes };

  // The pattern matches any path, so the address form doesn't matter. The handler is in place
  // before Start(), so that no request can come in without an answer.
  FaultNode(Mode mode, std::vector<std::uint8_t> bytes) : m_mode(mode), m_bytes(std::move(bytes)) {
    m_http.Server().Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Connection", "close");  // so that stopping never waits out a kept connection
      Answer(res);
    });
    m_http.Start();
  }
  // Stops the server while m_mode and m_bytes still exist, since the handler reads them through
  // this.
  ~FaultNode() {
    m_http.Stop();
  }
  std::string Url(const std::string& path) const { return m_http.Url(path); }

 private:
  void Answer(httplib::Response& res) {
    switch (m_mode) {
      case Mode::Portal:  // a sign-in page where the package should be
        // The status says success, so nothing but the content shows that this is not the package.
        res.status = 200;
        res.set_content("<html><body>Sign in to the network</body></html>", "text/html");
        return;
      case Mode::NotFound:
      case Mode::ServerError:
        res.status = m_mode == Mode::NotFound ? 404 : 500;
        // The body is long enough to be mistaken for the first bytes of a patch, had the
        // downloader written it to the partial file.
        res.set_content(std::string(3000, 'E'), "text/html");
        return;
      case Mode::WrongBytes: {
        // The right length, ranges answered, one byte changed.
        std::string body(m_bytes.begin(), m_bytes.end());
        // XOR with a value other than 0 is sure to change the byte, here the one in the middle.
        // The length stays right, so the checksum is what has to notice.
        body[body.size() / 2] ^= 0x5A;
        // The provider form lets httplib answer range requests with the part asked for. The lambda
        // holds its own copy of body, as it is called after Answer() has returned.
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                   sink.write(body.data() + offset, length);
                                   return true;
                                 });
        return;
      }
    }
  }

  Mode m_mode;
  std::vector<std::uint8_t> m_bytes;
  kxtest::HttpTestServer m_http;
};

}  // namespace

// The list comes intact from the configuration domain and only the patch node is at fault. The
// first three answers must end as download errors, the last as a failed checksum, and in no case
// may a file appear under the patch's real name.
TEST_F(UpdateManagerTest, AFaultyPatchNodeNeverLeavesADamagedFileAndTheRunEndsInItsError) {
  using Mode = FaultNode::Mode;
  const Published full{"0_1.pkg", kxtest::MarkerPackage("patch 0_1", 200000, 4)};
  const struct {
    Mode mode;
    const char* name;
    std::string ending;  // the run's last event
  } cases[] = {
      {Mode::Portal, "captive portal", "error 0_1.pkg 0"},
      {Mode::NotFound, "404 with a body", "error 0_1.pkg 0"},
      {Mode::ServerError, "500 with a body", "error 0_1.pkg 0"},
      {Mode::WrongBytes, "wrong bytes", "crcinvalid 0_1.pkg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultNode fault(c.mode, full.bytes);
    // Starts each fault from an empty folder, so a partial file can't carry over into the next
    // case.
    fs::remove_all(UpdateManager::HomePath);
    Publish(1, {}, {full});
    Restart();
    // Has to come after Restart(), which sets the address back to node A.
    UpdateManager::ResCDNUrl = fault.Url("/");
    events.got.clear();
    events.ended = false;
    UpdateManager::StartUpdate();
    // Waits for the event line and not for ended, because a download error does not set that flag.
    ASSERT_TRUE(kxtest::PacedFramesUntil([&] { return !events.got.empty() && events.got.back() == c.ending; }))
        << ::testing::PrintToString(events.got);
    kxtest::Settle();
    EXPECT_EQ(events.got.back(), c.ending);
    EXPECT_FALSE(fs::exists(PatchPath("0_1.pkg")));
    // Nothing of an error page is kept as the patch's start.
    const std::int64_t partial = LengthOf(PatchPath("0_1.pkg") + ".tmp");
    EXPECT_TRUE(partial <= 0) << partial;
    // Shuts the manager down while the fault node is still there, as the node goes away at the end
    // of this pass. Restart() or TearDown() calls Deinitialize() again, so a second call has to be
    // harmless.
    UpdateManager::Deinitialize();
  }
}
