#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "native/quicklz/Block.h"
#include "native/quicklz/Decoder.h"
#include "native/quicklz/Encoder.h"
#include "support/TestData.h"

namespace {

namespace qlz = native::quicklz;
using Bytes = std::vector<std::uint8_t>;
using qlz::Result;

Bytes Raw(const std::string& name) { return kxtest::ReadTestData("quicklz-vectors/" + name + ".raw"); }
Bytes Block(const std::string& name, int level) {
  return kxtest::ReadTestData("quicklz-vectors/" + name + ".l" + std::to_string(level) + ".qlz");
}

// Decodes into a buffer of exactly the declared size, so a sanitizer sees any write past it.
Result Decode(const Bytes& block, Bytes& out) {
  out.clear();
  qlz::BlockHeader header;
  if (Result r = qlz::ReadHeader(block, header); r != Result::Ok) return r;
  Bytes buffer(header.decompressedSize);
  std::size_t written = 12345;
  const Result r = qlz::Decompress(block, buffer, written);
  EXPECT_EQ(written, r == Result::Ok ? header.decompressedSize : 0u);
  if (r == Result::Ok) out = std::move(buffer);
  return r;
}

Bytes Encode(const Bytes& input, int level) {
  Bytes block(qlz::MaxCompressedSize(input.size()));
  std::size_t written = 0;
  EXPECT_EQ(qlz::Compress(input, level, block, written), Result::Ok);
  block.resize(written);
  return block;
}

// The sizes in a block's header, rewritten in place in whichever header form it has.
void SetSizes(Bytes& block, std::optional<std::size_t> compressed, std::optional<std::size_t> decompressed) {
  auto put = [&](std::size_t at, std::size_t v) {
    if (block[0] & 2) {
      for (int i = 0; i < 4; ++i) block[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    } else {
      block[at == 1 ? 1 : 2] = static_cast<std::uint8_t>(v);
    }
  };
  if (compressed) put(1, *compressed);
  if (decompressed) put(5, *decompressed);
}

// The same block with a 9-byte header, as the managed ports of the library write it.
Bytes WithLongHeader(const Bytes& block) {
  if (block[0] & 2) return block;
  Bytes out{static_cast<std::uint8_t>(block[0] | 2), 0, 0, 0, 0, 0, 0, 0, 0};
  out.insert(out.end(), block.begin() + 3, block.end());
  SetSizes(out, out.size(), block[2]);
  return out;
}

struct Vector {
  const char* name;
  std::size_t rawSize;
  std::uint8_t flags[2];     // level 1, level 3
  std::size_t blockSize[2];  // level 1, level 3
};

// What the vectors' README says each block is.
const Vector kVectorTable[] = {
    {"one_byte", 1, {0x45, 0x4D}, {12, 12}},
    {"eight_bytes", 8, {0x45, 0x4D}, {15, 15}},
    {"text_100", 100, {0x45, 0x4D}, {73, 70}},
    {"random_100", 100, {0x44, 0x4C}, {103, 103}},
    {"run_300", 300, {0x47, 0x4F}, {27, 29}},
    {"protobuf_like", 449, {0x47, 0x4F}, {287, 274}},
    {"random_4096", 4096, {0x46, 0x4E}, {4105, 4105}},
    {"repetitive_5000", 5000, {0x47, 0x4F}, {1144, 1151}},
    {"mixed_70000", 70000, {0x47, 0x4F}, {32998, 31662}},
};

TEST(QuickLZVectorTest, EveryReferenceBlockDecodesToItsInput) {
  for (const Vector& v : kVectorTable) {
    const Bytes raw = Raw(v.name);
    ASSERT_EQ(raw.size(), v.rawSize) << v.name;
    for (int i = 0; i < 2; ++i) {
      const int level = i == 0 ? 1 : 3;
      SCOPED_TRACE(std::string(v.name) + " level " + std::to_string(level));
      const Bytes block = Block(v.name, level);
      ASSERT_EQ(block.size(), v.blockSize[i]);
      ASSERT_EQ(block[0], v.flags[i]);

      qlz::BlockHeader header;
      ASSERT_EQ(qlz::ReadHeader(block, header), Result::Ok);
      EXPECT_EQ(header.level, level);
      EXPECT_EQ(header.compressed, (v.flags[i] & 1) != 0);
      EXPECT_EQ(header.headerSize, raw.size() < 216 ? 3u : 9u);
      EXPECT_EQ(header.compressedSize, block.size());
      EXPECT_EQ(header.decompressedSize, raw.size());

      Bytes out;
      ASSERT_EQ(Decode(block, out), Result::Ok);
      EXPECT_EQ(out, raw);

      // The header's size decides where the block ends: trailing bytes are not part of it.
      Bytes followed = block;
      followed.insert(followed.end(), {0xFF, 0x00, 0x47, 0x13});
      ASSERT_EQ(Decode(followed, out), Result::Ok);
      EXPECT_EQ(out, raw);

      // Either header form is accepted for any size.
      ASSERT_EQ(Decode(WithLongHeader(block), out), Result::Ok);
      EXPECT_EQ(out, raw);
    }
  }
}

// The vectors are the repository's own: a missing one stops its test with one line naming the file,
// never an empty buffer that later cases would index.
TEST(QuickLZVectorTest, MissingVectorFailsWithOneLineNamingIt) {
  for (const char* name : {"quicklz-vectors/absent.raw", "quicklz-vectors"}) {
    SCOPED_TRACE(name);
    try {
      kxtest::ReadTestData(name);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind("test data missing: ", 0), 0u) << message;
      EXPECT_NE(message.find(kxtest::TestDataPath(name).string()), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
  EXPECT_EQ(Raw("one_byte"), Bytes{'Q'});
}

TEST(QuickLZVectorTest, DestinationMayBeLargerButNotSmaller) {
  const Bytes block = Block("repetitive_5000", 3);
  const Bytes raw = Raw("repetitive_5000");
  Bytes large(raw.size() + 100, 0xEE);
  std::size_t written = 0;
  ASSERT_EQ(qlz::Decompress(block, large, written), Result::Ok);
  EXPECT_EQ(written, raw.size());
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), large.begin()));
  EXPECT_EQ(large[raw.size()], 0xEE);  // nothing written past the decompressed size

  Bytes small(raw.size() - 1, 0xEE);
  EXPECT_EQ(qlz::Decompress(block, small, written), Result::DestinationTooSmall);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(small[0], 0xEE);
}

// Inputs for the encoder beyond the vectors: small sizes, the header boundary, long runs,
// incompressible data, matches at each level-3 form's limits and matches near the end.
std::vector<Bytes> EncoderInputs() {
  std::vector<Bytes> inputs;
  std::uint32_t x = 0x9E3779B9u;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<std::uint8_t>(x >> 24);
  };
  for (std::size_t n : {1u, 2u, 3u, 9u, 10u, 11u, 12u, 13u, 20u, 31u, 32u, 33u, 62u, 63u, 64u, 215u, 216u, 217u}) {
    Bytes text;
    for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<std::uint8_t>("abcab"[i % 5]));
    inputs.push_back(text);
  }
  inputs.push_back(Bytes(100000, 0));
  inputs.push_back(Bytes(257, 0x61));
  Bytes noise(100000);
  for (auto& b : noise) b = next();
  inputs.push_back(noise);
  // Copies of every interesting length from distances around each level-3 form's limits: random
  // bytes without zeros, zeros up to the distance (they compress and match nothing else), then the
  // copies, each followed by a fresh byte so it ends where it was made to.
  for (std::size_t distance : {40u, 63u, 64u, 900u, 1023u, 1024u, 16383u, 16384u, 100000u, 131070u, 131071u, 131072u}) {
    Bytes copies(1200);
    for (auto& b : copies) b = static_cast<std::uint8_t>(next() | 1);
    copies.resize(std::max<std::size_t>(copies.size(), distance), 0);
    for (std::size_t length : {3u, 4u, 17u, 18u, 19u, 32u, 33u, 34u, 35u, 100u, 254u, 255u, 256u}) {
      const std::size_t from = copies.size() - distance;
      for (std::size_t i = 0; i < length; ++i) copies.push_back(copies[from + i]);
      copies.push_back(static_cast<std::uint8_t>(next() | 1));
    }
    inputs.push_back(copies);
  }
  // A long copy (level 3 writes it as one 4-byte item) at every few bytes of a block large enough
  // for the decoder's bulk roads, so that it lands on each side of where they hand over.
  Bytes noisy(1700);
  for (auto& b : noisy) b = static_cast<std::uint8_t>(next() | 1);
  for (std::size_t at = 600; at + 200 <= noisy.size(); at += 5) {
    Bytes copy = noisy;
    std::copy(copy.begin() + static_cast<std::ptrdiff_t>(at - 500), copy.begin() + static_cast<std::ptrdiff_t>(at - 300),
              copy.begin() + static_cast<std::ptrdiff_t>(at));
    inputs.push_back(copy);
  }
  // Zeros (so the block stays compressed), 14 random bytes, 5 more, then a repeat of the 14 cut to
  // `length`: it starts length bytes before the end, around the last 11 where no match may start.
  for (std::size_t length = 8; length <= 14; ++length) {
    Bytes tail(200, 0);
    for (int i = 0; i < 19; ++i) tail.push_back(static_cast<std::uint8_t>(next() | 1));
    tail.insert(tail.end(), tail.begin() + 200, tail.begin() + 200 + static_cast<std::ptrdiff_t>(length));
    inputs.push_back(tail);
  }
  Bytes lines;
  for (int i = 0; lines.size() < 50000; ++i) {
    const std::string line = "row " + std::to_string(i) + " value " + std::to_string((i * 37) % 1000) + "\n";
    lines.insert(lines.end(), line.begin(), line.end());
  }
  inputs.push_back(lines);
  return inputs;
}

