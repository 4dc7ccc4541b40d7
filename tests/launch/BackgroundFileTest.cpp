// The file writer and the one-call worker that take download disk work off the main thread: bytes
// land in order with the CRC of the whole file, a failing file stops taking bytes and says why, and
// destroying the writer writes out what it was given.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "launch/BackgroundFile.h"

namespace {

namespace fs = std::filesystem;
using kx::BackgroundFileWriter;
using kx::BackgroundWork;

std::uint32_t Crc(const std::vector<std::uint8_t>& bytes) {
  return static_cast<std::uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

void WaitDrained(const BackgroundFileWriter& writer) {
  while (!writer.Drained()) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

class BackgroundFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("kx_background_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  std::vector<std::uint8_t> Read(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path folder;
};

TEST_F(BackgroundFileTest, BytesLandInOrderAfterWhatTheFileHeldWithTheCrcOfTheWhole) {
  constexpr std::size_t kBlock = BackgroundFileWriter::kBlockSize;
  // Chunk sizes around the block size, so that gathering, whole blocks and partial flushes all occur.
  const std::vector<std::size_t> chunks = {1, kBlock - 2, 1, 1, 3 * kBlock + 5, 0, 17, kBlock};
  const fs::path path = folder / "work.tmp";
  const std::vector<std::uint8_t> present = {'h', 'e', 'l', 'd'};
  { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(present.data()), 4); }

  std::vector<std::uint8_t> expected = present;
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, 0, SEEK_END), 4);
  {
    BackgroundFileWriter writer(fd, Crc(present));
    std::uint8_t value = 0;
    for (std::size_t n : chunks) {
      std::vector<std::uint8_t> chunk(n);
      for (auto& b : chunk) b = value++ * 31u + 7u;
      ASSERT_TRUE(writer.Append(chunk.data(), chunk.size()));
      expected.insert(expected.end(), chunk.begin(), chunk.end());
      if (n == 17) {
        // A flush mid-way hands over a partial block; later bytes follow it.
        writer.Flush();
        WaitDrained(writer);
      }
    }
    writer.Flush();
    WaitDrained(writer);
    EXPECT_FALSE(writer.Failed());
    EXPECT_EQ(writer.Crc(), Crc(expected));
  }
  ::close(fd);
  EXPECT_EQ(Read(path), expected);
}

TEST_F(BackgroundFileTest, AFailingFileStopsTakingBytesAndKeepsTheCrcOfWhatItHolds) {
  struct Case {
    const char* name;
    const char* path;  // opened so that every write fails
    int flags;
    int error;
  };
  const fs::path readOnly = folder / "read-only";
  { std::ofstream(readOnly) << ""; }
  const std::vector<Case> cases = {
      {"read-only descriptor", readOnly.c_str(), O_RDONLY, EBADF},
      {"full device", "/dev/full", O_WRONLY, ENOSPC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = ::open(c.path, c.flags | O_CLOEXEC);
    if (fd < 0) {
      ADD_FAILURE() << "cannot open " << c.path;
      continue;
    }
    const std::uint32_t start = Crc({'x'});
    {
      BackgroundFileWriter writer(fd, start);
      std::vector<std::uint8_t> bytes(BackgroundFileWriter::kBlockSize + 10, 0x5a);
      writer.Append(bytes.data(), bytes.size());  // the first block goes out at once
      writer.Flush();
      WaitDrained(writer);
      EXPECT_TRUE(writer.Failed());
      EXPECT_EQ(writer.Errno(), c.error);
      EXPECT_FALSE(writer.Append(bytes.data(), 1));
      writer.Flush();
      EXPECT_TRUE(writer.Drained());
      EXPECT_EQ(writer.Crc(), start);  // nothing reached the file
    }
    ::close(fd);
  }
}

TEST_F(BackgroundFileTest, DestroyingWritesOutEverythingHandedOverOrGathered) {
  // A quit or a stop right after the last chunk arrived: the file must hold every counted byte.
  const fs::path path = folder / "quit.tmp";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  std::vector<std::uint8_t> expected;
  {
    BackgroundFileWriter writer(fd, 0);
    for (int i = 0; i < 5; ++i) {
      // More than the queue bound in all, and a tail that is still being gathered.
      std::vector<std::uint8_t> bytes(BackgroundFileWriter::kMaxQueued / 3 + 17, static_cast<std::uint8_t>(i));
      ASSERT_TRUE(writer.Append(bytes.data(), bytes.size()));
      expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
  }
  ::close(fd);
  EXPECT_TRUE(Read(path) == expected);
}

TEST(BackgroundWorkTest, TellsWhenTheCallReturnedAndWaitsForItWhenDestroyed) {
  std::atomic<bool> release{false};
  std::atomic<int> calls{0};
  {
    BackgroundWork work([&] {
      while (!release.load()) std::this_thread::yield();
      ++calls;
    });
    EXPECT_FALSE(work.Done());
    release = true;
    while (!work.Done()) std::this_thread::yield();
    EXPECT_EQ(calls.load(), 1);
  }
  {
    // Destroyed while the call still runs: the destructor waits for it.
    BackgroundWork work([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++calls;
    });
  }
  EXPECT_EQ(calls.load(), 2);
}

}  // namespace
