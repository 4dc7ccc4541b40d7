// The resource-debug service: its set-up, and the mirroring of single files from a file server that
// gives weak entity tags of the form W/"<length>-<modification time in ms>" (both hexadecimal) and
// answers 304 to a matching If-None-Match.

#include "resources/ResourceDebugHelper.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ResourceTestSupport.h"
#include "engine/core/Application.h"
#include "support/HttpTestServer.h"

namespace {

namespace fs = std::filesystem;
using kx::ResourceDebugHelper;

// Reads in binary so that the bytes compare exactly. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lower-case digits without prefix or leading zeros, the form used in the entity tags: 10 gives
// "a" and 10000 gives "2710". A tag is compared as text, so any other spelling would not match.
std::string HexOf(std::uint64_t value) {
  std::ostringstream text;
  text << std::hex << value;
  return text.str();
}

// Cuts off everything below a millisecond, so nanoseconds under 1000000 do not show in the result.
std::int64_t Millis(const timespec& ts) { return std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000; }

class ResourceDebugHelperTest : public kxtest::ResourceTest {};

TEST_F(ResourceDebugHelperTest, BothSwitchesOffChangeNothing) {
  ResourceDebugHelper::Initialize("127.0.0.1:8081", false, false);
  EXPECT_EQ(ResourceDebugHelper::Server(), "");
  EXPECT_EQ(ResourceDebugHelper::CacheDirAssets(), "");
  EXPECT_EQ(ResourceDebugHelper::CacheDirVFS(), "");
  EXPECT_EQ(ResourceDebugHelper::Platform(), "");
  EXPECT_FALSE(ResourceDebugHelper::DebugVFS());
  EXPECT_FALSE(ResourceDebugHelper::DebugAssets());
  // With both switches off not even the folder may appear, so a run without debugging leaves no
  // trace on disk.
  EXPECT_FALSE(fs::exists(m_root / "cache"));
  EXPECT_EQ(ResourceDebugHelper::MaxRetry, 5);
}

TEST_F(ResourceDebugHelperTest, EitherSwitchPreparesTheCacheFoldersAndTheServerAddress) {
  const struct {
    bool vfs, assets;
    engine::RuntimePlatform platform;
    const char* name;
  } cases[] = {
      {true, false, engine::RuntimePlatform::LinuxPlayer, "PC"},
      {false, true, engine::RuntimePlatform::Android, "Android"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The platform is set before Initialize, which derives the folder name from it. Only the file
    // system's cache path carries that name, followed by "main"; the assets folder has no platform
    // part.
    engine::Application::SetPlatform(c.platform);
    ResourceDebugHelper::Initialize("10.0.0.7:8081", c.vfs, c.assets);
    const fs::path cache = m_root / "cache";
    EXPECT_TRUE(fs::is_directory(cache / "DebugCacheAssets"));
    EXPECT_TRUE(fs::is_directory(cache / "DebugCacheVFS"));
    EXPECT_EQ(ResourceDebugHelper::CacheDirAssets(), (cache / "DebugCacheAssets").string());
    EXPECT_EQ(ResourceDebugHelper::VFSCacheDir(), (cache / "DebugCacheVFS").string() + "/" + c.name + "/main");
    // The address is given as host and port; the scheme and the closing slash are added, so a
    // relative path can be appended directly.
    EXPECT_EQ(ResourceDebugHelper::Server(), "http://10.0.0.7:8081/");
    EXPECT_EQ(ResourceDebugHelper::DebugVFS(), c.vfs);
    EXPECT_EQ(ResourceDebugHelper::DebugAssets(), c.assets);
  }
}

TEST_F(ResourceDebugHelperTest, ACacheFolderThatCannotBeMadeLeavesTheServiceOff) {
  // A plain file with the folder's name makes it impossible to create directories below it. The
  // temporary stream closes at the end of the statement, so the file exists before Initialize
  // runs.
  std::ofstream(m_root / "cache") << "a file where the folder should be";
  ResourceDebugHelper::Initialize("127.0.0.1:8081", true, true);
  EXPECT_EQ(log.Count(engine::LogType::Error, "[ResourceDebugHelper] Application.temporaryCachePath not exists"), 1);
  EXPECT_FALSE(ResourceDebugHelper::DebugVFS());
  EXPECT_FALSE(ResourceDebugHelper::DebugAssets());
  EXPECT_EQ(ResourceDebugHelper::Server(), "");
}

TEST_F(ResourceDebugHelperTest, TheServerTimeIsKeptInTheFileTimesToTheMillisecond) {
  const fs::path file = m_root / "copy.bin";
  std::ofstream(file) << "x";
  // 1700000123456 ms is split over two times: the modification time gets the whole seconds,
  // 1700000123, and the access time ends in the milliseconds, 1700000456. Read back, the value is
  // 18bcfe74a40 in hexadecimal, as the entity tag has it.
  ResourceDebugHelper::EncodeFileTime(file.string(), 1700000123456);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(Millis(st.st_mtim), 1700000123000);
  EXPECT_EQ(Millis(st.st_atim), 1700000456000);
  EXPECT_EQ(ResourceDebugHelper::DecodeFileTime(file.string()), "18bcfe74a40");

  // A read moves the last-access time (as relatime does on a copy a day old): the time still reads
  // back whole.
  const timespec moved[2] = {{1800000000, 123456789}, {0, UTIME_OMIT}};
  // utimensat takes the access time first and the modification time second. UTIME_OMIT leaves the
  // latter alone, so the 456 can no longer come from the access time and has to be recovered from
  // the modification time.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), moved, 0), 0);
  EXPECT_EQ(ResourceDebugHelper::DecodeFileTime(file.string()), "18bcfe74a40");

  // A copy whose times carry only the two-field form (written elsewhere) is read from both.
  const timespec plain[2] = {{1700000456, 0}, {1700000123, 0}};
  // Here the nanoseconds are zero, so the modification time yields 1700000123 seconds and the 456
  // must come from the access time.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), plain, 0), 0);
  EXPECT_EQ(ResourceDebugHelper::DecodeFileTime(file.string()), "18bcfe74a40");
  EXPECT_THROW(ResourceDebugHelper::EncodeFileTime((m_root / "missing").string(), 1), std::exception);
}

// A file server on 127.0.0.1 with the entity tags of a development file server. Each file has a
// body and a modification time; "/drop/..." sends part of its body and closes; "/notag/..." answers
// without an entity tag.
class ResourceDebugSyncTest : public kxtest::ResourceTest {
 protected:
  // The modification time is in milliseconds, since it goes into the tag as it is.
  struct File {
    std::string body;
    std::int64_t mtime;
  };

  void SetUp() override {
    kxtest::ResourceTest::SetUp();
    // The handler runs on a thread of the server while the test goes on, so it holds the mutex for
    // the members it shares with Serve, Requests and IfNoneMatch.
    m_http.Server().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(m_mutex);
      m_requests.push_back(req.path);
      // A request without the header is recorded as an empty string, so both lists keep one entry
      // per request.
      m_ifNoneMatch.push_back(req.get_header_value("If-None-Match"));
      // The path has been percent-decoded by now and the capture leaves out the leading slash, so
      // the name can be looked up in m_files directly.
      const std::string name = req.matches[1];
      if (name.rfind("drop/", 0) == 0) {
        // The answer announces 10000 bytes, writes 4 and gives up when asked for more. The tag is
        // well formed and agrees with the announced length (2710 is 10000), so only the short body
        // shows that the transfer failed.
        res.set_content_provider(10000, "application/octet-stream",
                                 [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   if (offset > 0) return false;
                                   sink.write("torn", 4);
                                   return true;
                                 });
        res.set_header("ETag", "W/\"2710-18bcfe74a40\"");
        return;
      }
      if (name.rfind("notag/", 0) == 0) {
        res.set_content("no tag", "application/octet-stream");
        return;
      }
      const auto found = m_files.find(name);
      if (found == m_files.end()) {
        res.status = 404;
        res.set_content("not here", "text/plain");
        return;
      }
      // The tag is made from length and time alone: "first body" with 1700000123456 gives
      // W/"a-18bcfe74a40". A body changed without altering either would count as unchanged.
      const std::string tag = "W/\"" + HexOf(found->second.body.size()) + "-" + HexOf(found->second.mtime) + "\"";
      if (req.get_header_value("If-None-Match") == tag) {
        res.status = 304;
        return;
      }
      res.set_header("ETag", tag);
      res.set_content(found->second.body, "application/octet-stream");
    });
    ASSERT_TRUE(m_http.Start());
    engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
    // Comes after Start and SetPlatform, because the service takes over the server's address and
    // the platform as they are at this point.
    ResourceDebugHelper::Initialize(m_http.Host(), true, true);
    ASSERT_TRUE(ResourceDebugHelper::DebugAssets());
  }

