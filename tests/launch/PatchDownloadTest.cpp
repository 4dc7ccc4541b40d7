// One patch's download: the HEAD, the resumed ranged GETs, the move into place and the CRC check,
// against nginx on loopback and a scripted server for the answers that must not be written.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/ScriptComponent.h"
#include "engine/core/Stopwatch.h"
#include "engine/core/Time.h"
#include "launch/LaunchTestSupport.h"
#include "launch/PatchDownload.h"
#include "support/HttpTestServer.h"
#include "support/NginxServer.h"

namespace {

namespace fs = std::filesystem;
using kx::PatchDownload;
using kx::PatchPtr;
using kxtest::ContentBytes;

// Drives PatchDownload::DownloadPatch as a coroutine on a Host component and compares what it
// leaves behind: listener events, reports, the Ready flag, files on disk and the requests a server
// saw. The first fixture uses nginx for regular transfers and resumes; the one derived from it
// answers through a handler that spoils the HEAD or the first GET. A test prepares files or a
// fault, builds a patch with MakePatch, and passes it with a Context to Run. The recorders live in
// the fixture and keep collecting, so a test with several runs clears what it compares again.
class Host : public engine::ScriptComponent {
  KX_COMPONENT(Host)
};

// Turns each patch callback into one line of text in call order, so a test can compare a whole run
// with a list. The kind of event comes first, then the patch name and the values: a resume at byte
// 40 reads "breakpoint 0_5.pkg 40".
struct UpdateEvents : kx::IUpdateListener {
  std::vector<std::string> got;  // the patch events, progress left out
  std::int64_t lastProgress = -1;
  std::int64_t lastTotal = -1;
  int errors = 0;
  std::function<void()> onError;
  void OnCheckPatches() override {}
  void OnCheckPatchesError(const std::string&) override {}
  void OnUpdateLocalResVersion(std::int32_t) override {}
  void OnUpdateMaxResVersion(std::int32_t) override {}
  engine::Task OnShouldStartDownload(std::int64_t) override { co_return; }
  void OnMainPkgStartUpdate() override {}
  void OnMainPkgCompleteUpdate() override {}
  void OnNoPatch() override {}
  void OnPatchDownloadStart(const std::string& p, const std::string& url) override { got.push_back("start " + p + " " + url); }
  void OnPatchDownloadFromBreakPoint(const std::string& p, std::int64_t at) override {
    got.push_back("breakpoint " + p + " " + std::to_string(at));
  }
  // Keeps just the latest values. How many calls come depends on how the body is split on its way,
  // so the event lists would differ from run to run.
  void OnPatchDownloadProgress(const std::string&, std::int64_t cur, std::int64_t total, std::int64_t) override {
    lastProgress = cur;
    lastTotal = total;
  }
  void OnPatchDownloadError(const std::string& p, kx::UpdateError e, const std::string& desc) override {
    got.push_back("error " + p + " " + std::to_string(static_cast<int>(e)) + " " + desc);
    ++errors;
    if (onError) onError();
  }
  void OnPatchDownloadFinish(const std::string& p, std::uint32_t size) override {
    got.push_back("finish " + p + " " + std::to_string(size));
  }
  void OnPatchCrcInvalid(const std::string& p, std::uint32_t crc) override { got.push_back("crcinvalid " + p + " " + std::to_string(crc)); }
  void OnPatchCrcFinish(const std::string& p) override { got.push_back("crcfinish " + p); }
  void OnPatchUpdateSuccess(const std::vector<kx::ResPkgPtr>&) override {}
  void OnUpdateStop() override {}
};

class PatchDownloadTest : public kxtest::LaunchFolderTest {
 protected:
  void SetUp() override {
    LaunchFolderTest::SetUp();
    host = engine::GameObject::Create("UpdateManager")->AddComponent<Host>();
    patches = persistent / "appcache/patches/1.0/patches";
    fs::create_directories(patches);
  }
  // Describes the patch as a list would, with size and CRC taken from the given bytes, and writes
  // no file. Path is the final name; the partial file is Path plus ".tmp". A test makes the
  // description disagree with the server by changing Size afterwards.
  PatchPtr MakePatch(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    auto patch = std::make_shared<kx::Patch>();
    patch->Name = name;
    patch->Size = static_cast<std::uint32_t>(bytes.size());
    patch->Crc = kxtest::Crc(bytes.data(), bytes.size());
    patch->Path = (patches / name).string();
    return patch;
  }
  // Holds a pointer to events and a callback on this fixture, so a context must not outlive the
  // test object. With version 77 the address of 1.pkg becomes base + "/1.pkg?v=77".
  PatchDownload::Context Context(const std::string& base) {
    PatchDownload::Context context;
    context.listener = &events;
    context.patchBase = base;
    context.cdnVersion = "77";
    context.report = [this](const std::string& url, long code, const std::string& error) {
      reports.push_back(url + " " + std::to_string(code) + " " + error);
    };
    return context;
  }
  // Runs the patch's task to its end.
  bool Run(const PatchPtr& patch, const PatchDownload::Context& context) {
    // True says just that the task ended in time. A failed patch ends its task too, so callers
    // look at Ready, the events and the files to learn how it went.
    const engine::Coroutine task = host->StartCoroutine(PatchDownload::DownloadPatch(patch, context));
    return kxtest::PacedFramesUntil([&] { return task.IsFinished(); });
  }
  // Belongs to its game object, not to the fixture. Engine::Reset destroys it, and a test that
  // goes on has to create another before calling Run.
  Host* host = nullptr;
  fs::path patches;
  UpdateEvents events;
  std::vector<std::string> reports;
};

kxtest::NginxServer::Options SlowNode() {
  kxtest::NginxServer::Options options;
  options.server = "location /slow/ { limit_rate 4m; }";
  return options;
}

// Runs one patch from six starting states. The requests show what each state costs: a file under
// the final name needs none, even a damaged one, a full partial file only the HEAD, the others a
// HEAD and one GET.
TEST_F(PatchDownloadTest, FromNothingFromABreakPointOrAlreadyThere) {
  kxtest::NginxServer node(SlowNode());
  const auto bytes = ContentBytes(3 * 1024 * 1024 + 7, 11);
  node.WriteFile("res/1.0/0_5.pkg", bytes);
  node.WriteFile("res/1.0/empty.pkg", std::string());
  const std::string base = node.Url("/res/1.0/");
  const std::string url = base + "/0_5.pkg?v=77";
  const std::string tmp = (patches / "0_5.pkg.tmp").string();
  auto damaged = bytes;
  // One flipped bit keeps the length, so only the CRC can tell this copy from the right one.
  damaged[5] ^= 1;
  const struct Case {
    const char* what;
    std::function<void()> prepare;
    std::vector<std::string> events;
    std::vector<std::string> requests;  // nginx's request lines with their Range
  } cases[] = {
      {"fresh", [] {},
       {"start 0_5.pkg " + url, "finish 0_5.pkg 3145735", "crcfinish 0_5.pkg"},
       {"HEAD", "GET bytes=0-"}},
      {"break point", [&] { kxtest::WriteBytes(tmp, bytes.data(), 40); },
       {"start 0_5.pkg " + url, "breakpoint 0_5.pkg 40", "finish 0_5.pkg 3145735", "crcfinish 0_5.pkg"},
       {"HEAD", "GET bytes=40-"}},
      {"partial complete", [&] { kxtest::WriteBytes(tmp, bytes.data(), bytes.size()); },
       {"start 0_5.pkg " + url, "breakpoint 0_5.pkg 3145735", "finish 0_5.pkg 3145735", "crcfinish 0_5.pkg"},
       {"HEAD"}},
      // Longer than the patch: deleted and fetched again from 0.
      {"partial too long", [&] { kxtest::WriteBytes(tmp, damaged.data(), damaged.size()); std::ofstream(tmp, std::ios::app) << "xx"; },
       {"start 0_5.pkg " + url, "finish 0_5.pkg 3145735", "crcfinish 0_5.pkg"},
       {"HEAD", "GET bytes=0-"}},
      {"in place", [&] { kxtest::WriteBytes(patches / "0_5.pkg", bytes.data(), bytes.size()); },
       {"start 0_5.pkg " + url, "crcfinish 0_5.pkg"},
       {}},
      {"in place but damaged", [&] { kxtest::WriteBytes(patches / "0_5.pkg", damaged.data(), damaged.size()); },
       {"start 0_5.pkg " + url, "crcinvalid 0_5.pkg " + std::to_string(kxtest::Crc(damaged.data(), damaged.size()))},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without these removals the file finished by one case would be found in place by the next,
    // which would then send no request.
    fs::remove(tmp);
    fs::remove(patches / "0_5.pkg");
    c.prepare();
    events.got.clear();
    const std::size_t logged = node.AccessLog().size();
    const PatchPtr patch = MakePatch("0_5.pkg", bytes);
    ASSERT_TRUE(Run(patch, Context(base)));
    EXPECT_EQ(events.got, c.events);
    const bool good = c.events.back() == "crcfinish 0_5.pkg";
    EXPECT_EQ(patch->Ready, good);
    EXPECT_EQ(fs::exists(patch->Path), good);
    if (good) {
      EXPECT_TRUE(kxtest::ReadBytes(patch->Path) == bytes);
    }
    EXPECT_FALSE(fs::exists(tmp));
    std::vector<std::string> requests;
    const std::vector<std::string> lines = node.AccessLog();
    for (std::size_t i = logged; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      // nginx logs control characters as \x0D and \x0A, so this matches an Accept-Encoding header
      // with an empty value. In a compressed answer the byte positions would not be those of the
      // file.
      EXPECT_NE(line.find("\\x0D\\x0AAccept-Encoding:\\x0D\\x0A"), std::string::npos) << line;
      // Reduces a log line to method and range. "Range: " has 7 characters and the escaped line
      // end starts with a backslash, so "Range: bytes=40-\x0D\x0A" gives "bytes=40-"; a HEAD
      // without the header stays "HEAD".
      const std::size_t range = line.find("Range: ");
      requests.push_back(line.substr(0, line.find(' ')) +
                         (range == std::string::npos ? "" : " " + line.substr(range + 7, line.find('\\', range) - range - 7)));
    }
    EXPECT_EQ(requests, c.requests);
    // Two requests mean that a GET ran. Progress counts from the start of the file, not of the
    // GET: resumed at 40, it still ends at 3145735 and not at 3145695.
    if (c.requests.size() == 2) {
      EXPECT_EQ(events.lastProgress, static_cast<std::int64_t>(bytes.size()));
      EXPECT_EQ(events.lastTotal, static_cast<std::int64_t>(bytes.size()));
    }
  }

  // A patch of no bytes: the empty partial file is moved at once, its CRC is 0.
  events.got.clear();
  const PatchPtr empty = MakePatch("empty.pkg", {});
  ASSERT_TRUE(Run(empty, Context(base)));
  EXPECT_EQ(events.got, (std::vector<std::string>{"start empty.pkg " + base + "/empty.pkg?v=77", "finish empty.pkg 0",
                                                  "crcfinish empty.pkg"}));
  EXPECT_TRUE(empty->Ready);
  EXPECT_TRUE(reports.empty());
}

// Both failures are settled at the HEAD. The listener hears one error per patch; the single
// attempts behind it show up in the log and in reports.
TEST_F(PatchDownloadTest, AHeadThatFailsOrDisagreesEndsThePatch) {
  kxtest::NginxServer node;
  const auto bytes = ContentBytes(1000, 2);
  node.WriteFile("res/1.0/1.pkg", bytes);
  const std::string base = node.Url("/res/1.0/");

  // No such file: three HEADs, each warned and reported, then the error with the last code.
  const PatchPtr missing = MakePatch("2.pkg", bytes);
  ASSERT_TRUE(Run(missing, Context(base)));
  const std::string missingUrl = base + "/2.pkg?v=77";
  EXPECT_EQ(events.got, (std::vector<std::string>{"start 2.pkg " + missingUrl, "error 2.pkg 0 404 " + missingUrl}));
  EXPECT_EQ(log.Count(engine::LogType::Warning, "[UpdateManager] head:404 HTTP/1.1 404 Not Found retry..."), 3);
  EXPECT_EQ(reports, std::vector<std::string>(3, "HEAD:" + missingUrl + " 404 HTTP/1.1 404 Not Found"));
  EXPECT_FALSE(missing->Ready);

  // The list promises another size than the node has.
  events.got.clear();
  const PatchPtr other = MakePatch("1.pkg", bytes);
  other->Size = 999;
  ASSERT_TRUE(Run(other, Context(base)));
  const std::string url = base + "/1.pkg?v=77";
  EXPECT_EQ(events.got, (std::vector<std::string>{"start 1.pkg " + url, "error 1.pkg 0 contentLength != patch.Size " + url}));
  EXPECT_FALSE(fs::exists(other->Path + ".tmp"));
}

// At 4 MiB a second the file takes about a second, which leaves room to stop in the middle. The
// partial file alone carries the state over to the second run.
TEST_F(PatchDownloadTest, AnEngineTornDownMidPatchIsResumedByTheNextStart) {
  kxtest::NginxServer node(SlowNode());
  // Several blocks after the first one written: the cut comes long before the file completes,
  // even when frames come slowly on a busy machine.
  const auto bytes = ContentBytes(4 * 1024 * 1024 + 3, 6);
  node.WriteFile("slow/res/1.0/wav_0_2.pkg", bytes);
  const std::string base = node.Url("/slow/res/1.0/");
  {
    const PatchPtr patch = MakePatch("wav_0_2.pkg", bytes);
    host->StartCoroutine(PatchDownload::DownloadPatch(patch, Context(base)));
    const fs::path partial = patches / "wav_0_2.pkg.tmp";
    ASSERT_TRUE(kxtest::FramesUntil([&] {
      std::error_code ec;
      // On failure file_size returns the largest value of its type, which would pass the
      // comparison while the file does not exist yet. The error code, read after the call, rules
      // that out.
      return fs::file_size(partial, ec) >= 700'001 && !ec;
    }));
    engine::Engine::Reset();
  }
  // Read after the teardown, when the task can no longer add to the file; the next run must resume
  // at exactly this byte.
  const auto held = fs::file_size(patches / "wav_0_2.pkg.tmp");
  EXPECT_GE(held, 700'001u);
  EXPECT_LT(held, bytes.size());
  host = engine::GameObject::Create("UpdateManager")->AddComponent<Host>();
  events.got.clear();
  const PatchPtr patch = MakePatch("wav_0_2.pkg", bytes);
  ASSERT_TRUE(Run(patch, Context(base)));
  EXPECT_TRUE(patch->Ready);
  EXPECT_TRUE(kxtest::ReadBytes(patch->Path) == bytes);
  EXPECT_EQ(events.got[1], "breakpoint wav_0_2.pkg " + std::to_string(held));
  EXPECT_NE(node.AccessLog().back().find("Range: bytes=" + std::to_string(held) + "-\\x0D"), std::string::npos);
}

// The scripted server: a good HEAD, and GETs that answer wrongly in one way each.
class PatchFaultTest : public PatchDownloadTest {
 protected:
  // NoLength spoils the HEAD. The other faults apply to the first GET alone, so the second one
  // gets the file and the patch can complete.
  enum class Mode { Good, IgnoreRange, WrongStart, NotFound, ServerError, Drop, Stall, NoLength };

  void SetUp() override {
    PatchDownloadTest::SetUp();
    bytes = ContentBytes(600'000, 8);
    m_http.Server().Get("/p/1.pkg", [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); });
    ASSERT_TRUE(m_http.Start());
  }
  // The tick source of the stall test reads a member of this object, so it is removed while that
  // member exists. m_release comes before Stop: a stalled handler then leaves within one 10 ms
  // sleep instead of staying for up to 30 s.
  void TearDown() override {
    engine::Stopwatch::ResetTickSource();
    m_release = true;
    m_http.Stop();
    PatchDownloadTest::TearDown();
  }
  std::string Base() const { return m_http.Url("/p"); }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
  }

  void Answer(const httplib::Request& req, httplib::Response& res) {
    const Mode m = mode.load();
    // The server library sends a HEAD to the GET handler. It returns before the list and the
    // counter, so Seen and m_gets cover GETs alone.
    if (req.method == "HEAD") {
      if (m == Mode::NoLength) {
        res.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
          sink.done();
          return true;
        });
        return;
      }
      res.set_content(std::string(bytes.begin(), bytes.end()), "application/octet-stream");
      return;
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_seen.push_back(req.get_header_value("Range"));
    }
    const bool first = m_gets.fetch_add(1) == 0;
    // The server library would answer the range itself from what the handler gives; the faults
    // below must reach the client as written.
    const bool raw = first && (m == Mode::IgnoreRange || m == Mode::WrongStart);
    if (raw) const_cast<httplib::Request&>(req).ranges.clear();
    if (first && (m == Mode::NotFound || m == Mode::ServerError)) {
      res.status = m == Mode::NotFound ? 404 : 500;
      res.set_content(std::string(5000, 'E'), "text/html");
      return;
    }
    if (first && m == Mode::IgnoreRange) {
      res.status = 200;
      res.set_content(std::string(bytes.begin(), bytes.end()), "application/octet-stream");
      return;
    }
    if (first && m == Mode::WrongStart) {
      res.status = 206;
      // Claims to start at 0 although byte 40 was asked for. Appended to the 40 bytes held, this
      // body would shift the file by 40.
      res.set_header("Content-Range", "bytes 0-599999/600000");
      res.set_content(std::string(bytes.begin(), bytes.end()), "application/octet-stream");
      return;
    }
    if (first && m == Mode::Stall) {
      // Tells the test's clock that the request has arrived. It is never set back, so that clock
      // jumps forward once and does not run backwards during the second GET.
      m_stalling = true;
      for (int i = 0; i < 3000 && !m_release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return;
    }
    const bool drop = first && m == Mode::Drop;
    // The server library answers the range from the whole file's provider.
    res.set_content_provider(bytes.size(), "application/octet-stream",
                             [this, drop](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               if (drop && offset >= 300'000) return false;
                               // Makes the transfer stop at exactly 300000: from offset 40 it
                               // sends 299960 bytes, and the next call finds offset 300000 and
                               // breaks the connection. The resumed GET can thus be predicted as
                               // "bytes=300000-".
                               if (drop) length = std::min(length, 300'000 - offset);
                               sink.write(reinterpret_cast<const char*>(bytes.data() + offset), length);
                               return true;
                             });
  }

  std::vector<std::uint8_t> bytes;
  std::atomic<Mode> mode{Mode::Good};
  std::atomic<int> m_gets{0};
  kxtest::HttpTestServer m_http;
  std::atomic<bool> m_release{false};
  std::atomic<bool> m_stalling{false};
  std::mutex m_mutex;
  std::vector<std::string> m_seen;
};

// Each case begins with 40 bytes on disk and one spoiled GET. A refused body leaves those bytes as
// they were, so the second GET asks for 40 again; after the drop the bytes received count, and it
// asks for 300000.
TEST_F(PatchFaultTest, WrongAnswersAreNeverWrittenAndTheNextGetResumes) {
  const struct {
    Mode mode;
    std::vector<std::string> ranges;
    const char* warning;
  } cases[] = {
      // A 200 to a ranged request is the whole file: the partial file starts again from 0.
      {Mode::IgnoreRange, {"bytes=40-"}, nullptr},
      {Mode::WrongStart, {"bytes=40-", "bytes=40-"}, "[UpdateManager] download:206 Download handler refused the data"},
      {Mode::NotFound, {"bytes=40-", "bytes=40-"}, "[UpdateManager] download:404 Download handler refused the data"},
      {Mode::ServerError, {"bytes=40-", "bytes=40-"}, "[UpdateManager] download:500 Download handler refused the data"},
      {Mode::Drop, {"bytes=40-", "bytes=300000-"}, "[UpdateManager] download:206 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    mode = c.mode;
    // Makes the next GET the first again, so every case gets its fault.
    m_gets = 0;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_seen.clear();
    }
    log.Clear();
    reports.clear();
    events.got.clear();
    fs::remove(patches / "1.pkg");
    // A partial file whose bytes differ from the file: whatever is appended after it must be the
    // file's own bytes from byte 40 (or, after a 200, the whole file from 0).
    kxtest::WriteBytes(patches / "1.pkg.tmp", bytes.data(), 40);
    const PatchPtr patch = MakePatch("1.pkg", bytes);
    ASSERT_TRUE(Run(patch, Context(Base())));
    EXPECT_TRUE(patch->Ready);
    EXPECT_TRUE(kxtest::ReadBytes(patch->Path) == bytes);
    EXPECT_EQ(Seen(), c.ranges);
    if (c.warning) {
      EXPECT_EQ(log.Count(engine::LogType::Warning, c.warning), 1);
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0].rfind("GET:" + Base() + "/1.pkg?v=77 ", 0), 0u) << reports[0];
    } else {
      EXPECT_TRUE(reports.empty());
    }
  }
}

// The order of the two parts matters: the first sends no GET, so m_gets is still 0 and the first
// GET of the second part is the one that stalls.
TEST_F(PatchFaultTest, AHeadWithoutLengthAndAStalledGet) {
  mode = Mode::NoLength;
  const PatchPtr patch = MakePatch("1.pkg", bytes);
  ASSERT_TRUE(Run(patch, Context(Base())));
  EXPECT_EQ(events.got.back(), "error 1.pkg 0 0 " + Base() + "/1.pkg?v=77");
  EXPECT_TRUE(Seen().empty());

  // Less than a byte a second for 60 s ends the GET; the next one completes the patch. The clock
  // jumps a minute ahead once the server holds the request.
  mode = Mode::Stall;
  events.got.clear();
  // Ticks are nanoseconds: real time, plus 61 s once the server holds the request, just over the
  // limit of 60 s. No real minute has to pass.
  engine::Stopwatch::SetTickSource([this] {
    const auto real = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(real).count() + (m_stalling ? std::int64_t{61'000'000'000} : 0);
  });
  const PatchPtr stalled = MakePatch("1.pkg", bytes);
  ASSERT_TRUE(Run(stalled, Context(Base())));
  EXPECT_TRUE(stalled->Ready);
  EXPECT_EQ(Seen(), (std::vector<std::string>{"bytes=0-", "bytes=0-"}));
  EXPECT_EQ(log.Count(engine::LogType::Warning, "[UpdateManager] download:0 Request aborted"), 1);
}

}  // namespace