TEST(QuickLZEncoderTest, BlocksOfBothLevelsDecodeToTheirInput) {
  std::vector<Bytes> inputs = EncoderInputs();
  for (const Vector& v : kVectorTable) inputs.push_back(Raw(v.name));
  for (const Bytes& input : inputs) {
    for (int level : {1, 3}) {
      SCOPED_TRACE("size " + std::to_string(input.size()) + " level " + std::to_string(level));
      const Bytes block = Encode(input, level);
      ASSERT_LE(block.size(), qlz::MaxCompressedSize(input.size()));
      qlz::BlockHeader header;
      ASSERT_EQ(qlz::ReadHeader(block, header), Result::Ok);
      EXPECT_EQ(header.level, level);
      EXPECT_EQ(header.headerSize, input.size() < 216 ? 3u : 9u);
      EXPECT_EQ(header.compressedSize, block.size());
      Bytes out;
      ASSERT_EQ(Decode(block, out), Result::Ok);
      EXPECT_EQ(out, input);
    }
  }
}

TEST(QuickLZEncoderTest, StoresWhatDoesNotCompressAndCompressesTheRest) {
  for (int level : {1, 3}) {
    const Bytes random = Raw("random_4096");
    const Bytes stored = Encode(random, level);
    EXPECT_EQ(stored[0], level == 1 ? 0x46 : 0x4E);
    EXPECT_EQ(stored.size(), random.size() + 9);
    EXPECT_TRUE(std::equal(random.begin(), random.end(), stored.begin() + 9));

    const Bytes tiny = Encode(Bytes{'Q'}, level);
    EXPECT_EQ(tiny, (Bytes{static_cast<std::uint8_t>(level == 1 ? 0x44 : 0x4C), 4, 1, 'Q'}));

    const Bytes raw = Raw("mixed_70000");
    const Bytes block = Encode(raw, level);
    EXPECT_EQ(block[0], level == 1 ? 0x47 : 0x4F);
    EXPECT_LT(block.size(), raw.size() * 6 / 10);
  }
}