  void TearDown() override {
    // The handler uses this fixture's members, and m_http, declared before them, is destroyed
    // after them. Stopping it here ends the requests while those members still exist.
    m_http.Stop();
    kxtest::ResourceTest::TearDown();
  }

  void Serve(const std::string& name, std::string body, std::int64_t mtime) {
    std::lock_guard lock(m_mutex);
    m_files[name] = File{std::move(body), mtime};
  }

  std::vector<std::string> Requests() {
    // A copy is returned under the lock, so the test can go through it while the server adds more.
    std::lock_guard lock(m_mutex);
    return m_requests;
  }

  std::vector<std::string> IfNoneMatch() {
    std::lock_guard lock(m_mutex);
    return m_ifNoneMatch;
  }

  fs::path Assets() const { return fs::path(ResourceDebugHelper::CacheDirAssets()); }

  kxtest::HttpTestServer m_http;
  std::mutex m_mutex;
  std::map<std::string, File> m_files;
  std::vector<std::string> m_requests;
  std::vector<std::string> m_ifNoneMatch;
};

TEST_F(ResourceDebugSyncTest, AFileIsFetchedOnceThenRevalidatedUntilItChanges) {
  Serve("ui/atlas.bundle", "first body", 1700000123456);
  const fs::path local = Assets() / "ui/atlas.bundle";

  EXPECT_EQ(ResourceDebugHelper::SyncAssets("ui/atlas.bundle"), local.string());
  EXPECT_EQ(ReadFile(local), "first body");
  EXPECT_EQ(ResourceDebugHelper::DecodeFileTime(local.string()), "18bcfe74a40");

  // Unchanged on the server: the tag rebuilt from the copy matches, the server answers 304.
  struct stat before {};
  ASSERT_EQ(::stat(local.c_str(), &before), 0);
  EXPECT_EQ(ResourceDebugHelper::SyncAssets("ui/atlas.bundle"), local.string());
  struct stat after {};
  ASSERT_EQ(::stat(local.c_str(), &after), 0);
  // The same inode means the copy was left in place, not written anew and swapped in.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadFile(local), "first body");

  // Changed on the server: a new copy with the new time.
  Serve("ui/atlas.bundle", "the second body", 1700000999001);
  // The copy still has 10 bytes and the old time, so the old tag is sent. The server now holds 15
  // bytes with a later time, finds no match and sends the whole body.
  ResourceDebugHelper::SyncAssets("ui/atlas.bundle");
  EXPECT_EQ(ReadFile(local), "the second body");
  EXPECT_EQ(ResourceDebugHelper::DecodeFileTime(local.string()), HexOf(1700000999001));

  const std::vector<std::string> sent = IfNoneMatch();
  // One request for each of the three syncs, so none needed a second attempt. The first has no
  // copy to build a tag from and sends none.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], "");
  EXPECT_EQ(sent[1], "W/\"a-18bcfe74a40\"");
  EXPECT_EQ(sent[2], "W/\"a-18bcfe74a40\"");
  EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
}

