/*
 * Decodes stored QuickLZ vectors, round-trips raw data through levels 1 and 3, and requires bad
 * input to fail with an exact exception type and message. The vectors pin the decoder to fixed
 * bytes, while the round trip ties it to the compressor. Several error cases patch header bytes of
 * a good block, so they depend on the header layout.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "net/QuickLZ.h"
#include "support/TestData.h"

namespace {

using kx::QuickLZ;
using Bytes = std::vector<std::uint8_t>;

Bytes Vector(const std::string& file) { return kxtest::ReadTestData("quicklz-vectors/" + file); }

// Runs the call and returns the text of the E it throws. The E handler must stand first, since
// std::exception would catch E too; another exception or none gives a marker text, so one
// comparison checks both type and message.
template <class E>
std::string MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("wrong exception: ") + e.what();
  }
  return "no exception";
}

TEST(QuickLZFacadeTest, DecodesTheBlockAtAnOffset) {
  Bytes bytes{1, 2, 3};
  const Bytes block = Vector("text_100.l3.qlz");
  bytes.insert(bytes.end(), block.begin(), block.end());
  bytes.push_back(0x99);
  ASSERT_EQ(QuickLZ::DecompressedSize(bytes, 3), 100);
  Bytes out(100);
  EXPECT_EQ(QuickLZ::Decompress(bytes, 3, out), 100);
  EXPECT_EQ(out, Vector("text_100.raw"));
  EXPECT_EQ(QuickLZ::kMaxDecompressedSize, 16u * 1024 * 1024);
}

TEST(QuickLZFacadeTest, CompressedBlocksDecodeAtBothLevels) {
  const Bytes raw = Vector("mixed_70000.raw");
  for (int level : {1, 3}) {
    const Bytes block = QuickLZ::Compress(raw, level);
    // The level sits in bits 2 and 3, and the shift binds before the mask: 0x45 >> 2 is 17, and 17
    // & 3 is 1.
    EXPECT_EQ(block[0] >> 2 & 3, level);
    Bytes out(static_cast<std::size_t>(QuickLZ::DecompressedSize(block, 0)));
    EXPECT_EQ(QuickLZ::Decompress(block, 0, out), 70000);
    EXPECT_TRUE(out == raw);
  }
  EXPECT_THROW(QuickLZ::Compress(raw, 2), kx::ArgumentException);
  EXPECT_THROW(QuickLZ::Compress({}, 1), kx::ArgumentException);
}

TEST(QuickLZFacadeTest, ErrorsNameWhatIsWrong) {
  const Bytes text = Vector("text_100.l1.qlz");
  Bytes level2 = text;
  level2[0] = 0x49;
  Bytes cut(text.begin(), text.end() - 1);
  Bytes huge = Vector("mixed_70000.l1.qlz");
  huge[5] = 0x01, huge[6] = 0x00, huge[7] = 0x00, huge[8] = 0x01;  // 16 MiB + 1
  // After the three-byte header with sizes 40 and 30, the little-endian control word 0x80000001
  // has its lowest bit set, so the first token is a back-reference with nothing decoded yet.
  // Padding to 40 bytes makes the stated compressed size true, so that check does not fail first.
  Bytes badReference{0x45, 40, 30, 0x01, 0x00, 0x00, 0x80, 0x31, 0x00};
  badReference.resize(40, 'z');
  Bytes out(100);

  EXPECT_EQ(MessageOf<kx::ArgumentException>([&] { QuickLZ::Decompress(level2, 0, out); }),
            "QuickLZ block at offset 0: compression level 2 is not supported (only 1 and 3)");
  EXPECT_EQ(MessageOf<kx::ArgumentException>([&] { QuickLZ::DecompressedSize(level2, 0); }),
            "QuickLZ block at offset 0: compression level 2 is not supported (only 1 and 3)");
  EXPECT_EQ(MessageOf<kx::FormatException>([&] { QuickLZ::DecompressedSize(cut, 0); }),
            "QuickLZ block at offset 0: compressed size 73 is larger than the 72 bytes available");
  EXPECT_EQ(MessageOf<kx::FormatException>([&] { QuickLZ::DecompressedSize(huge, 0); }),
            "QuickLZ block at offset 0: decompressed size 16777217 is above the limit of 16777216 bytes");
  EXPECT_EQ(MessageOf<kx::FormatException>([&] { QuickLZ::DecompressedSize(text, 72); }),
            "QuickLZ block at offset 72: 1 bytes are too few for a header");
  EXPECT_EQ(MessageOf<kx::FormatException>([&] { QuickLZ::Decompress(badReference, 0, out); }),
            "QuickLZ block at offset 0: a back-reference points to no earlier data");
  EXPECT_EQ(MessageOf<kx::ArgumentException>([&] { QuickLZ::Decompress(text, 0, std::span(out).first(99)); }),
            "QuickLZ block at offset 0: the destination of 99 bytes is smaller than the decompressed size 100");
  EXPECT_THROW(QuickLZ::DecompressedSize(text, -1), kx::ArgumentOutOfRangeException);
  // The block has 73 bytes: 74 is no valid offset, whereas 72 above is valid but leaves one byte.
  EXPECT_THROW(QuickLZ::Decompress(text, 74, out), kx::ArgumentOutOfRangeException);
}

}  // namespace