TEST(QuickLZEncoderTest, RefusesWhatNoBlockCanCarry) {
  const Bytes input(100, 'a');
  Bytes block(qlz::MaxCompressedSize(input.size()));
  std::size_t written = 7;
  EXPECT_EQ(qlz::Compress(input, 2, block, written), Result::UnsupportedLevel);
  EXPECT_EQ(qlz::Compress(input, 0, block, written), Result::UnsupportedLevel);
  EXPECT_EQ(qlz::Compress(Bytes{}, 1, block, written), Result::EmptyInput);
  EXPECT_EQ(qlz::Compress(input, 1, std::span(block).first(block.size() - 1), written), Result::DestinationTooSmall);
  EXPECT_EQ(written, 0u);
}

TEST(QuickLZEncoderTest, SizeLimitIsInclusive) {
  Bytes input(qlz::kMaxDecompressedSize, 0);
  for (std::size_t i = 0; i < input.size(); i += 4096) input[i] = static_cast<std::uint8_t>(i >> 12);
  const Bytes block = Encode(input, 1);
  Bytes out;
  ASSERT_EQ(Decode(block, out), Result::Ok);
  EXPECT_TRUE(out == input);

  input.push_back(0);
  Bytes big(qlz::MaxCompressedSize(input.size()));
  std::size_t written = 0;
  EXPECT_EQ(qlz::Compress(input, 3, big, written), Result::TooLarge);
}

// Hand-made blocks: a header, a control word, then item bytes; the body is padded so the header's
// expansion check passes and the item under test is what fails.
Bytes MakeBlock(int level, std::size_t decompressedSize, std::uint32_t control, const Bytes& items) {
  Bytes block{static_cast<std::uint8_t>(0x41 | level << 2), 0, static_cast<std::uint8_t>(decompressedSize)};
  for (int i = 0; i < 4; ++i) block.push_back(static_cast<std::uint8_t>(control >> (8 * i)));
  block.insert(block.end(), items.begin(), items.end());
  while (block.size() < 40) block.push_back('z');
  block[1] = static_cast<std::uint8_t>(block.size());
  return block;
}

