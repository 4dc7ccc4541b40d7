// The delivery tree that kxpack builds from a content folder: the tree the build makes from the
// demo content read by the client's own readers, the same tree served by nginx bringing a fresh
// client through its configuration, update and server list, and the descriptions it refuses.

#include "kxpack/DeliveryTree.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "kxpack/KxPackCommand.h"
#include "kxpack/PackageReader.h"
#include "launch/AppConfig.h"
#include "launch/AppConfigManager.h"
#include "launch/ClientConfig.h"
#include "launch/IUpdateListener.h"
#include "launch/MainPkgUpdater.h"
#include "launch/PatchesConfig.h"
#include "launch/ServerlistManager.h"
#include "launch/UpdateManager.h"
#include "launch/LaunchTestSupport.h"
#include "platform/SDKProxyManager.h"
#include "resources/ResourceManager.h"
#include "support/NginxServer.h"
#include "vfs/PhysFS.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using kx::UpdateManager;
using kxpack::PackageReader;

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The inner call with Z_NULL returns zlib's starting value, which the outer call carries over the
// data. The length is narrowed to uInt, so one call covers less than 4 GiB.
std::uint32_t ZlibCrc(const std::uint8_t* data, std::size_t n) {
  return static_cast<std::uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), data, static_cast<uInt>(n)));
}

// A text asset of a bundle stored in a package, read as the client finds it.
std::string BundleText(const std::string& package, const std::string& bundle, const std::string& asset) {
  // Only a stored entry is accepted, because the bundle is then read in place inside the package,
  // starting at the entry's offset. A compressed entry of the same name counts as not found.
  for (const kxpack::ZipEntryInfo& e : PackageReader::ListZip(package)) {
    if (e.name == bundle && e.stored) return PackageReader::ReadBundleText(package, asset, e.offset);
  }
  // ADD_FAILURE marks the test failed but does not leave it, so an empty text goes back and the
  // caller's search for its marker fails as well.
  ADD_FAILURE() << bundle << " is not stored in " << package;
  return {};
}

// Keeps the archive's own order and any duplicates, so comparing two results also compares the
// order of entries.
std::vector<std::string> EntryNames(const std::string& package) {
  std::vector<std::string> names;
  for (const kxpack::ZipEntryInfo& e : PackageReader::ListZip(package)) names.push_back(e.name);
  return names;
}

// The demo's paths (content/demo/delivery.json).
constexpr const char* kConf = "version/vek_us_cn/client/kxrt_pc/1/clientConf.pkg";
constexpr const char* kServerList = "version/vek_us_cn/client/kxrt_pc/1/server_list.zip";
constexpr const char* kFolder = "res/1.0.0/";

class KxDeliveryBuiltTreeTest : public kxtest::EngineTest {
 protected:
  // PhysFS is shut down on both sides of the test, so its state does not pass from one test to the
  // next. The engine fixture is set up first and torn down last.
  void SetUp() override {
    EngineTest::SetUp();
    kx::PhysFS::Deinitialize();
  }
  void TearDown() override {
    kx::PhysFS::Deinitialize();
    EngineTest::TearDown();
  }
};

