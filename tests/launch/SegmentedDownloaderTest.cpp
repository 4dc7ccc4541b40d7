// The segmented downloader against two nginx nodes on loopback (whole downloads, resumed work,
// damaged leftovers) and against a scripted server (ignored ranges, wrong ranges, error pages,
// drops, stalls, wrong bytes).

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Stopwatch.h"
#include "engine/core/Time.h"
#include "launch/LaunchTestSupport.h"
#include "launch/SegmentedDownloader.h"
#include "support/HttpTestServer.h"
#include "support/NginxServer.h"

namespace {

namespace fs = std::filesystem;
using kx::SegmentedDownloader;
using kxtest::ContentBytes;
using kxtest::DownloadEvents;
using kxtest::ReadBytes;
using kxtest::SegmentCrcs;
using Err = SegmentedDownloader::ErrorType;

// Drives SegmentedDownloader, which fetches a file in ranges of 8 MiB, and compares events,
// requests and files with what each situation should give. Pieces are kept in a folder named after
// the output plus ".seg": "1" for a whole segment, "1.tmp" for a partial one, "combine" for those
// already joined. A later start resumes from that folder, and it is gone once the output is
// complete. A download test starts a run on a new component, lets frames pass until it has
// finished or was stopped, then looks at the results. nginx serves the regular runs, a handler
// with a settable fault the others.
constexpr std::size_t kSeg = SegmentedDownloader::SEGMENT_SIZE;

// Gives the text that DownloadEvents records for an error: the number of the type, then the HTTP
// code. Kinds that carry no code, such as a CRC mismatch, have 0.
std::string ErrorEvent(Err type, long code = 0) {
  return "error " + std::to_string(static_cast<int>(type)) + " " + std::to_string(code);
}

class DownloaderTest : public kxtest::LaunchFolderTest {
 protected:
  // The component belongs to its new game object. Tests with several cases destroy that object
  // after each one, so an old downloader does not run beside the next.
  SegmentedDownloader* NewDownloader() {
    return engine::GameObject::Create("UpdateManager")->AddComponent<SegmentedDownloader>();
  }
  fs::path Output() const { return mainPkgs / "base.pkg"; }
  // Derives the segment CRCs from the right bytes and leaves the last argument at its default.
  // Tests that rely on the order of requests call StartDownload themselves with 1.
  bool Start(SegmentedDownloader* d, const std::vector<std::string>& urls, const std::vector<std::uint8_t>& bytes,
             DownloadEvents& events) {
    return d->StartDownload(urls, SegmentCrcs(bytes), static_cast<std::uint32_t>(bytes.size()), Output().string(), &events);
  }
  // The ranged requests nginx saw: "bytes=A-B" of each GET of the file.
  static std::vector<std::string> Ranges(const kxtest::NginxServer& server) {
    std::vector<std::string> ranges;
    for (const std::string& line : server.AccessLog()) {
      const std::size_t at = line.find("Range: bytes=");
      if (at == std::string::npos) continue;
      const std::size_t end = line.find('\\', at);
      ranges.push_back(line.substr(at + 7, end - at - 7));
    }
    return ranges;
  }
};

// Under /slow/ the nodes send 8 MB a second per connection, so that a run can be cut mid-segment.
kxtest::NginxServer::Options SlowNode() {
  kxtest::NginxServer::Options options;
  options.server = "location /slow/ { limit_rate 8m; }";
  return options;
}

class NginxDownloaderTest : public DownloaderTest {
 protected:
  void Serve(const std::vector<std::uint8_t>& bytes) {
    for (const auto* node : {&a, &b}) {
      node->WriteFile("cdn/1.0/base.pkg", bytes);
      node->WriteFile("slow/cdn/1.0/base.pkg", bytes);
    }
  }
  std::vector<std::string> Urls() const { return {a.Url("/cdn/1.0/base.pkg?v=7"), b.Url("/cdn/1.0/base.pkg?v=7")}; }
  std::vector<std::string> SlowUrls() const {
    return {a.Url("/slow/cdn/1.0/base.pkg?v=7"), b.Url("/slow/cdn/1.0/base.pkg?v=7")};
  }
  // The nodes keep separate logs with no common order, so the list is sorted to be comparable, and
  // set_difference further down needs that too. The order is that of text: "bytes=16777216-" comes
  // before "bytes=8388608-".
  std::vector<std::string> AllRanges() const {
    std::vector<std::string> all = Ranges(a);
    for (const std::string& r : Ranges(b)) all.push_back(r);
    std::sort(all.begin(), all.end());
    return all;
  }
  kxtest::NginxServer a{SlowNode()};
  kxtest::NginxServer b{SlowNode()};
};

// Covers the borders of the split: exactly one segment, one byte more, which makes a second
// segment of 1 byte, and 20971521 bytes, whose third segment has 4194305. Range ends are
// inclusive, so the last one is size - 1.
TEST_F(NginxDownloaderTest, SegmentCountsFromOneToThree) {
  const struct {
    std::size_t size;
    std::vector<std::string> ranges;
  } cases[] = {
      {kSeg, {"bytes=0-8388607"}},
      {kSeg + 1, {"bytes=0-8388607", "bytes=8388608-8388608"}},
      {20 * 1024 * 1024 + 1, {"bytes=0-8388607", "bytes=16777216-20971520", "bytes=8388608-16777215"}},
  };
  std::uint32_t seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::vector<std::uint8_t> bytes = ContentBytes(c.size, seed++);
    Serve(bytes);
    const auto before = AllRanges().size();
    DownloadEvents events;
    SegmentedDownloader* d = NewDownloader();
    ASSERT_TRUE(Start(d, Urls(), bytes, events));
    ASSERT_TRUE(kxtest::FramesUntil([&] { return events.finished; }));
    EXPECT_EQ(events.got, (std::vector<std::string>{"start", "finish"}));
    EXPECT_TRUE(ReadBytes(Output()) == bytes);
    EXPECT_FALSE(fs::exists(Output().string() + ".seg"));
    EXPECT_EQ(events.lastBytes, static_cast<std::int64_t>(c.size));
    EXPECT_EQ(events.lastTotal, static_cast<std::int64_t>(c.size));
    EXPECT_FALSE(d->IsDownloading());
    std::vector<std::string> ranges = AllRanges();
    ranges.erase(ranges.begin(), ranges.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(ranges.size(), c.ranges.size());
    fs::remove(Output());
    engine::Object::DestroyImmediate(d->GetGameObject());
  }
  // Every ranged GET asked for no encoding.
  for (const auto* server : {&a, &b}) {
    for (const std::string& line : server->AccessLog()) {
      if (line.find("Range:") != std::string::npos) {
        EXPECT_NE(line.find("\\x0D\\x0AAccept-Encoding:\\x0D\\x0A"), std::string::npos) << line;
        // The second space in a log line is the one before the status, so 206 has to stand exactly
        // there and not somewhere else in the line.
        EXPECT_EQ(line.find(" 206|"), line.find(' ', line.find(' ') + 1)) << line;
      }
    }
  }
}

// The file on disk is accepted as it stands: the events are those of a normal run, but neither
// node sees a ranged GET.
TEST_F(NginxDownloaderTest, ACompleteOutputIsNotFetchedAgain) {
  const std::vector<std::uint8_t> bytes = ContentBytes(kSeg + 5);
  Serve(bytes);
  kxtest::WriteBytes(Output(), bytes.data(), bytes.size());
  DownloadEvents events;
  ASSERT_TRUE(Start(NewDownloader(), Urls(), bytes, events));
  ASSERT_TRUE(kxtest::FramesUntil([&] { return events.finished; }));
  EXPECT_EQ(events.got, (std::vector<std::string>{"start", "finish"}));
  EXPECT_TRUE(AllRanges().empty());
  EXPECT_EQ(SegmentedDownloader::GetDownloadedSize(Output().string()), static_cast<std::int64_t>(bytes.size()));
}

// Each case lays out a work folder as an earlier run could have left it and states which bytes may
// still be requested. The file has three segments, starting at 0, 8388608 and 16777216.
TEST_F(NginxDownloaderTest, EarlierWorkIsResumedAndLeftoversAreChecked) {
  const std::size_t size = 20 * 1024 * 1024 + 1;
  const std::vector<std::uint8_t> bytes = ContentBytes(size, 9);
  Serve(bytes);
  const std::string seg = Output().string() + ".seg";
  const auto write = [&](const std::string& name, std::size_t from, std::size_t n) {
    kxtest::WriteBytes(seg + "/" + name, bytes.data() + from, n);
  };
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::vector<std::string> ranges;
    int crcErrors;
  };
  // In the first case 12345 bytes of segment 2 are held, so its request starts at 16777216 + 12345
  // = 16789561. In the last one the lengths are right and only the CRC can tell; segment 1 is
  // requested as well, because no piece of it exists.
  const std::vector<Case> cases = {
      // 10 MiB combined: segment 0 is done, the combine resumes 2 MiB into segment 1.
      {"combined and partial",
       [&] {
         write("combine", 0, 10 << 20);
         write("1", kSeg, kSeg);
         write("2.tmp", 2 * kSeg, 12345);
       },
       {"bytes=16789561-20971520"},
       0},
      {"everything combined", [&] { write("combine", 0, size); }, {}, 0},
      // A partial file longer than its segment starts afresh.
      {"oversize partial",
       [&] {
         write("combine", 0, 2 * kSeg);
         kxtest::WriteBytes(seg + "/2.tmp", bytes.data(), size - 2 * kSeg + 10);
       },
       {"bytes=16777216-20971520"},
       0},
      // Leftovers of an earlier run with wrong bytes: the combined file's segment 0 and the
      // verified file of segment 2. Both are found before the rename and fetched again.
      {"damaged leftovers",
       [&] {
         std::vector<std::uint8_t> wrong(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kSeg));
         wrong[4096] ^= 0xFF;
         kxtest::WriteBytes(seg + "/combine", wrong.data(), wrong.size());
         std::vector<std::uint8_t> last(bytes.begin() + static_cast<std::ptrdiff_t>(2 * kSeg), bytes.end());
         last.back() ^= 1;
         kxtest::WriteBytes(seg + "/2", last.data(), last.size());
       },
       {"bytes=0-8388607", "bytes=16777216-20971520", "bytes=8388608-16777215"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(seg);
    fs::remove(Output());
    c.prepare();
    const auto before = AllRanges();
    DownloadEvents events;
    SegmentedDownloader* d = NewDownloader();
    ASSERT_TRUE(Start(d, Urls(), bytes, events));
    ASSERT_TRUE(kxtest::FramesUntil([&] { return events.finished; }));
    EXPECT_EQ(events.Count(ErrorEvent(Err::SegmentCRCError)), c.crcErrors);
    EXPECT_EQ(events.Errors(), c.crcErrors);
    EXPECT_TRUE(ReadBytes(Output()) == bytes);
    EXPECT_FALSE(fs::exists(seg));
    std::vector<std::string> ranges = AllRanges();
    std::vector<std::string> added;
    // Takes away the earlier requests one for one. A range that a previous case also asked for
    // still shows up, because it now stands in the list once more than before.
    std::set_difference(ranges.begin(), ranges.end(), before.begin(), before.end(), std::back_inserter(added));
    std::vector<std::string> want = c.ranges;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(added, want);
    engine::Object::DestroyImmediate(d->GetGameObject());
  }
}

// The first run uses the limited paths so that it can be stopped in time; the second gets a new
// downloader and the fast paths. Only the work folder links the two. 3000001 lies in segment 0,
// 19000003 in segment 2, which starts at 16777216.
TEST_F(NginxDownloaderTest, AnEngineTornDownMidSegmentIsResumedByTheNextStart) {
  const std::size_t size = 20 * 1024 * 1024 + 1;
  const std::vector<std::uint8_t> bytes = ContentBytes(size, 3);
  Serve(bytes);
  // Bytes at which the first engine goes down: inside segment 0, then inside the last segment.
  for (const std::int64_t stopAt : {std::int64_t{3'000'001}, std::int64_t{19'000'003}}) {
    SCOPED_TRACE(stopAt);
    fs::remove_all(Output().string() + ".seg");
    fs::remove(Output());
    {
      DownloadEvents events;
      SegmentedDownloader* d = NewDownloader();
      ASSERT_TRUE(d->StartDownload(SlowUrls(), SegmentCrcs(bytes), size, Output().string(), &events, 1));
      // A run that completes first ends the wait too and then fails the next check, since nothing
      // would be left to resume.
      ASSERT_TRUE(kxtest::FramesUntil([&] { return d->currentSize >= stopAt || events.finished; }));
      ASSERT_FALSE(events.finished);
      // Stands inside the block so that events, whose address the downloader was given, is still
      // alive during the teardown.
      engine::Engine::Reset();  // tears down every object and task, as a quit would
    }
    const auto heldBefore = SegmentedDownloader::GetDownloadedSize(Output().string());
    EXPECT_GE(heldBefore, stopAt);
    const auto before = AllRanges();
    DownloadEvents events;
    ASSERT_TRUE(Start(NewDownloader(), Urls(), bytes, events));
    ASSERT_TRUE(kxtest::FramesUntil([&] { return events.finished; }));
    EXPECT_EQ(events.Errors(), 0);
    EXPECT_TRUE(ReadBytes(Output()) == bytes);
    // The segment that was cut resumes where its work file ends, not at its start.
    std::vector<std::string> ranges = AllRanges();
    bool resumedMidSegment = false;
    for (const std::string& r : ranges) {
      if (std::find(before.begin(), before.end(), r) != before.end()) continue;
      // substr(6) drops "bytes=", and stoll stops at the dash. Whole segments start at multiples
      // of 8388608; a remainder shows a request that continues inside one.
      const std::int64_t from = std::stoll(r.substr(6));
      resumedMidSegment |= from % static_cast<std::int64_t>(kSeg) != 0;
    }
    EXPECT_TRUE(resumedMidSegment);
  }
}

TEST_F(DownloaderTest, RefusedArgumentsStartNothing) {
  DownloadEvents events;
  SegmentedDownloader* d = NewDownloader();
  const std::string out = Output().string();
  const std::vector<std::string> urls = {"http://127.0.0.1:9/x"};
  // The number of CRCs has to match the size: 8388609 bytes need two, 8388608 need one. The other
  // calls lack an address, a size, a listener or a path, or pass 0 as the last argument.
  EXPECT_FALSE(d->StartDownload({}, {1}, 5, out, &events));
  EXPECT_FALSE(d->StartDownload(urls, {}, 0, out, &events));
  EXPECT_FALSE(d->StartDownload(urls, {1}, kSeg + 1, out, &events));
  EXPECT_FALSE(d->StartDownload(urls, {1, 2}, kSeg, out, &events));
  EXPECT_FALSE(d->StartDownload(urls, {1}, 5, out, nullptr));
  EXPECT_FALSE(d->StartDownload(urls, {1}, 5, "", &events));
  EXPECT_FALSE(d->StartDownload(urls, {1}, 5, out, &events, 0));
  // A plain file stands where a folder would be needed, so the folder for the output cannot be
  // created. The failure is logged as an exception and returned as false, not thrown at the
  // caller.
  kxtest::WriteBytes(persistent / "file", nullptr, 0);
  EXPECT_FALSE(d->StartDownload(urls, {1}, 5, (persistent / "file/sub/x.pkg").string(), &events));
  EXPECT_GT(log.Count(engine::LogType::Exception), 0);
  kxtest::Settle();
  EXPECT_TRUE(events.got.empty());
  EXPECT_FALSE(d->IsDownloading());
}

// Without an output the work files are added up: 100 + 7 + 30 = 137. Once the output exists it
// alone counts, and the result falls to 5 although the work files are still there.
TEST_F(DownloaderTest, DownloadedSizeCountsTheOutputOrTheWorkFiles) {
  const std::string out = Output().string();
  EXPECT_EQ(SegmentedDownloader::GetDownloadedSize(out), 0);
  kxtest::WriteBytes(out + ".seg/0", ContentBytes(100).data(), 100);
  kxtest::WriteBytes(out + ".seg/1.tmp", ContentBytes(7).data(), 7);
  kxtest::WriteBytes(out + ".seg/combine", ContentBytes(30).data(), 30);
  EXPECT_EQ(SegmentedDownloader::GetDownloadedSize(out), 137);
  kxtest::WriteBytes(out, ContentBytes(5).data(), 5);
  EXPECT_EQ(SegmentedDownloader::GetDownloadedSize(out), 5);
}

// A server scripted per test: the file with ranges, or one fault.
class FaultServerTest : public DownloaderTest {
 protected:
  // Drop and WrongBytesOnce strike once per test object and then serve properly, so the download
  // can complete. The other faults answer every request, and a test has to have the downloader
  // stopped.
  enum class Mode { Good, IgnoreRange, WrongRange, NotFound, ServerError, Drop, Stall, WrongBytesOnce };