TEST_F(ResourceDebugSyncTest, FileSystemFilesGoUnderThePlatformsMainFolder) {
  Serve("PC/main/lua/boot.lua", "return 1", 1600000000000);
  // The caller names the file below the main folder; "PC/main/" is added both to the request and
  // to the local path.
  const std::string local = ResourceDebugHelper::SyncVFS("lua/boot.lua");
  EXPECT_EQ(local, ResourceDebugHelper::VFSCacheDir() + "/lua/boot.lua");
  EXPECT_EQ(ReadFile(local), "return 1");
  EXPECT_EQ(Requests(), std::vector<std::string>{"/PC/main/lua/boot.lua"});
}

TEST_F(ResourceDebugSyncTest, EveryFailedAttemptIsLoggedAndTheEarlierCopyIsKeptWhole) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"an error status", "gone.bin"},
      {"a body cut short", "drop/file.bin"},
      {"an answer without an entity tag", "notag/file.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path local = Assets() / c.path;
    fs::create_directories(local.parent_path());
    std::ofstream(local) << "earlier copy";
    // Log and request list keep growing over the cases, so differences are compared, not totals.
    const int before = log.Count(engine::LogType::Exception);
    const std::size_t requests = Requests().size();

    EXPECT_EQ(ResourceDebugHelper::SyncAssets(c.path), local.string());
    EXPECT_EQ(log.Count(engine::LogType::Exception) - before, ResourceDebugHelper::MaxRetry);
    EXPECT_EQ(Requests().size() - requests, static_cast<std::size_t>(ResourceDebugHelper::MaxRetry));
    EXPECT_EQ(ReadFile(local), "earlier copy");
    // A body is collected in a ".part" file beside the copy; none may be left behind after the
    // last attempt.
    EXPECT_FALSE(fs::exists(local.string() + ".part"));
  }
}

TEST_F(ResourceDebugSyncTest, AnUnreachableServerIsTriedFiveTimesAndThePathStillGiven) {
  // TearDown stops the server again, so Stop has to accept being called twice.
  m_http.Stop();
  const std::string local = ResourceDebugHelper::SyncAssets("a/b.bin");
  EXPECT_EQ(local, (Assets() / "a/b.bin").string());
  EXPECT_FALSE(fs::exists(local));
  EXPECT_EQ(log.Count(engine::LogType::Exception), 5);
}

TEST_F(ResourceDebugSyncTest, PathsThatCouldLeaveTheCacheAreRefusedUnasked) {
  // Empty, absolute, climbing at the start, climbing further in, and with empty or "." segments.
  // Some of these would stay inside the cache, but all seven are refused before the server is
  // asked.
  for (const char* path : {"", "/etc/passwd", "../outside", "a/../../outside", "a//b", "./a", "a/."}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ResourceDebugHelper::SyncAssets(path), "");
  }
  EXPECT_EQ(log.Count(engine::LogType::Error, "[ResourceDebugHelper] refused path"), 7);
  EXPECT_TRUE(Requests().empty());
}

TEST_F(ResourceDebugSyncTest, ANameIsSentPercentEncoded) {
  Serve("a b?c#d.bin", "odd name", 1600000000000);
  // Sent raw, "?" would start a query and "#" a fragment, and the server would look for "a b" and
  // answer 404. The local copy keeps the name unencoded.
  ResourceDebugHelper::SyncAssets("a b?c#d.bin");
  EXPECT_EQ(ReadFile(Assets() / "a b?c#d.bin"), "odd name");
}

}  // namespace