// Checks a tree that exists before the test runs: the configuration, then the patch list against
// the files beside it, then the contents of both packages, then the server list. Fatal assertions
// guard the pointers and elements that later lines use.
TEST_F(KxDeliveryBuiltTreeTest, PassesTheClientsReadersWithItsSizesAndChecksums) {
  const fs::path tree = KX_DEMO_DELIVERY_DIR;

  const std::string conf = Text(PackageReader::ReadZipEntry((tree / kConf).string(), "clientConf.json"));
  const std::shared_ptr<kx::ClientConfig> record = kx::ClientConfig::FromJson(conf);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->cdn_list, "A$127.0.0.1:8080,B$127.0.0.1:8080");
  EXPECT_EQ(record->res_path, "/res/");
  EXPECT_EQ(record->res_version, "1");
  EXPECT_EQ(record->server_list_version, "1");
  EXPECT_EQ(record->update_range, "1.0.0-1.0.0");

  const Bytes listBytes = kxtest::ReadBytes(tree / kFolder / "Patches.json");
  const std::optional<kx::PatchesConfig> list = kx::PatchesConfig::FromJSON(Text(listBytes), {"m/", "p/"});
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->MaxVersion, 1);
  ASSERT_EQ(list->MainPkgs.size(), 1u);
  const kx::MainPkg& mainPkg = *list->MainPkgs[0];
  EXPECT_EQ(mainPkg.Name, "main.pkg");
  EXPECT_EQ(mainPkg.Type, "");
  // The sizes and checksums, computed here over what is served with zlib's CRC.
  const Bytes mainBytes = kxtest::ReadBytes(tree / kFolder / "main.pkg");
  EXPECT_EQ(mainPkg.Size, mainBytes.size());
  std::vector<std::string> segments;
  // One checksum per segment, written as decimal text to match SegCrc. A package of two and a half
  // segments gives three entries; the min stops the last one at the end of the file instead of
  // reading a full segment past it.
  for (std::size_t at = 0; at < mainBytes.size(); at += kx::MainPkg::kSegmentSize) {
    segments.push_back(std::to_string(ZlibCrc(mainBytes.data() + at, std::min<std::size_t>(kx::MainPkg::kSegmentSize, mainBytes.size() - at))));
  }
  EXPECT_EQ(mainPkg.SegCrc, segments);
  ASSERT_EQ(list->Patches.size(), 1u);
  const kx::PatchPtr patch = list->FindPatchByName("0_1.pkg");
  ASSERT_NE(patch, nullptr);
  const Bytes patchBytes = kxtest::ReadBytes(tree / kFolder / "0_1.pkg");
  EXPECT_EQ(patch->Size, patchBytes.size());
  EXPECT_EQ(patch->Crc, ZlibCrc(patchBytes.data(), patchBytes.size()));
  EXPECT_EQ(patch->Type, "");
  EXPECT_EQ(patch->Version, 1);

  // The main package is the content as packed; the patch only the bundle its overlay changes.
  const std::string main = (tree / kFolder / "main.pkg").string();
  const std::string patched = (tree / kFolder / "0_1.pkg").string();
  EXPECT_EQ(EntryNames(main), EntryNames(KX_DEMO_CONTENT_ZIP));
  EXPECT_EQ(EntryNames(patched), std::vector<std::string>{"config_lua.bundle"});
  // The two packages hold the same asset with different texts, which shows that the overlay
  // reached the patch and left the main package alone. The quotes are part of the search, so the
  // marker has to be the whole quoted value.
  EXPECT_NE(BundleText(main, "config_lua.bundle", "content_version").find("\"main package\""), std::string::npos);
  EXPECT_NE(BundleText(patched, "config_lua.bundle", "content_version").find("\"patch 0_1\""), std::string::npos);

  const std::string servers = Text(PackageReader::ReadZipEntry((tree / kServerList).string(), "serverlist.json"));
  // The placeholder is still in this tree. The served test below builds with options.server set
  // and finds a real address in the same place.
  EXPECT_NE(servers.find("\"address\": \"{server}\""), std::string::npos) << servers;
}

