/*
 * Checks a growable in-memory byte stream by driving it through writes, reads, seeks, length
 * changes and a move, then comparing its length, capacity and position. A write starts at the
 * position and may raise the length, and the array grows once the length no longer fits. Contents
 * are read back through ToArray, which ends at the length, or through GetBuffer for single bytes
 * of the backing array. The tests share no stream, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/MemoryStream.h"

namespace {

using kx::MemoryStream;
using kx::SeekOrigin;
using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(MemoryStreamTest, CopiesItsInitialBytes) {
  Bytes source = Text("hello");
  MemoryStream stream(source);
  // The change comes after construction, so an unchanged 'h' below shows that the stream holds its
  // own array.
  source[0] = 'j';
  EXPECT_EQ(stream.Length(), 5);
  EXPECT_EQ(stream.Capacity(), 5);
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(stream.ToArray(), Text("hello"));

  MemoryStream empty;
  EXPECT_EQ(empty.Capacity(), 0);
  EXPECT_EQ(empty.ReadByte(), -1);
  EXPECT_TRUE(empty.ToArray().empty());
  EXPECT_THROW(MemoryStream(-1), kx::ArgumentOutOfRangeException);
}

TEST(MemoryStreamTest, WritesGrowTheArrayByDoublingFromAtLeast256) {
  MemoryStream stream(10);
  stream.Write(Text("abc"));
  EXPECT_EQ(stream.Capacity(), 10);
  // Needs 3 + 20 = 23 bytes. Twice the old capacity is 20, below the floor of 256, so the array
  // jumps to 256.
  stream.Write(Bytes(20, 'x'));
  EXPECT_EQ(stream.Capacity(), 256);
  // Now 23 + 300 = 323 bytes are needed, and doubling 256 gives 512.
  stream.Write(Bytes(300, 'y'));
  EXPECT_EQ(stream.Capacity(), 512);
  EXPECT_EQ(stream.Length(), 323);
  EXPECT_EQ(stream.Position(), 323);
  const Bytes all = stream.ToArray();
  EXPECT_EQ(Bytes(all.begin(), all.begin() + 4), Text("abcx"));
  EXPECT_EQ(all.back(), 'y');

  // Overwriting in the middle keeps the length.
  stream.SetPosition(1);
  stream.WriteByte('B');
  EXPECT_EQ(stream.Length(), 323);
  EXPECT_EQ(stream.GetBuffer()[1], 'B');
}

TEST(MemoryStreamTest, LengthChangesKeepTheCapacityAndClearRegrownBytes) {
  MemoryStream stream;
  stream.Write(Text("abcdef"));
  const int capacity = stream.Capacity();
  stream.SetLength(2);
  EXPECT_EQ(stream.Capacity(), capacity);
  EXPECT_EQ(stream.Position(), 2);  // moved back to the new end
  stream.SetLength(6);
  EXPECT_EQ(stream.ToArray(), (Bytes{'a', 'b', 0, 0, 0, 0}));

  // A write past the end fills the gap with zeros, not with the old bytes.
  stream.Write(Text("gh"));
  // Letters written earlier stay in the array behind the new end, so the write at 5 has stale
  // bytes to clear.
  stream.SetLength(2);
  stream.SetPosition(5);
  stream.WriteByte('x');
  EXPECT_EQ(stream.ToArray(), (Bytes{'a', 'b', 0, 0, 0, 'x'}));

  EXPECT_THROW(stream.SetLength(-1), kx::ArgumentOutOfRangeException);
  stream.SetLength(1000);
  EXPECT_GE(stream.Capacity(), 1000);
  EXPECT_EQ(stream.GetBuffer()[999], 0);
}

TEST(MemoryStreamTest, CapacityOnlyGrows) {
  MemoryStream stream(Text("abcd"));
  EXPECT_THROW(stream.SetCapacity(3), kx::ArgumentOutOfRangeException);
  stream.SetCapacity(4);
  EXPECT_EQ(stream.Capacity(), 4);
  stream.SetCapacity(1000);
  EXPECT_EQ(stream.Capacity(), 1000);
  EXPECT_EQ(stream.ToArray(), Text("abcd"));
  stream.SetLength(0);
  // With the length at 0 a capacity of 10 is legal, yet the larger array of 1000 is kept.
  stream.SetCapacity(10);
  EXPECT_EQ(stream.Capacity(), 1000);
}

TEST(MemoryStreamTest, ReadsStopAtTheEnd) {
  MemoryStream stream(Text("abcdefg"));
  Bytes buffer(5);
  EXPECT_EQ(stream.Read(buffer), 5);
  EXPECT_EQ(buffer, Text("abcde"));
  EXPECT_EQ(stream.Read(buffer), 2);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 2), Text("fg"));
  EXPECT_EQ(stream.Read(buffer), 0);
  EXPECT_EQ(stream.ReadByte(), -1);

  stream.SetPosition(100);
  EXPECT_EQ(stream.Read(buffer), 0);
  EXPECT_EQ(stream.Position(), 100);
  stream.SetPosition(6);
  EXPECT_EQ(stream.ReadByte(), 'g');
  EXPECT_THROW(stream.SetPosition(-1), kx::ArgumentOutOfRangeException);
}

TEST(MemoryStreamTest, SeeksFromEachOrigin) {
  MemoryStream stream(Text("0123456789"));
  EXPECT_EQ(stream.Seek(3, SeekOrigin::Begin), 3);
  EXPECT_EQ(stream.Seek(2, SeekOrigin::Current), 5);
  EXPECT_EQ(stream.ReadByte(), '5');
  // Offsets from the end are added to the length: 10 - 1 = 9, and 10 + 5 = 15 is allowed although
  // it lies past the end.
  EXPECT_EQ(stream.Seek(-1, SeekOrigin::End), 9);
  EXPECT_EQ(stream.Seek(5, SeekOrigin::End), 15);
  // 15 - 16 = -1 would lie before the start, and the failed seek leaves the position at 15.
  EXPECT_THROW(stream.Seek(-16, SeekOrigin::Current), kx::IOException);
  EXPECT_EQ(stream.Position(), 15);
  EXPECT_THROW(stream.Seek(std::int64_t{1} << 40, SeekOrigin::Begin), kx::ArgumentOutOfRangeException);
}

TEST(MemoryStreamTest, MovingLeavesTheSourceEmpty) {
  MemoryStream source(Text("abc"));
  source.SetPosition(2);
  MemoryStream target(std::move(source));
  EXPECT_EQ(target.ToArray(), Text("abc"));
  EXPECT_EQ(target.Position(), 2);
  EXPECT_EQ(source.Length(), 0);  // NOLINT(bugprone-use-after-move): the moved-from state is specified
  EXPECT_EQ(source.Capacity(), 0);
  source.Write(Text("again"));
  EXPECT_EQ(source.ToArray(), Text("again"));
}

}  // namespace
