// The file stream over files of the virtual file system.

#include "vfs/PhysFSFileStream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "VfsFixture.h"
#include "native/physfs/Physfs.h"
#include "support/ZipPatch.h"
#include "vfs/PhysFSException.h"

namespace {

using kx::PhysFS;
using kx::PhysFSException;
using kx::PhysFSFileMode;
using kx::PhysFSFileStream;
using kx::SeekOrigin;
using native::zip::ZipWriter;
using Bytes = std::vector<std::uint8_t>;

std::string Digits(std::size_t size) {
  std::string text(size, '0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('0' + i % 10);
  return text;
}

// The message of the PhysFSException a call throws, or a note that it threw none.
template <class F>
std::string PhysFSError(F&& call) {
  try {
    call();
  } catch (const PhysFSException& e) {
    return e.what();
  }
  return "<no PhysFSException>";
}

class PhysFSFileStreamTest : public kxtest::VfsTest {
 protected:
  void SetUp() override {
    VfsTest::SetUp();
    ZipWriter zip;
    zip.AddStored("stored.txt", Digits(3000));
    zip.AddDeflated("packed.txt", Digits(3000));
    zip.AddStored("empty.txt", "");
    ASSERT_TRUE(PhysFS::AddToSearchPath(WriteZip("a.zip", zip), false, 0, 0, "main"));
  }
};

// Stored and compressed entries behave alike through the stream.
class EntryKind : public PhysFSFileStreamTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EntryKind, ReadsTheWholeFileInOneCallThenNothing) {
  PhysFSFileStream stream(GetParam(), PhysFSFileMode::Read);
  ASSERT_EQ(stream.Length(), 3000);
  Bytes buffer(static_cast<std::size_t>(stream.Length()));
  EXPECT_EQ(stream.Read(buffer, 0, static_cast<std::int32_t>(buffer.size())), 3000);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), Digits(3000));
  EXPECT_EQ(stream.Read(buffer, 0, 10), 0);
  EXPECT_EQ(stream.Position(), 3000);
  EXPECT_EQ(stream.ReadByte(), -1);
  stream.Dispose();
}

TEST_P(EntryKind, SeeksFromTheStartOnly) {
  PhysFSFileStream stream(GetParam(), PhysFSFileMode::Read, 256);
  stream.SetPosition(10);
  Bytes buffer(8, 0);
  ASSERT_EQ(stream.Read(buffer, 2, 4), 4);
  EXPECT_EQ(std::string(buffer.begin() + 2, buffer.begin() + 6), "0123");
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(stream.Seek(2995, SeekOrigin::Begin), 2995);
  EXPECT_EQ(stream.Read(buffer, 0, 8), 5);  // short at the end
  EXPECT_EQ(stream.Seek(1, SeekOrigin::Begin), 1);
  EXPECT_EQ(stream.ReadByte(), '1');

  for (SeekOrigin origin : {SeekOrigin::Current, SeekOrigin::End}) {
    EXPECT_EQ(PhysFSError([&] { stream.Seek(10, origin); }), "Only seek origin of \"Begin\" is supported");
    EXPECT_EQ(stream.Position(), 2);  // unchanged
  }
  // Past the end and negative offsets are the library's refusal.
  EXPECT_EQ(PhysFSError([&] { stream.Seek(3001, SeekOrigin::Begin); }), "past end of file");
  EXPECT_EQ(PhysFSError([&] { stream.SetPosition(-1); }), "past end of file");
  // (Where a refused seek leaves a buffered stream is the library's business: not checked.)
  EXPECT_EQ(stream.Seek(0, SeekOrigin::Begin), 0);
  EXPECT_EQ(stream.ReadByte(), '0');
}

INSTANTIATE_TEST_SUITE_P(StoredAndDeflated, EntryKind, ::testing::Values("stored.txt", "packed.txt"));

TEST_F(PhysFSFileStreamTest, OpeningFailuresCarryTheirTexts) {
  EXPECT_EQ(PhysFSError([] { PhysFSFileStream("missing.txt", PhysFSFileMode::Read); }), "not found");
  EXPECT_EQ(PhysFSError([] { PhysFSFileStream("stored.txt", static_cast<PhysFSFileMode>(3)); }),
            "Invalid FileMode specified");
  EXPECT_EQ(PhysFSError([] { PhysFSFileStream("stored.txt", static_cast<PhysFSFileMode>(-1)); }),
            "Invalid FileMode specified");
  // Content paths never reach the real file system.
  for (const char* path : {"../a.zip", "x/../stored.txt", "/stored.txt"}) {
    SCOPED_TRACE(path);
    const std::string message = PhysFSError([&] { PhysFSFileStream(path, PhysFSFileMode::Read); });
    EXPECT_EQ(message.rfind("bad filename", 0), 0u) << message;
  }
  EXPECT_EQ(PhysFSError([] { PhysFSFileStream("new.txt", PhysFSFileMode::Write); }), "write directory is not set");
  // The exception is the system's I/O error.
  EXPECT_THROW(PhysFSFileStream("missing.txt", PhysFSFileMode::Read), kx::IOException);
}

