/*
 * Decompresses stored QuickLZ blocks and compares the results with the raw files they belong to. A
 * block is first expanded into a scratch buffer shared by the whole process, and ReadRecBuf then
 * hands back a stream with the result. Because that buffer keeps its size from one test to the
 * next, size checks start from a value read beforehand. The remaining tests cover blocks inside a
 * larger array and failures that must leave the input as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/MemoryStream.h"
#include "net/PbComPress.h"
#include "net/QuickLZ.h"
#include "support/TestData.h"

namespace {

using kx::MemoryStream;
using kx::PbComPress;
using kx::QuickLZ;
using Bytes = std::vector<std::uint8_t>;

// Taken before any test runs: the scratch buffer as the first use creates it.
const int kFirstScratchCapacity = PbComPress::decompressBuf().Capacity();

Bytes Vector(const std::string& file) { return kxtest::ReadTestData("quicklz-vectors/" + file); }

// Uses the captured value because a large block in an earlier test would have left the shared
// buffer bigger.
TEST(PbComPressTest, ScratchBufferStartsAt24576Bytes) { EXPECT_EQ(kFirstScratchCapacity, 24576); }

TEST(PbComPressTest, ReadRecBufWithoutParseCopiesTheBytes) {
  Bytes bytes = Vector("text_100.l1.qlz");
  const auto stream = PbComPress::ReadRecBuf(bytes, false);
  bytes[0] = 0;
  EXPECT_EQ(stream->ToArray(), Vector("text_100.l1.qlz"));
  EXPECT_EQ(stream->Position(), 0);
  // 73 is the size of the block itself: without parsing, the compressed bytes are kept as they
  // are.
  EXPECT_EQ(stream->Capacity(), 73);

  const auto empty = PbComPress::ReadRecBuf({}, false);
  EXPECT_EQ(empty->Length(), 0);
}

TEST(PbComPressTest, ReadRecBufDecodesBothLevelsToTheSameBytes) {
  const Bytes raw = Vector("protobuf_like.raw");
  for (const char* file : {"protobuf_like.l1.qlz", "protobuf_like.l3.qlz"}) {
    const auto stream = PbComPress::ReadRecBuf(Vector(file), true);
    EXPECT_EQ(stream->ToArray(), raw) << file;
    EXPECT_EQ(stream->Length(), 449) << file;
    EXPECT_EQ(stream->Position(), 0) << file;
  }
}

TEST(PbComPressTest, ResultShorterThanTheBlockEndsTheStreamThere) {
  // Both blocks are larger than what they hold: the stream ends at the decompressed size, with the
  // capacity of the block.
  const auto tiny = PbComPress::ReadRecBuf(Vector("eight_bytes.l1.qlz"), true);
  EXPECT_EQ(tiny->ToArray(), Vector("eight_bytes.raw"));
  // Eight bytes of content came from a block of 15, and below 100 bytes came from one of 103.
  EXPECT_EQ(tiny->Capacity(), 15);
  const auto stored = PbComPress::ReadRecBuf(Vector("random_100.l3.qlz"), true);
  EXPECT_EQ(stored->ToArray(), Vector("random_100.raw"));
  EXPECT_EQ(stored->Capacity(), 103);
}

TEST(PbComPressTest, ScratchBufferGrowsToTheLargestBlockAndStays) {
  // Test order decides how large the buffer already is, hence the maximum with 70000 further down.
  const int before = PbComPress::decompressBuf().Capacity();
  const auto large = PbComPress::ReadRecBuf(Vector("mixed_70000.l1.qlz"), true);
  EXPECT_EQ(large->ToArray(), Vector("mixed_70000.raw"));
  const int grown = PbComPress::decompressBuf().Capacity();
  EXPECT_EQ(grown, std::max(before, 70000));

  const auto small = PbComPress::ReadRecBuf(Vector("text_100.l3.qlz"), true);
  EXPECT_EQ(small->ToArray(), Vector("text_100.raw"));
  EXPECT_EQ(PbComPress::decompressBuf().Capacity(), grown);
  // The length follows the latest block while the capacity stays, so stale bytes behind the length
  // are not part of the result.
  EXPECT_EQ(PbComPress::decompressBuf().Length(), 100);
}

TEST(PbComPressTest, DecompressMsgFillsTheScratchBufferFromAnOffset) {
  Bytes frame{9, 0, 0, 0, 201};  // what precedes a body in a frame
  const Bytes block = Vector("repetitive_5000.l3.qlz");
  frame.insert(frame.end(), block.begin(), block.end());
  // No end is passed in, so the block's own header has to tell where it stops and this byte must
  // be ignored.
  frame.push_back(0xAB);  // the next frame's first byte
  EXPECT_EQ(PbComPress::DecompressMsg(frame, 5), 5000);
  const MemoryStream& scratch = PbComPress::decompressBuf();
  EXPECT_EQ(scratch.ToArray(), Vector("repetitive_5000.raw"));
  EXPECT_EQ(scratch.Position(), 0);
}

TEST(PbComPressTest, ErrorsPassToTheCallerAndLeaveTheStreamAlone) {
  Bytes level2 = Vector("text_100.l1.qlz");
  // Changes just the header byte that holds the compression level, leaving the rest of the block
  // intact.
  level2[0] = 0x49;
  EXPECT_THROW(PbComPress::ReadRecBuf(level2, true), kx::ArgumentException);

  Bytes cut = Vector("text_100.l1.qlz");
  cut.pop_back();
  EXPECT_THROW(PbComPress::ReadRecBuf(cut, true), kx::FormatException);
  EXPECT_THROW(PbComPress::ReadRecBuf({}, true), kx::FormatException);
  // The block has 73 bytes, so an offset of 74 lies outside the array.
  EXPECT_THROW(PbComPress::DecompressMsg(Vector("text_100.l1.qlz"), 74), kx::ArgumentOutOfRangeException);

  MemoryStream stream(cut);
  // A position other than 0 makes an unwanted rewind visible after the failure.
  stream.SetPosition(3);
  EXPECT_THROW(PbComPress::ParseMessage(stream), kx::FormatException);
  EXPECT_EQ(stream.ToArray(), cut);
  EXPECT_EQ(stream.Position(), 3);
}

// The frame codec's form: its own scratch buffer, the block after a frame header in the same array.
TEST(PbComPressTest, DecompressInPlaceOverwritesWhatPrecedesTheBlock) {
  const Bytes block = Vector("run_300.l1.qlz");
  MemoryStream buffer;
  buffer.Write(Bytes{30, 0, 0, 0, 203});
  buffer.Write(block);
  MemoryStream scratch(16);
  // Expands into scratch first, since the output starts at index 0 and would otherwise overwrite
  // the block while it is being read.
  QuickLZ::DecompressInPlace(buffer, 5, scratch);
  EXPECT_EQ(buffer.ToArray(), Vector("run_300.raw"));
  EXPECT_EQ(buffer.Position(), 0);
  EXPECT_EQ(scratch.Capacity(), 300);  // grown exactly to what was needed
  EXPECT_EQ(scratch.Length(), 300);
  EXPECT_EQ(scratch.Position(), 0);
}

}  // namespace
