// The extended physfs over real PhysicsFS, on zips the tests write into a temporary folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "native/physfs/ByteSource.h"
#include "native/physfs/Physfs.h"
#include "native/physfs/RangeIo.h"
#include "native/physfs/ZipDirectory.h"
#include "native/zip/ZipWriter.h"
#include "support/ZipSamples.h"

namespace {

namespace fs = std::filesystem;
namespace physfs = native::physfs;
using native::zip::ZipWriter;
using physfs::DirectFile;
using physfs::Result;
using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Readable filler that is the same on each run and repeats every 26 characters, so it deflates
// well. With seed 3 it starts at index 3, 10, 17, 24 and then 31 % 26 = 5, giving "dkryf".
std::string Pattern(std::size_t size, int seed) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
  return text;
}

// PhysicsFS is process-global: every test starts it and shuts it down, so no mount outlives a test.
class PhysfsTest : public ::testing::Test {
 protected:
  // Gives the test an empty folder and a started PhysicsFS.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name and process id keep tests that run at the same time in different processes out
    // of each other's folders.
    m_dir = fs::temp_directory_path() /
            ("kxrt-physfs-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    // Counted before Init, so TearDown can compare against a state without any mounts.
    m_liveAtStart = physfs::RangeIo::LiveCount();
    ASSERT_EQ(physfs::Init(), Result::Ok) << physfs::LastError();
  }
  // The order matters: PhysicsFS is shut down first, as it holds the Io objects to be counted and
  // the archives in the folder to be deleted. The guard covers a test that stopped while PhysicsFS
  // was down.
  void TearDown() override {
    if (physfs::IsInit()) {
      EXPECT_EQ(physfs::Deinit(), Result::Ok) << physfs::LastError();
    }
    // Shutting down destroys every Io PhysicsFS was given; anything left was leaked by us.
    EXPECT_EQ(physfs::RangeIo::LiveCount(), m_liveAtStart);
    fs::remove_all(m_dir);
  }

  std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