// One object listens to the update, the main package download, the configuration and the server
// list, and turns their callbacks into lines of a single log. Callbacks that close a stage go
// through End, which also sets the flag Await waits for; intermediate steps are only logged.
// Progress and other empty callbacks leave no trace, so the log can be compared exactly.
struct Listener : kx::IUpdateListener, kx::MainPkgUpdater::Listener, kx::IClientConfigListener, kx::IServerlistListener {
  std::vector<std::string> got;
  bool ended = false;
  void End(std::string what) {
    got.push_back(std::move(what));
    ended = true;
  }
  void OnCheckPatches() override {}
  void OnCheckPatchesError(const std::string& error) override { End("checkerror " + error); }
  void OnUpdateLocalResVersion(std::int32_t) override {}
  void OnUpdateMaxResVersion(std::int32_t) override {}
  // The coroutine finishes without waiting for anything, so the download is agreed to at once,
  // whatever the total. The total is logged because the second start expects it to be 0.
  engine::Task OnShouldStartDownload(std::int64_t total) override {
    got.push_back("should " + std::to_string(total));
    co_return;
  }
  void OnMainPkgStartUpdate() override {}
  void OnMainPkgCompleteUpdate() override {}
  void OnNoPatch() override { End("nopatch"); }
  void OnPatchDownloadStart(const std::string& p, const std::string&) override { got.push_back("get " + p); }
  void OnPatchDownloadFromBreakPoint(const std::string&, std::int64_t) override {}
  void OnPatchDownloadProgress(const std::string&, std::int64_t, std::int64_t, std::int64_t) override {}
  void OnPatchDownloadError(const std::string& p, kx::UpdateError, const std::string& d) override { End("error " + p + " " + d); }
  void OnPatchDownloadFinish(const std::string&, std::uint32_t) override {}
  void OnPatchCrcInvalid(const std::string& p, std::uint32_t) override { End("crcinvalid " + p); }
  void OnPatchCrcFinish(const std::string& p) override { got.push_back("crc " + p); }
  void OnPatchUpdateSuccess(const std::vector<kx::ResPkgPtr>& list) override {
    // Each name brings its own leading space, so two packages read "success main.pkg 0_1.pkg" and
    // an empty list reads just "success".
    std::string names;
    for (const auto& pkg : list) names += " " + pkg->Name;
    End("success" + names);
  }
  void OnUpdateStop() override { End("stop"); }
  void OnMainPkgDownloadStart(const std::string& pkg) override { got.push_back("get " + pkg); }
  void OnMainPkgDownloadProgress(const std::string&, std::int64_t, std::int64_t, std::int64_t) override {}
  void OnMainPkgDownloadError(const std::string& pkg, kx::SegmentedDownloader::ErrorType, std::int64_t, const std::string& e) override {
    End("pkgerror " + pkg + " " + e);
  }
  void OnMainPkgDownloadFinish(const std::string&, std::uint32_t) override {}
  void OnLoadRemoteAppCfgFailed(const std::string& error) override { End("conffailed " + error); }
  void OnLoadRemoteAppCfgSuccess() override { End("conf"); }
  void OnShowBulletin() override {}
  void OnShowBulletinEnd() override {}
  void OnDownloadServerlistSuccess() override { End("servers"); }
  void OnDownloadServerlistFailed(const std::string& error) override { End("serversfailed " + error); }
  void OnDownloadServerlistNoUpdate() override { End("serversnoupdate"); }
};

// Runs the client's launch managers against an nginx that starts with the fixture object, before
// SetUp, so its port is known when the configuration is filled in. The managers keep their state
// in statics, which is why TearDown has to undo it.
class KxDeliveryTest : public kxtest::LaunchFolderTest {
 protected:
  void SetUp() override {
    kxtest::LaunchFolderTest::SetUp();
    engine::Application::SetVersion("1.0.0");
    config.ProductCode = "vek_us_cn";
    config.Locale = "en_US";
    config.DomainList = {"127.0.0.1:" + std::to_string(nginx.Port())};
    config.UseHttps = false;
    // The instance is the address of a fixture member. TearDown sets it back to null before that
    // member is destroyed, and only after the managers have been shut down.
    kx::AppConfig::SetInstance(&config);
    kx::PhysFS::Initialize();
  }
  void TearDown() override {
    UpdateManager::Deinitialize();
    UpdateManager::ResetStatics();
    kx::ServerlistManager::Deinitialize();
    kx::AppConfigManager::Deinitialize();
    kx::AppConfigManager::SetClientConfig(nullptr);
    kx::AppConfigManager::m_sChannelCode.clear();
    kx::PhysFS::Deinitialize();
    kx::AppConfig::SetInstance(nullptr);
    kxtest::LaunchFolderTest::TearDown();
  }
  // Waits for the listener's next end.
  void Await() {
    // Clearing the flag here keeps the end of an earlier stage from counting. The awaited end must
    // therefore come during the frames run below, so call this directly after starting a stage,
    // with no frames in between.
    listener.ended = false;
    ASSERT_TRUE(kxtest::PacedFramesUntil([&] { return listener.ended; }));
  }
  // The update as the launcher sets it up from the configuration it read.
  void StartUpdate(const kx::ClientConfig& conf) {
    // The static paths, addresses and listener are filled in before StartUpdate runs. The second
    // start calls this again after ResetStatics, so everything the update needs is set here and
    // not in SetUp.
    UpdateManager::HomePath = kx::AppConfigManager::BuildPatchesCacheHomePath();
    UpdateManager::CacheJsonPath = kx::AppConfigManager::BuildPatchesCacheCacheJsonPath();
    UpdateManager::AppVersionDir = kx::AppConfigManager::BuildPatchesCacheAppVersionHomePath();
    UpdateManager::LocaleDir = kx::AppConfigManager::BuildPatchesCacheLocaleHomePath();
    UpdateManager::PatchesJsonPath = kx::AppConfigManager::BuildPatchesCachePatchJsonPath();
    UpdateManager::PatchesHomePath = kx::AppConfigManager::BuildPatchesCachePathesHomePath();
    UpdateManager::MainPkgsHomePath = kx::AppConfigManager::BuildPatchesCacheMainPkgsHomePath();
    UpdateManager::Initialize();
    std::vector<std::string> domains;
    std::stringstream nodes(conf.cdn_list);
    for (std::string node; std::getline(nodes, node, ',');) {
      domains.push_back(kx::AppConfigManager::FixProtocol(node.substr(node.find('$') + 1)));
    }
    UpdateManager::Domains = domains;
    UpdateManager::CDNVersion = conf.res_version;
    UpdateManager::PatchesUrl = kx::AppConfigManager::FixProtocol(kx::AppConfigManager::GetCurDomain());
    // The first node serves the resources. With an empty cdn_list there are no domains and at()
    // throws.
    UpdateManager::ResCDNUrl = domains.at(0);
    UpdateManager::ResPath = conf.res_path;
    UpdateManager::UpdateListener = &listener;
    UpdateManager::StartUpdate();
  }
  // Counts requests by their log line. The slash before the name keeps a longer file name with the
  // same ending from matching, and the '?' after it means that only requests with a query string
  // are counted.
  std::size_t Gets(const std::string& name) const {
    const auto lines = nginx.AccessLog();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind("GET ", 0) == 0 && l.find("/" + name + "?") != std::string::npos;
    }));
  }

  kxtest::NginxServer nginx;
  kx::AppConfig config;
  Listener listener;
};