struct Corruption {
  const char* what;
  Bytes block;
  Result expected;
};

TEST(QuickLZCorruptionTest, BadBlocksFailWithTheirCode) {
  const Bytes text1 = Block("text_100", 1);
  const Bytes text3 = Block("text_100", 3);
  const Bytes mixed1 = Block("mixed_70000", 1);
  const Bytes run1 = Block("run_300", 1);
  const Bytes stored = Block("random_100", 1);
  auto sizes = [](Bytes b, std::optional<std::size_t> c, std::optional<std::size_t> d) {
    SetSizes(b, c, d);
    return b;
  };
  auto flags = [](Bytes b, std::uint8_t value) {
    b[0] = value;
    return b;
  };

  const Corruption cases[] = {
      {"no bytes", {}, Result::TruncatedHeader},
      {"two bytes", Bytes(text1.begin(), text1.begin() + 2), Result::TruncatedHeader},
      {"long header cut", Bytes(mixed1.begin(), mixed1.begin() + 8), Result::TruncatedHeader},
      {"flag bit 6 clear", flags(text1, 0x05), Result::BadHeader},
      {"flag bit 7 set", flags(text1, 0xC5), Result::BadHeader},
      {"level 2", flags(text1, 0x49), Result::UnsupportedLevel},
      {"level 0", flags(text1, 0x41), Result::UnsupportedLevel},
      {"stored level 2", flags(stored, 0x48), Result::UnsupportedLevel},
      {"streaming buffer", flags(text1, 0x55), Result::StreamingNotSupported},
      {"compressed size below the header", sizes(text1, 2, {}), Result::BadSizes},
      {"compressed size beyond the bytes", sizes(text1, text1.size() + 1, {}), Result::SizeBeyondInput},
      {"last byte missing", Bytes(text1.begin(), text1.end() - 1), Result::SizeBeyondInput},
      {"long compressed size beyond the bytes", sizes(mixed1, 0x7FFFFFFF, {}), Result::SizeBeyondInput},
      {"decompressed size above the limit", sizes(mixed1, {}, qlz::kMaxDecompressedSize + 1), Result::TooLarge},
      {"decompressed size far above the limit", sizes(mixed1, {}, 0xFFFFFFFF), Result::TooLarge},
      {"compressed and empty", sizes(text1, {}, 0), Result::BadSizes},
      {"more than 85 times the body", sizes(run1, {}, 85 * (27 - 9) + 1), Result::BadSizes},
      {"stored size one short", sizes(stored, {}, 99), Result::BadSizes},
      {"stored size one long", sizes(stored, {}, 101), Result::BadSizes},
      {"decompressed size too large, level 1", sizes(text1, {}, 120), Result::TruncatedBody},
      {"decompressed size too large, level 3", sizes(text3, {}, 120), Result::TruncatedBody},
      {"decompressed size too small, level 1", sizes(text1, {}, 60), Result::BadLength},
      {"decompressed size too small, level 3", sizes(text3, {}, 60), Result::BadLength},
      // Item-level faults in hand-made blocks.
      {"level 1 match from an empty slot", MakeBlock(1, 30, 0x80000001, {0x31, 0x00}), Result::BadReference},
      {"level 3 match before the start", MakeBlock(3, 30, 0x80000010, {'a', 'b', 'c', 'd', 5 << 2}),
       Result::BadReference},
      {"level 3 distance 2", MakeBlock(3, 30, 0x80000010, {'a', 'b', 'c', 'd', 2 << 2}), Result::BadReference},
      {"level 3 distance 0", MakeBlock(3, 30, 0x80000010, {'a', 'b', 'c', 'd', 0}), Result::BadReference},
      {"level 1 length byte 2", MakeBlock(1, 30, 0x80000001, {0x00, 0x00, 0x02}), Result::BadLength},
      // 6 literals, then distance 3, length 18: ends 2 bytes before the end, inside the last 4.
      {"level 3 match into the last 4 bytes", MakeBlock(3, 26, 0x80000040, {'a', 'b', 'c', 'a', 'b', 'c', 0xFE, 0x00}),
       Result::BadLength},
      {"level 3 item cut short", sizes(MakeBlock(3, 30, 0x80000010, {'a', 'b', 'c', 'd', 0x03, 0x01}), 13, {}),
       Result::TruncatedBody},
  };
  for (const Corruption& c : cases) {
    Bytes out;
    EXPECT_EQ(Decode(c.block, out), c.expected) << c.what;
    qlz::BlockHeader header;
    const Result headerResult = qlz::ReadHeader(c.block, header);
    // A header fault is known before anything is allocated.
    if (c.expected != Result::TruncatedBody && c.expected != Result::BadReference && c.expected != Result::BadLength) {
      EXPECT_EQ(headerResult, c.expected) << c.what;
    } else {
      EXPECT_EQ(headerResult, Result::Ok) << c.what;
    }
  }
}

