/*
 * Checks that WriteFileAtomically replaces a file completely or leaves it as it was. It writes to
 * the target path plus ".tmp" and then renames that over the target, so the tests look at the
 * target and at the temporary after both success and failure. Failures are provoked at either
 * step: a folder in the target's place stops the rename, a missing parent folder stops the
 * creation. Each test works in its own folder, emptied before and removed after.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/AtomicFile.h"
#include "engine/core/Exceptions.h"

namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("kxrt-atomic-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
           std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Binary mode keeps each byte as stored, zero bytes included. An empty file gives an empty
  // string.
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static unsigned Mode(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // The mask drops the file type bits: a regular file with mode 0100600 gives 0600.
    return st.st_mode & 0777;
  }
  fs::path dir;
};

TEST_F(AtomicFileTest, ReplacesTheWholeFileAndLeavesNoTemporary) {
  const fs::path file = dir / "cache.json";
  std::string error;
  ASSERT_TRUE(engine::WriteFileAtomically(file.string(), std::string(100000, 'a'), error)) << error;
  // A torn temporary of an interrupted write, of another mode, is neither read nor kept.
  std::ofstream(dir / "cache.json.tmp") << "torn";
  fs::permissions(dir / "cache.json.tmp", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_all);
  // The explicit length 3 keeps the embedded zero byte, where a plain literal would end after "b".
  // Being far shorter than the 100000 bytes before, it would also reveal an old tail left behind.
  ASSERT_TRUE(engine::WriteFileAtomically(file.string(), std::string("b\0c", 3), error, 0600)) << error;
  EXPECT_EQ(Read(file), std::string("b\0c", 3));
  EXPECT_EQ(Mode(file), 0600u);
  EXPECT_FALSE(fs::exists(dir / "cache.json.tmp"));
  ASSERT_TRUE(engine::WriteFileAtomically(file.string(), "", error)) << error;
  EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(AtomicFileTest, AFailedWriteKeepsTheOldFileAndSaysWhy) {
  // The target is a folder: the rename fails after the temporary was written.
  const fs::path folder = dir / "taken";
  // The inner folder gives the test something to find intact after the failed replacement.
  fs::create_directories(folder / "inside");
  std::string error;
  EXPECT_FALSE(engine::WriteFileAtomically(folder.string(), "x", error));
  EXPECT_NE(error.find("cannot replace " + folder.string()), std::string::npos) << error;
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
  EXPECT_FALSE(fs::exists(dir / "taken.tmp"));

  // A missing folder: nothing is created; the throwing form carries the same text.
  const fs::path lost = dir / "missing" / "f.json";
  EXPECT_FALSE(engine::WriteFileAtomically(lost.string(), "x", error));
  EXPECT_NE(error.find("cannot create " + lost.string() + ".tmp"), std::string::npos) << error;
  EXPECT_THROW(engine::WriteFileAtomically(lost.string(), "x"), engine::IOException);
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

}  // namespace