// Follows the order of a launch: the configuration supplies the nodes and versions that the update
// and the server list then use. The last part repeats the update over the files already on disk.
TEST_F(KxDeliveryTest, ServedTreeBringsAFreshClientThroughItsStartAndASecondStartOnlyVerifies) {
  kxpack::DeliveryOptions options;
  // The node has to carry the port nginx was given for this run. It takes the place of the nodes
  // in the demo's description, as the cdn_list check below confirms.
  options.nodes = {"Local$127.0.0.1:" + std::to_string(nginx.Port())};
  options.server = "127.0.0.1:4567";
  kxpack::DeliveryTree::Build(KX_DEMO_CONTENT_DIR, nginx.Root(), options);

  // The configuration from the domain, as the launcher loads it (the HTTP address, open_https "0").
  kx::AppConfigManager::Initialize();
  // The channel code is the kxrt_pc folder in the tree's paths, so it is set before the
  // configuration is requested.
  kx::AppConfigManager::m_sChannelCode = "kxrt_pc";
  kx::AppConfigManager::ClientListener = &listener;
  kx::AppConfigManager::LoadRemoteClientConfig();
  Await();
  ASSERT_EQ(listener.got.back(), "conf");
  // A copy, so the later stages do not depend on the manager keeping its own record.
  const kx::ClientConfig conf = *kx::AppConfigManager::GetClientConfig();
  EXPECT_EQ(conf.cdn_list, "Local$127.0.0.1:" + std::to_string(nginx.Port()));

  // The update fetches the main package and the patch, checks both, and lists them in mount order.
  StartUpdate(conf);
  Await();
  ASSERT_EQ(listener.got.back(), "success main.pkg 0_1.pkg");
  EXPECT_EQ(std::count(listener.got.begin(), listener.got.end(), "crc 0_1.pkg"), 1);
  EXPECT_EQ(Gets("0_1.pkg"), 1u);
  // The main package goes through the segmented downloader, which may need several requests, so
  // only a lower bound is checked; the patch must be fetched exactly once.
  EXPECT_GE(Gets("main.pkg"), 1u);
  // Mounting follows the order of the list. Both packages hold config_lua.bundle and the patch's
  // copy has to win, while code_lua.bundle is only in the main package and must still be found
  // there.
  for (const auto& pkg : UpdateManager::respkgs()) ASSERT_TRUE(kx::ResourceManager::Mount(pkg->Path, 0, 0, ""));
  EXPECT_EQ(kx::PhysFS::GetRealDir("config_lua.bundle"), UpdateManager::PatchesHomePath + "0_1.pkg");
  EXPECT_EQ(kx::PhysFS::GetRealDir("code_lua.bundle"), UpdateManager::MainPkgsHomePath + "main.pkg");

  // The server list with the game server's address in place of its placeholder.
  kx::ServerlistManager::Initialize();
  kx::ServerlistManager::RemoteUrl = kx::AppConfigManager::FixProtocol(kx::AppConfigManager::GetCurDomain());
  // A configuration that names no group falls back on the channel code.
  kx::ServerlistManager::Group = conf.serverlist_group.empty() ? kx::AppConfigManager::m_sChannelCode : conf.serverlist_group;
  kx::ServerlistManager::Version = conf.server_list_version;
  kx::ServerlistManager::LocalPath = kx::AppConfigManager::BuildLocalServerlistZipPath();
  kx::ServerlistManager::ServerlistListener = &listener;
  kx::ServerlistManager::UpdateServerlist();
  Await();
  ASSERT_EQ(listener.got.back(), "servers");
  kx::ServerlistManager::MountPath();
  // The real directory of the entry shows that the list is read from the downloaded zip and not
  // from a mounted package.
  EXPECT_EQ(kx::PhysFS::GetRealDir(kxpack::DeliveryTree::ServerListEntry), kx::ServerlistManager::LocalPath);
  const std::string servers = Text(PackageReader::ReadZipEntry(kx::ServerlistManager::LocalPath, kxpack::DeliveryTree::ServerListEntry));
  EXPECT_NE(servers.find("\"address\": \"127.0.0.1:4567\""), std::string::npos) << servers;

  // A second start: nothing fetched again, both packages verified from disk.
  const std::size_t before = nginx.AccessLog().size();
  // Dropping the manager and its statics stands for a new process, while the downloaded files stay
  // on disk. The log is emptied as well, because the comparison below is exact: one "get" line
  // would fail it. The access log must not grow at all, which also rules out a new request for the
  // patch list.
  UpdateManager::Deinitialize();
  UpdateManager::ResetStatics();
  listener.got.clear();
  StartUpdate(conf);
  Await();
  EXPECT_EQ(listener.got, (std::vector<std::string>{"should 0", "success main.pkg 0_1.pkg"}));
  EXPECT_EQ(nginx.AccessLog().size(), before);
}