  // Replaces a file of the same name and returns its full path, which the tests then use as the
  // mount key. The stream closes on return, so the bytes are written out before a caller mounts
  // the file. Parent folders must exist already.
  std::string WriteFile(const std::string& name, const Bytes& bytes) const {
    const std::string path = PathOf(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  std::string WriteZip(const std::string& name, const ZipWriter& zip) const { return WriteFile(name, zip.Finish()); }

  // A zip with one stored and one deflated entry (and a folder), contents derived from the tag.
  static ZipWriter Sample(const std::string& tag) {
    // Tests rely on this layout: stored.txt comes first, so its local header is at byte 0, and
    // same.txt has the same name in all samples but different text, which shows whose copy a
    // lookup found.
    ZipWriter zip;
    zip.AddStored("stored.txt", "stored " + tag);
    zip.AddDeflated("dir/deflated.txt", Pattern(5000, 3) + tag);
    zip.AddStored("same.txt", "from " + tag);
    return zip;
  }

  // Reads a whole file through PhysicsFS. Failures come back as text in angle brackets, so a
  // failing comparison prints the reason instead of an empty string.
  static std::string ReadAll(const std::string& virtualPath) {
    physfs::File* file = physfs::OpenRead(virtualPath);
    if (file == nullptr) return "<open failed: " + physfs::LastError() + ">";
    std::string text(static_cast<std::size_t>(physfs::FileLength(file)), '\0');
    // One call is expected to deliver the whole file; anything less is reported as a short read.
    const std::int64_t got = physfs::Read(file, text.data(), text.size());
    EXPECT_TRUE(physfs::Close(file));
    if (got != static_cast<std::int64_t>(text.size())) return "<short read>";
    return text;
  }

  // Reads from the disk without PhysicsFS, the way a user of QueryDirectFile would, so a wrong
  // offset shows up as wrong text.
  static std::string ReadReal(const std::string& path, std::uint64_t offset, std::size_t size) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string text(size, '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    // A read that hits the end of the file early leaves the stream failed, which turns into the
    // short-read marker.
    return in ? text : "<short read>";
  }

  fs::path m_dir;
  int m_liveAtStart = 0;
};

TEST_F(PhysfsTest, StoredAndDeflatedEntriesReadBack) {
  const std::string zip = WriteZip("a.zip", Sample("A"));
  // Offset 0 with length 0 mounts the whole file, and the empty alias is a valid one.
  ASSERT_EQ(physfs::Mount(zip, 0, 0, ""), Result::Ok) << physfs::LastError();

  EXPECT_EQ(ReadAll("stored.txt"), "stored A");
  EXPECT_EQ(ReadAll("dir/deflated.txt"), Pattern(5000, 3) + "A");
  // PhysicsFS's own clean-up of a path: doubled and trailing separators.
  EXPECT_EQ(ReadAll("dir//deflated.txt"), Pattern(5000, 3) + "A");
  EXPECT_TRUE(physfs::Exists("stored.txt"));
  EXPECT_FALSE(physfs::Exists("nothing.txt"));
  EXPECT_TRUE(physfs::IsDirectory("dir"));
  // The empty path names the root of the virtual tree.
  EXPECT_TRUE(physfs::IsDirectory(""));
  EXPECT_FALSE(physfs::IsDirectory("stored.txt"));
  // A listing is sorted and goes one level deep: the folder appears by name, its content does not.
  EXPECT_EQ(physfs::EnumerateFiles(""), (std::vector<std::string>{"dir", "same.txt", "stored.txt"}));
  EXPECT_EQ(physfs::EnumerateFiles("dir"), (std::vector<std::string>{"deflated.txt"}));
  EXPECT_EQ(physfs::RealDir("dir/deflated.txt"), zip);
  EXPECT_EQ(physfs::RealDir("nothing.txt"), std::nullopt);
}

TEST_F(PhysfsTest, ContentPathsNeverLeaveTheVirtualTree) {
  fs::create_directories(m_dir / "pkg");
  WriteFile("pkg/inside.txt", ToBytes("inside"));
  // Lies right beside the mounted folder, so "../secret.txt" would reach it if the dots were
  // followed.
  WriteFile("secret.txt", ToBytes("secret"));
  ASSERT_EQ(physfs::Mount(PathOf("pkg"), 0, 0, ""), Result::Ok) << physfs::LastError();
  ASSERT_EQ(ReadAll("inside.txt"), "inside");

  const std::string absolute = PathOf("secret.txt");
  // Several of these lead to inside.txt, which is mounted and readable. They are refused for their
  // form, not because nothing is there.
  for (const std::string& path : {std::string("../secret.txt"), std::string("a/../inside.txt"),
                                  std::string("./inside.txt"), std::string("/inside.txt"), absolute,
                                  std::string("c:inside.txt"), std::string("..\\secret.txt")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(physfs::OpenRead(path), nullptr);
    EXPECT_NE(physfs::LastError().find("bad filename"), std::string::npos) << physfs::LastError();
    EXPECT_FALSE(physfs::Exists(path));
    EXPECT_EQ(physfs::RealDir(path), std::nullopt);
    std::string real;
    // An odd starting value, so that a write to the output would be noticed.
    std::uint64_t offset = 7;
    EXPECT_EQ(physfs::QueryDirectFile(path, real, offset), DirectFile::Missing);
    EXPECT_EQ(offset, 7u);
  }
}

TEST_F(PhysfsTest, ArchiveInsideAFileAtAnOffset) {
  ZipWriter inner = Sample("inner");
  const Bytes innerBytes = inner.Finish();
  // The archive sits between other bytes; the bytes around it look like zip records too.
  ZipWriter decoy = Sample("decoy");
  Bytes file = decoy.Finish();
  const std::uint64_t offset = file.size();
  // The file is now decoy, inner archive, tail. The decoy ends in a genuine end record and the
  // tail starts with an end record's signature, so a search that strays outside the given range
  // finds the wrong archive.
  file.insert(file.end(), innerBytes.begin(), innerBytes.end());
  const Bytes tail = ToBytes("PK\x05\x06 trailing bytes");
  file.insert(file.end(), tail.begin(), tail.end());
  const std::string path = WriteFile("outer.bin", file);

  ASSERT_EQ(physfs::Mount(path, offset, innerBytes.size(), "main"), Result::Ok) << physfs::LastError();
  EXPECT_EQ(ReadAll("stored.txt"), "stored inner");
  EXPECT_EQ(ReadAll("dir/deflated.txt"), Pattern(5000, 3) + "inner");
  EXPECT_EQ(physfs::SearchPath(), std::vector<std::string>{path});
  EXPECT_EQ(physfs::RealDir("stored.txt"), path);

  std::string real;
  // The answer must count from the start of the outer file, not of the mounted range. It is
  // greater than offset because the entry's local header comes before its data.
  std::uint64_t at = 0;
  ASSERT_EQ(physfs::QueryDirectFile("stored.txt", real, at), DirectFile::Direct);
  EXPECT_EQ(real, path);
  EXPECT_GT(at, offset);
  // "stored inner" is 12 bytes long.
  EXPECT_EQ(ReadReal(real, at, 12), "stored inner");

  // A range past the end of the file is refused and leaves nothing mounted.
  EXPECT_EQ(physfs::Mount(path, offset, file.size(), "other"), Result::BadRange);
  // The mount from before is still the single one.
  EXPECT_EQ(physfs::SearchPath().size(), 1u);
}

TEST_F(PhysfsTest, StoredZipEntryMountsAsAnArchiveOfItsOwn) {
  // The base package stored uncompressed inside the application package.
  const Bytes innerBytes = Sample("base").Finish();
  // Two copies of the same inner archive: the stored one can be mounted in place, the deflated one
  // has no usable bytes of its own in the file.
  ZipWriter outer;
  outer.AddDeflated("classes.dex", Pattern(3000, 1));
  outer.AddStored("assets/main.zip", innerBytes);
  outer.AddDeflated("packed.zip", innerBytes);
  const std::string apk = WriteZip("app.apk", outer);

  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  // The range found here goes straight into Mount, which reads the inner archive out of the outer
  // file without unpacking it.
  ASSERT_EQ(physfs::ZipEntryRange(apk, "assets/main.zip", offset, length), Result::Ok) << physfs::LastError();
  EXPECT_EQ(length, innerBytes.size());
  ASSERT_EQ(physfs::Mount(apk, offset, length, "main"), Result::Ok) << physfs::LastError();
  EXPECT_EQ(ReadAll("stored.txt"), "stored base");

  std::uint64_t packedOffset = 0;
  std::uint64_t packedLength = 0;
  // A deflated entry still gets its range filled in; the length is the compressed one, hence
  // smaller than the archive it holds.
  EXPECT_EQ(physfs::ZipEntryRange(apk, "packed.zip", packedOffset, packedLength), Result::Compressed);
  EXPECT_GT(packedOffset, 0u);
  EXPECT_LT(packedLength, innerBytes.size());

  // Serves as both outputs, to show that a failed lookup writes neither.
  std::uint64_t untouched = 99;
  EXPECT_EQ(physfs::ZipEntryRange(apk, "missing.zip", untouched, untouched), Result::NotFound);
  // "assets" is just the leading part of an entry's name, not an entry.
  EXPECT_EQ(physfs::ZipEntryRange(apk, "assets", untouched, untouched), Result::NotFound);
  EXPECT_EQ(physfs::ZipEntryRange(PathOf("none.apk"), "x", untouched, untouched), Result::OpenFailed);
  EXPECT_EQ(untouched, 99u);
}

// Three mounts hold a same.txt; taking them away from the front shows which copy comes next.
TEST_F(PhysfsTest, LatestMountWinsAndUnmountRevealsTheEarlierCopy) {
  const std::string a = WriteZip("a.zip", Sample("A"));
  const std::string b = WriteZip("b.zip", Sample("B"));
  fs::create_directories(m_dir / "loose");
  WriteFile("loose/same.txt", ToBytes("from loose"));
  const std::string loose = PathOf("loose");

  ASSERT_EQ(physfs::Mount(a, 0, 0, "main"), Result::Ok);
  ASSERT_EQ(physfs::Mount(b, 0, 0, ""), Result::Ok);
  EXPECT_EQ(ReadAll("same.txt"), "from B");
  EXPECT_EQ(physfs::RealDir("same.txt"), b);
  // The search path is listed in lookup order, so the latest mount stands first.
  EXPECT_EQ(physfs::SearchPath(), (std::vector<std::string>{b, a}));

  // Appending puts a mount behind the others.
  ASSERT_EQ(physfs::Mount(loose, 0, 0, "", /*append=*/true), Result::Ok);
  EXPECT_EQ(physfs::SearchPath(), (std::vector<std::string>{b, a, loose}));
  EXPECT_EQ(ReadAll("same.txt"), "from B");

  // The alias must be the one used for mounting: empty for b, "main" for a.
  ASSERT_EQ(physfs::Unmount(b, ""), Result::Ok);
  EXPECT_EQ(ReadAll("same.txt"), "from A");
  ASSERT_EQ(physfs::Unmount(a, "main"), Result::Ok);
  EXPECT_EQ(ReadAll("same.txt"), "from loose");
  // The appended folder was last in line and now provides the file.
  EXPECT_EQ(physfs::RealDir("same.txt"), loose);
}

// A mount is identified by path and alias together, so one archive can be mounted twice and taken
// down separately.
TEST_F(PhysfsTest, UnmountIsByPathAndAlias) {
  const std::string a = WriteZip("a.zip", Sample("A"));
  ASSERT_EQ(physfs::Mount(a, 0, 0, "main"), Result::Ok);
  ASSERT_EQ(physfs::Mount(a, 0, 0, ""), Result::Ok) << physfs::LastError();
  EXPECT_EQ(physfs::SearchPath(), (std::vector<std::string>{a, a}));

  // Right path with a wrong alias, then a wrong path with an alias in use: neither half is enough.
  EXPECT_EQ(physfs::Unmount(a, "other"), Result::NotMounted);
  EXPECT_EQ(physfs::Unmount(PathOf("b.zip"), "main"), Result::NotMounted);
  ASSERT_EQ(physfs::Unmount(a, "main"), Result::Ok);
  // One of the two mounts went; the other, under the empty alias, keeps the archive readable.
  EXPECT_EQ(physfs::SearchPath(), std::vector<std::string>{a});
  EXPECT_EQ(physfs::Unmount(a, "main"), Result::NotMounted);

  // A mount whose files are open stays until they are closed.
  physfs::File* file = physfs::OpenRead("stored.txt");
  ASSERT_NE(file, nullptr);
  // The refusal changes nothing: the mount stays in the search path and the same call succeeds
  // once the file is closed.
  EXPECT_EQ(physfs::Unmount(a, ""), Result::FilesStillOpen);
  EXPECT_EQ(physfs::SearchPath(), std::vector<std::string>{a});
  EXPECT_TRUE(physfs::Close(file));
  EXPECT_EQ(physfs::Unmount(a, ""), Result::Ok);
  EXPECT_TRUE(physfs::SearchPath().empty());
}

TEST_F(PhysfsTest, DuplicateAndFailedMountsKeepNothing) {
  const std::string a = WriteZip("a.zip", Sample("A"));
  Bytes damaged = Sample("D").Finish();
  // An end record without a comment is 22 bytes, so 12 of them remain.
  damaged.resize(damaged.size() - 10);  // the end record cut short
  const std::string cut = WriteFile("cut.zip", damaged);
  const std::string text = WriteFile("plain.txt", ToBytes("not an archive at all"));
  fs::create_directories(m_dir / "folder");

  ASSERT_EQ(physfs::Mount(a, 0, 0, "main"), Result::Ok);
  // The baseline includes the Io of the mount that stays, so a failing mount must release whatever
  // it opened.
  const int live = physfs::RangeIo::LiveCount();

  struct Case {
    const char* what;
    std::string path;
    std::uint64_t offset;
    std::uint64_t length;
    std::string alias;
    Result expected;
  };
  // The path and alias are checked before the range: the second case gives a range that holds no
  // archive and still gets AlreadyMounted. A folder has no bytes to take a range of, so even an
  // offset alone is refused.
  const std::vector<Case> cases = {
      {"same path and alias", a, 0, 0, "main", Result::AlreadyMounted},
      {"same key, other range", a, 10, 20, "main", Result::AlreadyMounted},
      {"damaged archive", cut, 0, 0, "", Result::NotAnArchive},
      {"not an archive", text, 0, 0, "", Result::NotAnArchive},
      {"range past the end", a, 0, 1u << 20, "x", Result::BadRange},
      {"range that is not an archive", a, 1, 100, "y", Result::NotAnArchive},
      {"missing file", PathOf("missing.zip"), 0, 0, "", Result::OpenFailed},
      {"folder with a range", PathOf("folder"), 4, 0, "", Result::BadRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(physfs::Mount(c.path, c.offset, c.length, c.alias), c.expected) << physfs::LastError();
    EXPECT_FALSE(physfs::LastError().empty());
    // After each failure the search path and the number of live Io objects are as they were
    // before.
    EXPECT_EQ(physfs::SearchPath(), std::vector<std::string>{a});
    EXPECT_EQ(physfs::RangeIo::LiveCount(), live);
  }
  // One folder mounts once, whatever the alias: PhysicsFS names folder mounts by their path.
  ASSERT_EQ(physfs::Mount(PathOf("folder"), 0, 0, ""), Result::Ok);
  EXPECT_EQ(physfs::Mount(PathOf("folder"), 0, 0, "other"), Result::AlreadyMounted);
  EXPECT_EQ(physfs::SearchPath().size(), 2u);
  // Memory mounts follow the same table.
  auto bytes = std::make_shared<const Bytes>(Sample("M").Finish());
  // Bytes have no path, so the given name "mem" takes its place in the key.
  ASSERT_EQ(physfs::MountBytes(bytes, 0, 0, "mem", ""), Result::Ok);
  EXPECT_EQ(physfs::MountBytes(bytes, 0, 0, "mem", ""), Result::AlreadyMounted);
  // The memory mount came last, so its copy is in front of the one in a.zip.
  EXPECT_EQ(ReadAll("same.txt"), "from M");
}

// QueryDirectFile tells whether a file's bytes lie unpacked in a real file and, if so, where.
// Compressed sends the caller back to reading through PhysicsFS; Missing means there is no such
// file, which includes folders and refused paths.
TEST_F(PhysfsTest, DirectFileAnswers) {
  ZipWriter zip = Sample("A");
  // The comment follows the end record and contains a central record's signature, which a scan for
  // signatures could mistake for an entry.
  zip.SetComment("a comment with PK\x01\x02 inside");
  const std::string path = WriteZip("a.zip", zip);
  fs::create_directories(m_dir / "loose/sub");
  WriteFile("loose/sub/file.txt", ToBytes("loose file"));
  ASSERT_EQ(physfs::Mount(path, 0, 0, "main"), Result::Ok);
  ASSERT_EQ(physfs::Mount(PathOf("loose"), 0, 0, ""), Result::Ok);

  struct Case {
    std::string path;
    DirectFile expected;
  };
  for (const Case& c : std::vector<Case>{{"stored.txt", DirectFile::Direct},
                                         {"dir/deflated.txt", DirectFile::Compressed},
                                         {"missing.txt", DirectFile::Missing},
                                         {"dir", DirectFile::Missing},
                                         {"", DirectFile::Missing},
                                         {"../a.zip", DirectFile::Missing}}) {
    SCOPED_TRACE(c.path);
    char buffer[512];
    // The filler makes a write to the buffer visible in the cases that must leave it alone.
    std::memset(buffer, '#', sizeof buffer);
    std::uint64_t offset = 12345;
    // This overload returns a plain int because it carries either one of the DirectFile values or,
    // for a short buffer, the size needed.
    const int answer = physfs::QueryDirectFile(c.path, buffer, sizeof buffer, offset);
    EXPECT_EQ(answer, static_cast<int>(c.expected));
    if (c.expected == DirectFile::Direct) {
      EXPECT_EQ(std::string(buffer), path);
      EXPECT_EQ(ReadReal(buffer, offset, 8), "stored A");
    } else {
      EXPECT_EQ(buffer[0], '#');
      EXPECT_EQ(offset, 12345u);
    }
  }

  // A buffer too small gets the size the path and its NUL need; the real file is not written.
  char small[4] = {'#', '#', '#', '#'};
  std::uint64_t offset = 0;
  // The extra one is for the NUL, so a caller can allocate exactly this size and ask again.
  EXPECT_EQ(physfs::QueryDirectFile("stored.txt", small, sizeof small, offset), static_cast<int>(path.size()) + 1);
  // Nothing is written, not even a cut-off path.
  EXPECT_EQ(small[0], '#');

  // A folder mount answers with the real file itself.
  std::string real;
  EXPECT_EQ(physfs::QueryDirectFile("sub/file.txt", real, offset), DirectFile::Direct);
  EXPECT_EQ(fs::path(real), m_dir / "loose" / "sub" / "file.txt");
  // The file is not inside an archive, so its data begins at byte 0.
  EXPECT_EQ(offset, 0u);

  // Bytes in memory have no real file to read from.
  auto bytes = std::make_shared<const Bytes>(Sample("M").Finish());
  ASSERT_EQ(physfs::MountBytes(bytes, 0, 0, "mem", ""), Result::Ok);
  // The memory mount is in front now. The query must answer for the copy a read would get, though
  // a.zip further back could still answer Direct.
  EXPECT_EQ(physfs::QueryDirectFile("stored.txt", real, offset), DirectFile::Compressed);
}

TEST_F(PhysfsTest, DirectFileAccountsForBytesBeforeTheArchive) {
  // A zip with bytes prepended but offsets left as written (a self-extracting stub): PhysicsFS shifts
  // every recorded offset by the stub's size, and so must the direct-file answer.
  Bytes file = ToBytes(std::string(777, 'S'));
  const Bytes zip = Sample("A").Finish();
  // The directory still records stored.txt at offset 0 while its local header now sits at byte
  // 777. The mount below takes the whole file, so the shift has to be found from the archive
  // itself.
  file.insert(file.end(), zip.begin(), zip.end());
  const std::string path = WriteFile("stub.zip", file);
  ASSERT_EQ(physfs::Mount(path, 0, 0, ""), Result::Ok) << physfs::LastError();
  ASSERT_EQ(ReadAll("stored.txt"), "stored A");

  std::string real;
  std::uint64_t offset = 0;
  ASSERT_EQ(physfs::QueryDirectFile("stored.txt", real, offset), DirectFile::Direct);
  // An answer without the shift would read filler from the stub here.
  EXPECT_EQ(ReadReal(real, offset, 8), "stored A");
}

TEST_F(PhysfsTest, DirectFileAnswersCompressedWhenOurReaderIsNotSure) {
  // Each case damages one archive in a way PhysicsFS still accepts at mount time (it reads local
  // headers only when a file is opened).
  const Bytes good = Sample("A").Finish();
  // Index of the first match in the intact archive. For an entry name that is the local header,
  // since the local headers come before the central directory. The copies have the same layout, so
  // the index holds for them too.
  const auto find = [&](const std::string& needle) {
    const auto at = std::search(good.begin(), good.end(), needle.begin(), needle.end());
    return static_cast<std::size_t>(at - good.begin());
  };
  struct Case {
    const char* what;
    Bytes bytes;
    DirectFile expected;
  };
  std::vector<Case> cases;
  {
    Bytes b = good;  // the local header's copy of the name disagrees with the directory
    // Changes the local copy of the name; the one in the central directory still reads stored.txt.
    b[find("stored.txt")] = 'X';
    cases.push_back({"local name differs", b, DirectFile::Compressed});
  }
  {
    Bytes b = good;  // the local header calls the first entry (stored.txt) deflated: PhysicsFS
    // Byte 8 is the compression method in the local header of the entry at the start of the
    // archive, and 8 is the value for deflate.
    b[8] = 8;        // drops the entry itself when it looks it up
    cases.push_back({"local method differs", b, DirectFile::Missing});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = WriteFile("case.zip", c.bytes);
    ASSERT_EQ(physfs::Mount(path, 0, 0, ""), Result::Ok) << physfs::LastError();
    std::string real;
    std::uint64_t offset = 0;
    const DirectFile answer = physfs::QueryDirectFile("stored.txt", real, offset);
    EXPECT_EQ(answer, c.expected);
    // Neither answer may fill in a path, since a caller could take it for a usable location.
    EXPECT_TRUE(real.empty());
    // The next case writes to the same path, so this mount has to go first; the key would count as
    // already mounted otherwise.
    ASSERT_EQ(physfs::Unmount(path, ""), Result::Ok);
  }
}

// Where the central record of the entry at index starts (the writer's records, in order).
std::size_t CentralRecord(const Bytes& zip, int index) {
  // The end record is taken to be the last 22 bytes, so this works for archives without a comment.
  const std::size_t end = zip.size() - 22;
  // The directory's offset is a little-endian 32-bit number at byte 16 of the end record.
  std::size_t at = zip[end + 16] | (zip[end + 17] << 8) | (zip[end + 18] << 16) | (zip[end + 19] << 24);
  for (int i = 0; i < index; ++i) {
    // A record is 46 fixed bytes followed by the name, extra field and comment, whose lengths
    // stand at bytes 28, 30 and 32. The index is not checked against the number of entries.
    at += 46 + (zip[at + 28] | (zip[at + 29] << 8)) + (zip[at + 30] | (zip[at + 31] << 8)) +
          (zip[at + 32] | (zip[at + 33] << 8));
  }
  return at;
}

// Overwrites four bytes in place, lowest first, as zip files store numbers: 0x00100000 becomes 00
// 00 10 00.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// PhysicsFS believes the sizes a zip declares (a link's target is allocated whole while a folder is
// listed), so archives whose entries claim more than the archive can hold must never reach it.
TEST_F(PhysfsTest, EntrySizesBeyondTheArchiveAreRefusedAtMount) {
  ZipWriter writer;
  writer.AddStored("a.txt", "alpha");
  writer.AddDeflated("d.txt", std::string(4000, 'd'));
  const Bytes plain = writer.Finish();
  // The compressed size is at byte 20 of the record. Two bytes of it are enough, as 4000 equal
  // characters deflate to far less than 64 KiB.
  const std::uint32_t deflatedSize = plain[CentralRecord(plain, 1) + 20] | (plain[CentralRecord(plain, 1) + 21] << 8);
  // Makes a copy with one 32-bit field of a central record replaced: 20 is the compressed size and
  // 24 the unpacked size. Index 0 is a.txt, index 1 is d.txt.
  const auto patched = [&](int index, int field, std::uint32_t value) {
    Bytes b = plain;
    Put32(b, CentralRecord(b, index) + field, value);
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    Result expected;
  };
  // Deflate's best case is a 258-byte match in two bits, which is 1032 bytes out for one byte in.
  // The limit is inclusive: an entry of 20 compressed bytes may claim 20640 bytes but not 20641.
  // The two accepted cases show that the check doesn't refuse honest links or tight packing.
  const std::vector<Case> cases = {
      {"link of 0xFFFFFFFF bytes", kxtest::ZipWithLink(0xFFFFFFFFu), Result::Damaged},
      {"link of 1 MiB", kxtest::ZipWithLink(1u << 20), Result::Damaged},
      {"stored entry beyond the archive", patched(0, 24, 1u << 20), Result::Damaged},
      {"compressed size beyond the archive", patched(1, 20, 0x7FFFFFFFu), Result::Damaged},
      {"deflated size past deflate's expansion", patched(1, 24, deflatedSize * 1032 + 1), Result::Damaged},
      {"link of its true size", kxtest::ZipWithLink(5), Result::Ok},
      {"deflated size at deflate's expansion", patched(1, 24, deflatedSize * 1032), Result::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = WriteFile("case.zip", c.bytes);
    // Nothing is mounted at this point, so the refused mounts below must bring the count back
    // here.
    const int live = physfs::RangeIo::LiveCount();
    // From a file and from memory, at the start of a file and inside one.
    Bytes inside = ToBytes("prefix");
    // "prefix" is six bytes, which is the offset the second mount passes.
    inside.insert(inside.end(), c.bytes.begin(), c.bytes.end());
    const std::string outer = WriteFile("outer.bin", inside);
    // The three mounts differ in path and alias, so when accepted they coexist until they are
    // taken down below.
    EXPECT_EQ(physfs::Mount(path, 0, 0, ""), c.expected) << physfs::LastError();
    EXPECT_EQ(physfs::Mount(outer, 6, c.bytes.size(), "inner"), c.expected) << physfs::LastError();
    EXPECT_EQ(physfs::MountBytes(std::make_shared<const Bytes>(c.bytes), 0, 0, "mem", ""), c.expected);
    if (c.expected == Result::Ok) {
      EXPECT_EQ(physfs::Unmount(path, ""), Result::Ok);
      EXPECT_EQ(physfs::Unmount(outer, "inner"), Result::Ok);
      EXPECT_EQ(physfs::Unmount("mem", ""), Result::Ok);
    } else {
      // LastError speaks of the latest failure, the memory mount, and names it by its given name.
      EXPECT_EQ(physfs::LastError(), "damaged zip archive: mem");
      EXPECT_TRUE(physfs::SearchPath().empty());
      EXPECT_TRUE(physfs::EnumerateFiles("").empty());
      EXPECT_EQ(physfs::RangeIo::LiveCount(), live);
      // The direct-file query's own reading of the file refuses it too.
      std::uint64_t offset = 0;
      std::uint64_t length = 0;
      // The archive is judged as a whole: a.txt is refused even where the damage is in the record
      // of d.txt.
      EXPECT_EQ(physfs::ZipEntryRange(path, "a.txt", offset, length), Result::Damaged);
    }
  }
}

TEST_F(PhysfsTest, ShutdownClosesOpenFilesAndEmptiesTheSearchPath) {
  const std::string a = WriteZip("a.zip", Sample("A"));
  ASSERT_EQ(physfs::Mount(a, 0, 0, "main"), Result::Ok);
  physfs::File* file = physfs::OpenRead("dir/deflated.txt");
  ASSERT_NE(file, nullptr);
  // Unlike Unmount, shutting down succeeds with a file still open.
  ASSERT_EQ(physfs::Deinit(), Result::Ok) << physfs::LastError();
  EXPECT_FALSE(physfs::IsInit());
  EXPECT_EQ(physfs::Deinit(), Result::NotInitialised);
  EXPECT_EQ(physfs::Mount(a, 0, 0, ""), Result::NotInitialised);
  // Every query is answered while shut down (PhysicsFS itself would crash on its missing lock).
  EXPECT_TRUE(physfs::SearchPath().empty());
  EXPECT_FALSE(physfs::Exists("stored.txt"));
  EXPECT_FALSE(physfs::IsDirectory(""));
  EXPECT_TRUE(physfs::EnumerateFiles("").empty());
  EXPECT_EQ(physfs::RealDir("stored.txt"), std::nullopt);
  EXPECT_EQ(physfs::OpenRead("stored.txt"), nullptr);
  EXPECT_EQ(physfs::LastError(), "not initialized");
  std::string real;
  std::uint64_t offset = 0;
  // Missing rather than an error, so callers need no separate case for a PhysicsFS that isn't
  // running.
  EXPECT_EQ(physfs::QueryDirectFile("stored.txt", real, offset), DirectFile::Missing);
  EXPECT_EQ(physfs::Unmount(a, "main"), Result::NotInitialised);

  char byte = 0;
  // The handle outlives the shutdown: reading and asking its length fail with -1, and it can still
  // be closed.
  EXPECT_EQ(physfs::Read(file, &byte, 1), -1);
  EXPECT_EQ(physfs::FileLength(file), -1);
  EXPECT_TRUE(physfs::Close(file));

  // Started again so that the rest of the test sees a fresh state; TearDown then shuts it down as
  // usual.
  ASSERT_EQ(physfs::Init(), Result::Ok);
  // A second Init is refused and leaves the running one alone.
  EXPECT_EQ(physfs::Init(), Result::AlreadyInitialised);
  EXPECT_TRUE(physfs::SearchPath().empty());
  EXPECT_FALSE(physfs::Exists("stored.txt"));
  ASSERT_EQ(physfs::Mount(a, 0, 0, "main"), Result::Ok);  // the old table entry is gone
}

// The central-directory reader on its own, over damaged copies of one archive.
TEST(ZipDirectoryTest, ReadsEntriesAndRefusesDamage) {
  // Two files and a folder, covering both compression methods.
  ZipWriter zip;
  zip.AddStored("a.txt", "alpha");
  zip.AddDeflated("b/c.txt", Pattern(1000, 2));
  zip.AddDirectory("b");
  const Bytes good = zip.Finish();
  // Wraps a copy of the bytes as a source that shares ownership of them, so a case can be read
  // without a file on disk.
  const auto source = [](Bytes bytes) {
    return physfs::ByteSource::FromBytes(std::make_shared<const Bytes>(std::move(bytes)));
  };

  physfs::ZipDirectory directory;
  ASSERT_EQ(physfs::ZipDirectory::Read(source(good), 0, good.size(), directory), physfs::ZipDirectory::Status::Ok);
  // Entries keeps the folder's record, whereas Find below answers for files alone.
  ASSERT_EQ(directory.Entries().size(), 3u);
  const physfs::ZipEntry* a = directory.Find("a.txt");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->method, 0);
  EXPECT_EQ(a->crc, ZipWriter::Crc32(ToBytes("alpha")));
  std::uint64_t dataOffset = 0;
  // Where the data starts depends on the local header, so it is worked out by this separate call
  // rather than taken from the entry.
  ASSERT_EQ(directory.DataOffset(*a, dataOffset), physfs::ZipDirectory::Status::Ok);
  EXPECT_EQ(std::string(good.begin() + static_cast<std::ptrdiff_t>(dataOffset),
                        good.begin() + static_cast<std::ptrdiff_t>(dataOffset + 5)),
            "alpha");
  EXPECT_EQ(directory.Find("b/c.txt")->method, 8);
  EXPECT_EQ(directory.Find("b/"), nullptr);  // folders are not files
  EXPECT_EQ(directory.Find("b"), nullptr);

  // Two entries of one name: which copy another reader would take is not certain.
  ZipWriter twice;
  twice.AddStored("x", "first");
  twice.AddStored("x", "second");
  const Bytes twiceBytes = twice.Finish();
  physfs::ZipDirectory both;
  // A repeated name is no damage: the archive reads normally and both records are kept.
  ASSERT_EQ(physfs::ZipDirectory::Read(source(twiceBytes), 0, twiceBytes.size(), both), physfs::ZipDirectory::Status::Ok);
  EXPECT_EQ(both.Entries().size(), 2u);
  // Find gives up on the name instead of picking a copy.
  EXPECT_EQ(both.Find("x"), nullptr);

  // The writer set no comment, so the end record is the last 22 bytes.
  const std::size_t end = good.size() - 22;
  struct Case {
    const char* what;
    Bytes bytes;
    physfs::ZipDirectory::Status expected;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, physfs::ZipDirectory::Status::NoEndRecord});
  cases.push_back({"no end record", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(end)),
                   physfs::ZipDirectory::Status::NoEndRecord});
  {
    Bytes b = good;
    b.push_back('x');  // the comment length no longer runs to the end
    // The end record is still found, which makes this Damaged and not NoEndRecord.
    cases.push_back({"trailing byte", b, physfs::ZipDirectory::Status::Damaged});
  }
  {
    Bytes b = good;
    b[end + 16] = 0xF0;  // directory offset past the end record
    cases.push_back({"directory offset", b, physfs::ZipDirectory::Status::Damaged});
  }
  {
    Bytes b = good;
    // Bytes 8 and 10 hold the entry count for this disk and for the whole archive. Both are
    // changed so that they agree with each other and differ just from the directory's content.
    b[end + 10] = 9;  // more entries than the directory holds
    b[end + 8] = 9;
    cases.push_back({"entry count", b, physfs::ZipDirectory::Status::Damaged});
  }
  {
    Bytes b = good;
    // The directory ends where the end record begins, so its size, at byte 12, leads back to its
    // start. Two bytes of the size are enough for an archive this small.
    const std::size_t directoryStart = end - (b[end + 12] | (b[end + 13] << 8));
    b[directoryStart] = 'X';  // a central record's signature
    cases.push_back({"record signature", b, physfs::ZipDirectory::Status::Damaged});
  }
  {
    Bytes b = good;
    // All ones in the size field means that the real value is in a zip64 record. That is a valid
    // format the reader doesn't handle, hence Unsupported and not Damaged.
    b[end + 12] = b[end + 13] = b[end + 14] = b[end + 15] = 0xFF;  // zip64 marker
    cases.push_back({"zip64", b, physfs::ZipDirectory::Status::Unsupported});
  }
  {
    Bytes b = good;
    // Byte 4 is the number of this disk, which is 0 for an archive in one piece.
    b[end + 4] = 1;  // a split archive
    cases.push_back({"split", b, physfs::ZipDirectory::Status::Unsupported});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    physfs::ZipDirectory read;
    EXPECT_EQ(physfs::ZipDirectory::Read(source(c.bytes), 0, c.bytes.size(), read), c.expected);
    // A failed read leaves no entries behind, even when some records were good.
    EXPECT_TRUE(read.Entries().empty());
  }

  // A range that does not fit the source is an I/O error, not a read past the end.
  physfs::ZipDirectory read;
  // Starting at 10 with the full length would run ten bytes past the end.
  EXPECT_EQ(physfs::ZipDirectory::Read(source(good), 10, good.size(), read), physfs::ZipDirectory::Status::IoError);
}

TEST(ZipWriterTest, Crc32MatchesTheStandardCheckValue) {
  // These nine digits are the customary check input for CRC-32 variants; a wrong polynomial, bit
  // order or final inversion gives another number.
  EXPECT_EQ(ZipWriter::Crc32(ToBytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(ZipWriter::Crc32({}), 0u);
  ZipWriter zip;
  // An entry needs a name.
  EXPECT_THROW(zip.AddStored("", "x"), std::exception);
  // The same entries give the same bytes: the packer's output is reproducible.
  EXPECT_EQ(ZipWriter().Finish().size(), 22u);
  // Two separate writers get the same calls, so anything taken from the clock or from leftover
  // state would show up as a difference between their bytes.
  ZipWriter one;
  ZipWriter two;
  for (ZipWriter* z : {&one, &two}) {
    z->AddDeflated("x", Pattern(100, 1));
    z->AddStored("y", "y");
  }
  EXPECT_EQ(one.Finish(), two.Finish());
}

}  // namespace
