// The virtual file system facade over real PhysicsFS.

#include "vfs/PhysFS.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VfsFixture.h"

namespace {

using kx::PhysFS;
using kx::PhysFSFileState;
using native::zip::ZipWriter;

// Drives the static PhysFS facade with archives and folders written to disk, covering mounting,
// lookup order, path rules and direct access. A test mounts a real path under an alias, then asks
// for files by virtual path. GetDirectFile turns a virtual path into a real file and an offset,
// which ReadReal uses to fetch the bytes without the facade. The search path is static state
// shared by all calls, so the tests count on the fixture handing them an initialised facade with
// nothing mounted.
class PhysFSTest : public kxtest::VfsTest {
 protected:
  // Packages share two paths and differ in the file named after their tag. A shared path shows
  // which mount wins, and the tag's file shows whether a mount is there at all. The bundle is
  // stored, not deflated, so its text can be read straight from the archive.
  std::string Package(const std::string& name, const std::string& tag) {
    ZipWriter zip;
    zip.AddStored("bundles/ui.bundle", "ui bundle " + tag);
    zip.AddDeflated("scripts/main.lua", "print('" + tag + "')");
    zip.AddStored(tag + ".only", tag);
    return WriteZip(name, zip);
  }
};

TEST_F(PhysFSTest, InitializeAndDeinitializeAreGuarded) {
  PhysFS::Initialize();  // already initialised: nothing happens, the search path stays
  const std::string a = Package("a.zip", "A");
  ASSERT_TRUE(PhysFS::AddToSearchPath(a, false, 0, 0, "main"));
  PhysFS::Initialize();
  EXPECT_EQ(PhysFS::GetSearchPath(), std::vector<std::string>{a});

  PhysFS::Deinitialize();
  PhysFS::Deinitialize();
  EXPECT_TRUE(PhysFS::GetSearchPath().empty());
  // Between Deinitialize and the next Initialize a mount is refused, even for an archive that
  // mounted before.
  EXPECT_FALSE(PhysFS::AddToSearchPath(a, false, 0, 0, "main"));
  PhysFS::Initialize();
  // A restart does not bring back earlier mounts, so a caller has to add them again.
  EXPECT_TRUE(PhysFS::GetSearchPath().empty());
  EXPECT_TRUE(PhysFS::AddToSearchPath(a, false, 0, 0, "main"));
}

TEST_F(PhysFSTest, LatestMountWinsUntilItIsRemoved) {
  const std::string a = Package("a.zip", "A");
  const std::string b = Package("b.zip", "B");
  ASSERT_TRUE(PhysFS::AddToSearchPath(a, false, 0, 0, "main"));
  ASSERT_TRUE(PhysFS::AddToSearchPath(b, false, 0, 0, ""));
  // The list runs from newest to oldest, which is also the order of lookup.
  EXPECT_EQ(PhysFS::GetSearchPath(), (std::vector<std::string>{b, a}));
  EXPECT_TRUE(PhysFS::IsMounted(a));
  EXPECT_TRUE(PhysFS::IsMounted(b));
  EXPECT_FALSE(PhysFS::IsMounted(PathOf("c.zip")));
  EXPECT_EQ(PhysFS::GetRealDir("bundles/ui.bundle"), b);
  EXPECT_EQ(PhysFS::GetRealDir("A.only"), a);
  EXPECT_TRUE(PhysFS::Exists("A.only"));
  EXPECT_TRUE(PhysFS::Exists("B.only"));

  std::string real;
  std::uint64_t offset = 0;
  ASSERT_EQ(PhysFS::GetDirectFile("bundles/ui.bundle", real, offset), PhysFSFileState::DirectAccess);
  EXPECT_EQ(real, b);
  // The offset counts from the start of the real archive and points at the entry's content, so 11
  // bytes from there are exactly "ui bundle B".
  EXPECT_EQ(ReadReal(real, offset, 11), "ui bundle B");

  EXPECT_FALSE(PhysFS::RemoveFromSearchPath(b, "main"));  // the alias is part of the mount's name
  ASSERT_TRUE(PhysFS::RemoveFromSearchPath(b, ""));
  EXPECT_FALSE(PhysFS::RemoveFromSearchPath(b, ""));
  EXPECT_FALSE(PhysFS::IsMounted(b));
  EXPECT_TRUE(PhysFS::IsMounted(a));
  // Removing b uncovers the same path in a, which was mounted all along.
  EXPECT_EQ(PhysFS::GetRealDir("bundles/ui.bundle"), a);
  EXPECT_FALSE(PhysFS::Exists("B.only"));
  EXPECT_EQ(PhysFS::GetRealDir("B.only"), std::nullopt);
  ASSERT_EQ(PhysFS::GetDirectFile("bundles/ui.bundle", real, offset), PhysFSFileState::DirectAccess);
  EXPECT_EQ(ReadReal(real, offset, 11), "ui bundle A");
}

TEST_F(PhysFSTest, MountsOnlyTheArchiveInsideTheByteRange) {
  const std::vector<std::uint8_t> outer = [] {
    ZipWriter zip;
    zip.AddStored("outer.txt", "outer");
    return zip.Finish();
  }();
  ZipWriter inner;
  inner.AddStored("inner.txt", "inner");
  const std::vector<std::uint8_t> innerBytes = inner.Finish();
  std::vector<std::uint8_t> file = outer;
  file.insert(file.end(), innerBytes.begin(), innerBytes.end());
  const std::string path = WriteFile("app.bin", file);

  // The range is an offset and a length. The inner archive starts right after the outer one, so
  // its offset equals the outer size.
  ASSERT_TRUE(PhysFS::AddToSearchPath(path, false, static_cast<std::uint32_t>(outer.size()),
                                      static_cast<std::uint32_t>(innerBytes.size()), "main"));
  EXPECT_TRUE(PhysFS::Exists("inner.txt"));
  EXPECT_FALSE(PhysFS::Exists("outer.txt"));
  // The ranged mount has to go first, because mounting the same path under the same alias again is
  // refused.
  ASSERT_TRUE(PhysFS::RemoveFromSearchPath(path, "main"));

  // 0 and 0 is the whole file, whose end record is the inner archive's.
  ASSERT_TRUE(PhysFS::AddToSearchPath(path, false, 0, 0, "main"));
  EXPECT_TRUE(PhysFS::Exists("inner.txt"));
  std::string real;
  std::uint64_t offset = 0;
  // The inner archive's directory counts from its own start, so the outer bytes in front must be
  // added for the offset to fit the real file.
  ASSERT_EQ(PhysFS::GetDirectFile("inner.txt", real, offset), PhysFSFileState::DirectAccess);
  EXPECT_EQ(ReadReal(real, offset, 5), "inner");

  // The stored entry of a package can itself be mounted, from its range inside the package.
  ZipWriter apk;
  apk.AddDeflated("lib.so", std::string(500, 'x'));
  apk.AddStored("main.zip", innerBytes);
  const std::string apkPath = WriteZip("app.apk", apk);
  std::uint32_t entryOffset = 0;
  std::uint32_t entryLength = 0;
  ASSERT_EQ(PhysFS::ZIP_get_file_offset_length(apkPath, "main.zip", entryOffset, entryLength), 0);
  // The entry is stored, so its length in the package is the archive's own size and its range can
  // be mounted as it is. A deflated entry would not hold a readable archive there.
  EXPECT_EQ(entryLength, innerBytes.size());
  ASSERT_TRUE(PhysFS::AddToSearchPath(apkPath, false, entryOffset, entryLength, ""));
  // app.bin is still mounted and also has inner.txt, but the package was added later and wins.
  EXPECT_EQ(PhysFS::GetRealDir("inner.txt"), apkPath);
  EXPECT_NE(PhysFS::ZIP_get_file_offset_length(apkPath, "absent.zip", entryOffset, entryLength), 0);
}

TEST_F(PhysFSTest, DirectFileAnswersAndTheBuffer) {
  ZipWriter zip;
  zip.AddStored("stored.bin", "stored bytes");
  zip.AddDeflated("packed.bin", std::string(4000, 'p'));
  // A long real path: longer than any buffer the test starts with.
  const std::string path = WriteZip(std::string(200, 'n') + "/" + std::string(150, 'm') + ".zip", zip);
  ASSERT_TRUE(PhysFS::AddToSearchPath(path, false, 0, 0, "main"));

  std::string real;
  // The path has at least 200 + 1 + 150 + 4 = 355 characters, so a capacity of 256 is too small.
  // The actual capacity is read back because reserve may give more than asked.
  real.reserve(256);
  const std::size_t capacity = real.capacity();
  std::uint64_t offset = 0;
  ASSERT_EQ(PhysFS::GetDirectFile("stored.bin", real, offset), PhysFSFileState::DirectAccess);
  EXPECT_EQ(real, path);  // the buffer grew and the second call gave the full path
  EXPECT_GT(real.capacity(), capacity);
  EXPECT_EQ(ReadReal(real, offset, 12), "stored bytes");

  const std::size_t grown = real.capacity();
  // The bytes on disk are deflated, so no offset could give the content. The real path is emptied
  // so that the previous answer does not linger.
  EXPECT_EQ(PhysFS::GetDirectFile("packed.bin", real, offset), PhysFSFileState::Compressed);
  EXPECT_TRUE(real.empty());
  EXPECT_EQ(real.capacity(), grown);  // emptied, never shrunk
  EXPECT_EQ(PhysFS::GetDirectFile("missing.bin", real, offset), PhysFSFileState::NotExists);
  EXPECT_TRUE(real.empty());
  // Content paths stay inside the virtual tree.
  EXPECT_EQ(PhysFS::GetDirectFile("../" + std::filesystem::path(path).filename().string(), real, offset),
            PhysFSFileState::NotExists);
  // The archive's own real path names an existing file, yet it is not a path in the virtual tree.
  EXPECT_EQ(PhysFS::GetDirectFile(path, real, offset), PhysFSFileState::NotExists);
  EXPECT_EQ(PhysFS::GetDirectFile("/stored.bin", real, offset), PhysFSFileState::NotExists);
  EXPECT_FALSE(PhysFS::Exists("/stored.bin"));
  // This would resolve to a mounted file, but a path with ".." is refused and not simplified.
  EXPECT_FALSE(PhysFS::Exists("x/../stored.bin"));
  EXPECT_EQ(PhysFS::GetRealDir("../stored.bin"), std::nullopt);
}

TEST_F(PhysFSTest, FoldersAndListings) {
  ZipWriter zip;
  zip.AddStored("data/caf\xC3\xA9.txt", "coffee");
  zip.AddStored("data/plain.txt", "plain");
  zip.AddStored("top.txt", "top");
  const std::string a = WriteZip("a.zip", zip);
  std::filesystem::create_directories(m_dir / "d\xC3\xA4");
  WriteFile("d\xC3\xA4/loose.txt", {'l'});
  ASSERT_TRUE(PhysFS::AddToSearchPath(a, false, 0, 0, ""));
  ASSERT_TRUE(PhysFS::AddToSearchPath(PathOf("d\xC3\xA4"), false, 0, 0, ""));

  EXPECT_TRUE(PhysFS::IsDirectory("data"));
  EXPECT_FALSE(PhysFS::IsDirectory("top.txt"));
  EXPECT_FALSE(PhysFS::IsDirectory("nothing"));
  // The root listing merges both mounts: "data" and "top.txt" come from the archive, "loose.txt"
  // from the folder.
  EXPECT_EQ(PhysFS::EnumerateFiles(""), (std::vector<std::string>{"data", "loose.txt", "top.txt"}));
  // Native names are taken one character per byte: "é" (two bytes) lists as "Ã©".
  EXPECT_EQ(PhysFS::EnumerateFiles("data"), (std::vector<std::string>{"caf\xC3\x83\xC2\xA9.txt", "plain.txt"}));
  const std::vector<std::string> searchPath = PhysFS::GetSearchPath();
  ASSERT_EQ(searchPath.size(), 2u);
  // Both bytes of "ä" become a character of their own, C3 as C3 83 and A4 as C2 A4, so this string
  // differs from the one the folder was mounted with.
  EXPECT_EQ(searchPath[0], (m_dir / "d\xC3\x83\xC2\xA4").string());
  EXPECT_EQ(searchPath[1], a);
  // The real-dir answer is decoded as UTF-8, so it names the folder as it is.
  EXPECT_EQ(PhysFS::GetRealDir("loose.txt"), PathOf("d\xC3\xA4"));
  EXPECT_TRUE(PhysFS::EnumerateFiles("nothing").empty());
  EXPECT_TRUE(PhysFS::EnumerateFiles("../").empty());

  std::string real;
  // A loose file starts at offset 0 and this one holds a single byte, so a 9 left in place would
  // make the read below miss it.
  std::uint64_t offset = 9;
  ASSERT_EQ(PhysFS::GetDirectFile("loose.txt", real, offset), PhysFSFileState::DirectAccess);
  EXPECT_EQ(ReadReal(real, offset, 1), "l");
  // A folder has no bytes to read, so it gets the same answer as a missing file although
  // IsDirectory finds it.
  EXPECT_EQ(PhysFS::GetDirectFile("data", real, offset), PhysFSFileState::NotExists);
}

TEST_F(PhysFSTest, FailedMountLeavesTheSearchPathAsItWas) {
  const std::string a = Package("a.zip", "A");
  ASSERT_TRUE(PhysFS::AddToSearchPath(a, false, 0, 0, "main"));
  const std::string junk = WriteFile("junk.zip", std::vector<std::uint8_t>(100, 'j'));
  EXPECT_FALSE(PhysFS::AddToSearchPath(junk, false, 0, 0, ""));
  EXPECT_FALSE(PhysFS::AddToSearchPath(PathOf("absent.zip"), false, 0, 0, ""));
  // A repeated mount counts as a failure, not as a silent success, and adds no second entry.
  EXPECT_FALSE(PhysFS::AddToSearchPath(a, false, 0, 0, "main"));
  EXPECT_EQ(PhysFS::GetSearchPath(), std::vector<std::string>{a});
}

TEST_F(PhysFSTest, ZipArchiveCheckReadsOnlyTheBytes) {
  ZipWriter zip;
  zip.AddStored("a.txt", "a");
  zip.AddDeflated("b/c.txt", std::string(500, 'c'));
  const std::vector<std::uint8_t> bytes = zip.Finish();
  // Built from iterators, so zero bytes inside the archive do not cut the string short.
  const std::string whole(bytes.begin(), bytes.end());
  const struct {
    const char* name;
    std::string bytes;
    bool zip;
  } cases[] = {
      {"a whole archive", whole, true},
      {"nothing", "", false},
      {"not an archive", std::string(100, 'j'), false},
      {"its end cut off", whole.substr(0, whole.size() - 10), false},
  };
  // A zip is found through the end record at its tail, which takes at least 22 bytes; with the
  // last 10 gone it is incomplete and the check fails, though every entry's data is still there.
  for (const auto& c : cases) EXPECT_EQ(PhysFS::IsZipArchive(c.bytes), c.zip) << c.name;
  EXPECT_TRUE(PhysFS::GetSearchPath().empty());  // checking mounts nothing
}

}  // namespace