TEST_F(PhysFSFileStreamTest, AReadStreamAnswersEverythingButRefusesWrites) {
  PhysFSFileStream stream("stored.txt", PhysFSFileMode::Read);
  EXPECT_TRUE(stream.CanRead());
  EXPECT_TRUE(stream.CanSeek());
  EXPECT_TRUE(stream.CanWrite());
  const Bytes bytes{1, 2, 3};
  EXPECT_EQ(PhysFSError([&] { stream.Write(bytes, 0, 3); }), "file open for reading");
  try {
    stream.SetLength(10);
    ADD_FAILURE() << "SetLength did not throw";
  } catch (const kx::NotSupportedException& e) {
    EXPECT_STREQ(e.what(), "SetLength method not supported in PhysFSFileStream objects.");
  }
  // Ranges outside the buffer are refused before the library sees them.
  Bytes buffer(4);
  EXPECT_THROW(stream.Read(buffer, 2, 3), kx::ArgumentOutOfRangeException);
  EXPECT_THROW(stream.Read(buffer, -1, 1), kx::ArgumentOutOfRangeException);
  EXPECT_THROW(stream.Read(buffer, 0, -1), kx::ArgumentOutOfRangeException);
  EXPECT_EQ(stream.Position(), 0);
}

TEST_F(PhysFSFileStreamTest, CloseIsOnceAndTheStreamIsDoneAfterIt) {
  auto stream = std::make_unique<PhysFSFileStream>("stored.txt", PhysFSFileMode::Read);
  // An open file keeps its mount in place.
  EXPECT_EQ(native::physfs::Unmount(PathOf("a.zip"), "main"), native::physfs::Result::FilesStillOpen);
  stream->Close();
  stream->Close();  // nothing happens
  EXPECT_EQ(PhysFSError([&] { stream->Length(); }), "Cannot access a closed file.");
  Bytes buffer(4);
  EXPECT_EQ(PhysFSError([&] { stream->Read(buffer, 0, 4); }), "Cannot access a closed file.");
  stream.reset();
  EXPECT_TRUE(PhysFS::RemoveFromSearchPath(PathOf("a.zip"), "main"));
}

TEST_F(PhysFSFileStreamTest, TheFinaliserClosesAStreamLeftOpen) {
  { PhysFSFileStream stream("packed.txt", PhysFSFileMode::Read); }
  // Nothing is open any more, so the mount can go.
  EXPECT_TRUE(PhysFS::RemoveFromSearchPath(PathOf("a.zip"), "main"));
}

TEST_F(PhysFSFileStreamTest, AShutdownUnderAnOpenStreamFailsItsCallsSafely) {
  PhysFSFileStream stream("stored.txt", PhysFSFileMode::Read);
  PhysFS::Deinitialize();
  EXPECT_EQ(PhysFSError([&] { stream.Length(); }), "file is not open");
  stream.Close();  // frees the handle the shutdown already closed
}

TEST_F(PhysFSFileStreamTest, EmptyFile) {
  PhysFSFileStream stream("empty.txt", PhysFSFileMode::Read);
  EXPECT_EQ(stream.Length(), 0);
  Bytes buffer(1);
  EXPECT_EQ(stream.Read(buffer, 0, 1), 0);
  EXPECT_EQ(stream.Read(buffer, 1, 0), 0);
}

// An archive's declared sizes are claims of the content. Mounts refuse what the data cannot hold;
// what it could hold is still refused above the cap, so nobody sizes a buffer by it.
TEST_F(PhysFSFileStreamTest, ADeclaredLengthAboveTheCapIsRefused) {
  ZipWriter zip;
  zip.AddDeflated("noise.bin", kxtest::Noise(3000000));
  zip.AddDeflated("small.txt", Digits(3000));
  zip.AddDeflated("honest.txt", Digits(3000));
  Bytes bytes = zip.Finish();
  kxtest::DeclareUncompressedSize(bytes, "noise.bin", 3000000000u);  // 3 MB could inflate to it
  kxtest::DeclareUncompressedSize(bytes, "small.txt", 6000);  // more than it holds, less than deflate could
  ASSERT_TRUE(PhysFS::AddToSearchPath(WriteFile("lies.zip", bytes), false, 0, 0, "lies"));

  PhysFSFileStream noise("noise.bin", PhysFSFileMode::Read);
  EXPECT_EQ(PhysFSError([&] { noise.Length(); }),
            "too large: noise.bin declares 3000000000 bytes, above the limit of 536870912");

  // A claim below the cap is given; reading it whole then falls short.
  PhysFSFileStream small("small.txt", PhysFSFileMode::Read);
  ASSERT_EQ(small.Length(), 6000);
  Bytes buffer(6000);
  EXPECT_EQ(small.Read(buffer, 0, 6000), 3000);

  PhysFSFileStream honest("honest.txt", PhysFSFileMode::Read);
  EXPECT_EQ(honest.Length(), 3000);
}

TEST_F(PhysFSFileStreamTest, WritesAndAppendsInTheWriteFolder) {
  ASSERT_EQ(native::physfs::SetWriteDir(m_dir.string()), native::physfs::Result::Ok) << native::physfs::LastError();
  {
    PhysFSFileStream stream("out.txt", PhysFSFileMode::Write);
    const std::string text = "hello";
    stream.Write(Bytes(text.begin(), text.end()), 0, 5);
    stream.WriteByte('!');
    stream.Flush();
    EXPECT_EQ(stream.Position(), 6);
  }
  {
    PhysFSFileStream stream("out.txt", PhysFSFileMode::Append, 64);
    const Bytes more{'a', 'b', 'c', 'd'};
    stream.Write(more, 1, 2);
    stream.Close();
  }
  std::ifstream in(PathOf("out.txt"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello!bc");
  EXPECT_EQ(native::physfs::SetWriteDir(""), native::physfs::Result::Ok);
}

}  // namespace