// A small content folder: two bundles, a description and the overlays the cases name.
class KxDeliveryRefusalTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name and the process id keep parallel runs apart. A folder left by an earlier run
    // with the same id is removed first.
    dir = fs::temp_directory_path() / ("kxrt-delivery-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    Write("content/bundles.json", R"({"bundles": [{"name": "a.bundle", "folder": "a"}, {"name": "b.bundle", "folder": "b"}]})");
    Write("content/a/one.txt", "one");
    Write("content/b/two.txt", "two");
    Write("content/patch/a/one.txt", "one, patched");
    // This overlay repeats the original bytes, for the case of a patch that changes nothing; the
    // one above alters the same file and so changes a.bundle only.
    Write("content/same/a/one.txt", "one");
    kx::PhysFS::Deinitialize();
  }
  void TearDown() override {
    kx::PhysFS::Deinitialize();
    fs::remove_all(dir);
    EngineTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) const {
    fs::create_directories((dir / name).parent_path());
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a command reads it. An existing file is replaced.
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  // The description with one member replaced or added.
  std::string Description(const std::string& key, const std::string& value) const {
    // The values are raw JSON, quotes included. An empty value leaves its member out, as with
    // "channel" in the cases below; an unknown key such as "mirror" is added at the end; an empty
    // key gives the description unchanged.
    std::vector<std::pair<std::string, std::string>> members = {
        {"product", R"("p")"},
        {"channel", R"("c")"},
        {"appVersion", R"("1.0.0")"},
        {"nodes", R"(["A$127.0.0.1:9"])"},
        {"clientConf", R"({"res_url": "/res/", "res_version": "3"})"},
        {"mainPackage", R"("main.pkg")"},
        {"patches", R"([{"name": "0_1.pkg", "overlay": "patch"}])"}};
    bool replaced = false;
    for (auto& [k, v] : members) {
      if (k == key) {
        v = value;
        replaced = true;
      }
    }
    if (!replaced && !key.empty()) members.emplace_back(key, value);
    std::string json = "{";
    for (const auto& [k, v] : members) {
      // The text is longer than its opening brace only once a member has been written, so the
      // first one gets no comma, even if members before it were left out.
      if (!v.empty()) json += (json.size() > 1 ? ", \"" : "\"") + k + "\": " + v;
    }
    return json + "}";
  }
  int Run(const std::vector<std::string>& args) {
    // Both streams are emptied first, so a message found afterwards belongs to this run. The
    // result is the command's exit code: in this test 0 for a built tree, 1 for a refusal and 2
    // for a missing argument.
    out.str("");
    err.str("");
    return kxpack::KxPackCommand::Run(args, out, err);
  }
  fs::path dir;
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(KxDeliveryRefusalTest, BuildsTheChangedBundleOnlyAndRefusesWhatAClientCouldNotUse) {
  Write("content/delivery.json", Description("", ""));
  const std::string content = (dir / "content").string();
  const std::string tree = (dir / "tree").string();
  ASSERT_EQ(Run({"delivery", content, tree + "/"}), 0) << err.str();  // the folder, named with its slash
  EXPECT_NE(out.str().find("res/1.0.0/0_1.pkg: patch, "), std::string::npos) << out.str();
  EXPECT_EQ(EntryNames(tree + "/res/1.0.0/0_1.pkg"), std::vector<std::string>{"a.bundle"});
  EXPECT_EQ(EntryNames(tree + "/res/1.0.0/main.pkg"), (std::vector<std::string>{"a.bundle", "b.bundle", "main"}));
  // Taken from the good build, as the reference that the tree must still match after each refused
  // one.
  const Bytes before = kxtest::ReadBytes(tree + "/res/1.0.0/Patches.json");

  struct Case {
    std::string key, value, message;
  };
  // Each case alters one member of a description that has just built, so the refusal comes from
  // that member. The message is checked too, since exit code 1 alone would not tell one reason
  // from another.
  const std::vector<Case> cases = {
      // A first install fetches the full package of the highest version, which this list lacks.
      {"patches", R"([{"name": "0_1.pkg", "overlay": "patch"}, {"name": "2.pkg", "overlay": "patch"}])", "has no 0_2.pkg"},
      {"patches", R"([{"name": "0_1.pkg", "overlay": "same"}])", "changes no bundle"},
      {"patches", R"([{"name": "0_1.pkg", "overlay": "../content/patch"}])", "not a clean path"},
      {"patches", R"([{"name": "0_1.pkg", "overlay": "missing"}])", "is not a folder"},
      {"patches", R"([{"name": "../0_1.pkg", "overlay": "patch"}])", "not a safe file name"},
      {"mainPackage", R"("0_1.pkg")", "given twice"},
      {"clientConf", R"({"res_url": "res/"})", "starts and ends with '/'"},
      {"clientConf", R"({"res_url": "/res/../../"})", "starts and ends with '/'"},
      {"clientConf", R"({"res_url": "/res/", "res_verison": "3"})", "not a field of the client configuration"},
      {"clientConf", R"({"res_url": "/res/", "cdn_list": "A$x:1"})", "made by the build"},
      {"clientConf", R"({"res_url": "/res/", "res_version": 3})", "expected a string"},
      {"nodes", R"(["A$127.0.0.1"])", "is not LABEL$HOST:PORT"},
      {"nodes", R"(["A,B$127.0.0.1:80"])", "is not LABEL$HOST:PORT"},
      {"product", R"("../p")", "cannot be a folder"},
      {"channel", "", "missing \"channel\""},
      {"mirror", R"("x")", "unknown key"},
  };
  for (const Case& c : cases) {
    Write("content/delivery.json", Description(c.key, c.value));
    EXPECT_EQ(Run({"delivery", content, tree}), 1) << c.key << " " << c.value;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << c.value << ": " << err.str();
    // The tree served before stays as it was.
    EXPECT_EQ(kxtest::ReadBytes(tree + "/res/1.0.0/Patches.json"), before) << c.value;
  }
  // The good description is put back, so the next refusal can only come from the server argument,
  // which has no port.
  Write("content/delivery.json", Description("", ""));
  EXPECT_EQ(Run({"delivery", content, tree, "--server", "localhost"}), 1);
  EXPECT_NE(err.str().find("is not HOST:PORT"), std::string::npos) << err.str();
  EXPECT_EQ(Run({"delivery", content}), 2);
  // Makes sure the folder has entries, since the loop below would pass without checking anything
  // if it were empty. It looks beside the tree for work folders that the successful or refused
  // builds did not remove.
  EXPECT_EQ(fs::directory_iterator(dir) == fs::directory_iterator(), false);
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find(".work"), std::string::npos) << "left behind: " << entry.path();
  }
}

}  // namespace