  void SetUp() override {
    DownloaderTest::SetUp();
    bytes = ContentBytes(2 * kSeg + 100, 5);
    m_http.Server().Get("/f", [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); });
    ASSERT_TRUE(m_http.Start());
  }
  // The tick source is global and would otherwise drive the clock of later tests. m_release must
  // be set before Stop: a stalled handler looks at it every 10 ms and would otherwise stay for up
  // to 30 s.
  void TearDown() override {
    engine::Stopwatch::ResetTickSource();
    m_release = true;
    m_http.Stop();
    DownloaderTest::TearDown();
  }
  std::string Url() const { return m_http.Url("/f"); }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
  }

  void Answer(const httplib::Request& req, httplib::Response& res) {
    const std::string range = req.get_header_value("Range");
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_seen.push_back(range);
    }
    std::size_t from = 0;
    std::size_t to = bytes.size() - 1;
    // Expects both ends: the first stoull stops at the dash, the second reads what follows it. An
    // open range such as "bytes=5-" would make the second one throw. Without a Range header the
    // whole file is meant.
    if (range.rfind("bytes=", 0) == 0) {
      from = std::stoull(range.substr(6));
      to = std::stoull(range.substr(range.find('-') + 1));
    }
    const std::size_t n = to - from + 1;
    const Mode m = mode.load();
    if (m == Mode::NotFound || m == Mode::ServerError) {
      res.status = m == Mode::NotFound ? 404 : 500;
      res.set_content(std::string(3000, 'E'), "text/html");
      return;
    }
    if (m == Mode::Stall) {
      for (int i = 0; i < 3000 && !m_release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.status = 500;
      return;
    }
    if (m == Mode::IgnoreRange) {
      res.status = 200;
      res.set_content(std::string(bytes.begin(), bytes.end()), "application/octet-stream");
      return;
    }
    if (m == Mode::WrongRange) {
      // A 206 whose body is the range but whose Content-Range names the range's own length as
      // the file's size (the server library writes the header from the body it is given).
      res.status = 206;
      res.set_content(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(to + 1)),
                      "application/octet-stream");
      return;
    }
    // The server library answers the range from the whole file's provider: 206 and its
    // Content-Range, the provider asked for the bytes of the range.
    const bool corrupt = m == Mode::WrongBytesOnce && from == kSeg && !m_corrupted.exchange(true);
    const bool drop = m == Mode::Drop && from == 0 && !m_dropped.exchange(true);
    res.set_content_provider(bytes.size(), "application/octet-stream",
                             [this, corrupt, drop, from, n](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               if (drop && offset >= from + n / 2) return false;  // half the range, then the connection goes
                               // For segment 0, n / 2 is 4194304: the block is cut to end there,
                               // and the next call breaks the connection. The retry must then
                               // start at exactly 4194304.
                               if (drop) length = std::min(length, from + n / 2 - offset);
                               std::string chunk(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
                               // Blocks can be cut anywhere, so the byte at position 8388708 is
                               // changed only in the block that contains it. XOR with a non-zero
                               // value is sure to alter it, and the length stays right.
                               if (corrupt && offset <= kSeg + 100 && kSeg + 100 < offset + length) chunk[kSeg + 100 - offset] ^= 0x5A;
                               sink.write(chunk.data(), chunk.size());
                               return true;
                             });
  }

  std::vector<std::uint8_t> bytes;
  std::atomic<Mode> mode{Mode::Good};
  kxtest::HttpTestServer m_http;
  std::atomic<bool> m_release{false};
  std::atomic<bool> m_corrupted{false};
  std::atomic<bool> m_dropped{false};
  std::mutex m_mutex;
  std::vector<std::string> m_seen;
};