// Level 1's slots are the decoder's own state: a block may only name slots its own bytes filled.
TEST(QuickLZCorruptionTest, Level1SlotsStartEmptyForEveryBlock) {
  Bytes out;
  ASSERT_EQ(Decode(Block("text_100", 1), out), Result::Ok);
  // The slot of "The", which position 0 of the block just decoded filled.
  const std::uint32_t x = 'T' | 'h' << 8 | 'e' << 16;
  const std::uint32_t h = (x ^ (x >> 12)) & 0xFFF;
  const Bytes item{static_cast<std::uint8_t>(h << 4 | 1), static_cast<std::uint8_t>(h >> 4)};  // length 3

  EXPECT_EQ(Decode(MakeBlock(1, 30, 0x80000001, item), out), Result::BadReference);

  // Three literals fill the slot; the match then copies them. The rest is literal padding.
  Bytes items{'T', 'h', 'e'};
  items.insert(items.end(), item.begin(), item.end());
  ASSERT_EQ(Decode(MakeBlock(1, 18, 0x80000008, items), out), Result::Ok);
  EXPECT_EQ(std::string(out.begin(), out.end()), "TheThezzzzzzzzzzzz");
}

// Cutting a block anywhere: without fixing the header the block is refused as too short; with the
// header's size set to the cut, decoding fails, unless only trailing padding was cut.
TEST(QuickLZCorruptionTest, EveryCutPointFailsCleanly) {
  for (const char* name : {"one_byte", "text_100", "run_300", "protobuf_like"}) {
    const Bytes raw = Raw(name);
    for (int level : {1, 3}) {
      for (const Bytes& block : {Block(name, level), Encode(raw, level)}) {
        const std::size_t headerSize = (block[0] & 2) ? 9 : 3;
        for (std::size_t cut = 0; cut < block.size(); ++cut) {
          SCOPED_TRACE(std::string(name) + " level " + std::to_string(level) + " cut " + std::to_string(cut));
          Bytes part(block.begin(), block.begin() + cut);
          Bytes out;
          EXPECT_EQ(Decode(part, out), cut < headerSize ? Result::TruncatedHeader : Result::SizeBeyondInput);
          if (cut < headerSize) continue;
          SetSizes(part, cut, {});
          const Result r = Decode(part, out);
          if (r == Result::Ok) {
            EXPECT_EQ(out, raw);
          } else {
            EXPECT_TRUE(r == Result::TruncatedBody || r == Result::BadSizes) << qlz::ResultText(r);
          }
        }
      }
    }
  }
  // The reference pads tiny blocks: its 1-byte block still decodes without its padding.
  Bytes oneByte = Block("one_byte", 1);
  oneByte.resize(8);
  SetSizes(oneByte, 8, {});
  Bytes out;
  EXPECT_EQ(Decode(oneByte, out), Result::Ok);
  EXPECT_EQ(out, Bytes{'Q'});
}

// Any single changed byte either decodes or fails with a code; with a sanitizer this checks that
// no changed block reads or writes out of bounds. repetitive_5000 is large enough for the decoder's
// bulk roads, where items are not checked one by one.
TEST(QuickLZCorruptionTest, ChangedBytesNeverEscapeTheBuffers) {
  for (const char* name : {"text_100", "protobuf_like", "run_300", "repetitive_5000"}) {
    for (int level : {1, 3}) {
      const Bytes block = Block(name, level);
      for (std::size_t at = 0; at < block.size(); ++at) {
        for (int value : {0x00, 0x01, 0x03, 0x7F, 0x80, 0xFF, block[at] ^ 0x10}) {
          Bytes changed = block;
          changed[at] = static_cast<std::uint8_t>(value);
          Bytes out;
          // Decode checks written against the declared size; the sanitizer checks the rest.
          (void)Decode(changed, out);
        }
      }
    }
  }
}

TEST(QuickLZResultTest, EveryCodeHasText) {
  for (int code = 0; code <= static_cast<int>(Result::OutOfMemory); ++code) {
    EXPECT_STRNE(qlz::ResultText(static_cast<Result>(code)), "unknown QuickLZ result") << code;
  }
}

}  // namespace