// Each refused answer gives two events, the range error and then the request error with the HTTP
// code. Since the server never gives in, the downloader is stopped after 2 * 2 = 4 errors, and the
// test waits for IsDownloading to turn false, not for a finish.
TEST_F(FaultServerTest, AnswersThatAreNotTheRangeAskedForAreNeverWritten) {
  const struct {
    Mode mode;
    std::vector<std::string> firstEvents;  // one request's events
  } cases[] = {
      {Mode::IgnoreRange, {ErrorEvent(Err::ContentRangeError), ErrorEvent(Err::WebRequestError, 200)}},
      {Mode::WrongRange, {ErrorEvent(Err::ContentRangeError), ErrorEvent(Err::WebRequestError, 206)}},
      {Mode::NotFound, {ErrorEvent(Err::ContentRangeError), ErrorEvent(Err::WebRequestError, 404)}},
      {Mode::ServerError, {ErrorEvent(Err::ContentRangeError), ErrorEvent(Err::WebRequestError, 500)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    mode = c.mode;
    fs::remove_all(Output().string() + ".seg");
    DownloadEvents events;
    SegmentedDownloader* d = NewDownloader();
    events.stopAt = d;
    events.stopAfterErrors = static_cast<int>(c.firstEvents.size()) * 2;  // two rounds of retries
    ASSERT_TRUE(d->StartDownload({Url()}, SegmentCrcs(bytes), static_cast<std::uint32_t>(bytes.size()), Output().string(),
                                 &events, 1));
    ASSERT_TRUE(kxtest::FramesUntil([&] { return !d->IsDownloading(); }));
    ASSERT_GE(events.got.size(), 1 + c.firstEvents.size());
    EXPECT_EQ(events.got[0], "start");
    EXPECT_EQ(std::vector<std::string>(events.got.begin() + 1, events.got.begin() + 1 + static_cast<std::ptrdiff_t>(c.firstEvents.size())),
              c.firstEvents);
    EXPECT_EQ(events.Count("finish"), 0);
    // Nothing of an error page or a wrong range reached the work file.
    EXPECT_EQ(SegmentedDownloader::GetDownloadedSize(Output().string()), 0);
    EXPECT_FALSE(fs::exists(Output()));
    kxtest::Settle();
    engine::Object::DestroyImmediate(d->GetGameObject());
  }
}

TEST_F(FaultServerTest, DropsAndWrongBytesAreFetchedAgainUntilTheFileIsRight) {
  const struct {
    Mode mode;
    std::vector<std::string> errors;
  } cases[] = {
      {Mode::Drop, {ErrorEvent(Err::WebRequestError, 206)}},
      {Mode::WrongBytesOnce, {ErrorEvent(Err::SegmentCRCError)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    mode = c.mode;
    fs::remove_all(Output().string() + ".seg");
    fs::remove(Output());
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_seen.clear();
    }
    DownloadEvents events;
    SegmentedDownloader* d = NewDownloader();
    ASSERT_TRUE(d->StartDownload({Url()}, SegmentCrcs(bytes), static_cast<std::uint32_t>(bytes.size()), Output().string(),
                                 &events, 1));
    ASSERT_TRUE(kxtest::FramesUntil([&] { return events.finished; }));
    std::vector<std::string> errors;
    for (const auto& e : events.got) {
      if (e.rfind("error", 0) == 0) errors.push_back(e);
    }
    EXPECT_EQ(errors, c.errors);
    EXPECT_TRUE(ReadBytes(Output()) == bytes);
    const std::vector<std::string> seen = Seen();
    if (c.mode == Mode::Drop) {
      // The cut segment resumes from the byte after the last one kept.
      ASSERT_GE(seen.size(), 2u);
      EXPECT_EQ(seen[0], "bytes=0-8388607");
      EXPECT_EQ(seen[1], "bytes=" + std::to_string(kSeg / 2) + "-8388607");
    } else if (c.mode == Mode::WrongBytesOnce) {
      // One fetch with the altered byte and one after it. The segment is fetched again as a whole,
      // because a CRC does not say which byte is wrong.
      EXPECT_EQ(std::count(seen.begin(), seen.end(), "bytes=8388608-16777215"), 2);
      EXPECT_EQ(events.messages[0].rfind("segment:1 crc:", 0), 0u) << events.messages[0];
    }
    engine::Object::DestroyImmediate(d->GetGameObject());
  }
}

TEST_F(FaultServerTest, AStalledRequestIsAbandonedAfterFiveSlowWindows) {
  mode = Mode::Stall;
  // The clock moves a tenth of a second per frame, so five one-second windows take about 55 frames.
  engine::Stopwatch::SetTickSource([] { return std::int64_t{engine::Time::FrameCount()} * 100'000'000; });
  DownloadEvents events;
  SegmentedDownloader* d = NewDownloader();
  events.stopAt = d;
  events.stopAfterErrors = 1;
  ASSERT_TRUE(d->StartDownload({Url()}, SegmentCrcs(bytes), static_cast<std::uint32_t>(bytes.size()), Output().string(),
                               &events, 1));
  int frames = 0;
  ASSERT_TRUE(kxtest::FramesUntil([&] {
    ++frames;
    return !d->IsDownloading();
  }));
  EXPECT_EQ(events.got, (std::vector<std::string>{"start", ErrorEvent(Err::LowSpeedError)}));
  EXPECT_EQ(events.messages[0], "url:" + Url() + "\nsegment:0");
  // Five windows of ten frames make 50 at the least; the upper bound leaves room for the start and
  // for the frames in which a window closes.
  EXPECT_GE(frames, 50);
  EXPECT_LE(frames, 70);
  EXPECT_TRUE(d->webRequests.empty());
}

}  // namespace
