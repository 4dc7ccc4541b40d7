/*
 * Checks the checksum and encoding helpers against fixed answers and against each other. CRC32 is
 * fed whole, in pieces and from a stream, and the results must agree, so the one-shot call serves
 * as the reference for the others. MD5 is checked on texts first, and the file tests then compare
 * a file's digest with that of the same content in memory. Base64 is tried in both directions and
 * on malformed input. The stream reader is observed through a buffer that records its requests,
 * which pins down how much room its caller must provide.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/CRC32.h"
#include "core/CryptoUtil.h"
#include "core/Exceptions.h"
#include "core/MD5.h"

namespace {

using kx::CRC32;
using kx::CryptoUtil;

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(ChecksumTest, Crc32MatchesTheStandardChecksum) {
  EXPECT_EQ(CRC32::GetCRC32(Bytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(CRC32::GetCRC32(Bytes("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
  EXPECT_EQ(CRC32::GetCRC32(std::vector<std::uint8_t>{}), 0u);
  EXPECT_EQ(CRC32().Final(), 0u);
  // The table is the reflected polynomial's.
  EXPECT_EQ(CRC32::crcTable[0], 0u);
  EXPECT_EQ(CRC32::crcTable[1], 0x77073096u);
  // Index 128 has only its top bit set: seven shifts bring it down to 1, and the eighth step
  // shifts it out and leaves the polynomial itself.
  EXPECT_EQ(CRC32::crcTable[128], 0xEDB88320u);
}

TEST(ChecksumTest, Crc32InPiecesOfAnySizeEqualsTheWhole) {
  std::vector<std::uint8_t> data(10000);
  // i * 31 alone repeats every 256 bytes; adding i >> 7 makes neighbouring blocks differ, so a
  // piece skipped or fed twice changes the checksum.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + (i >> 7));
  const std::uint32_t whole = CRC32::GetCRC32(data);
  for (std::size_t piece : {1u, 3u, 7u, 64u, 4095u, 4096u, 9999u}) {
    CRC32 crc;
    for (std::size_t at = 0; at < data.size(); at += piece) {
      // The last piece is usually shorter: with 4096 the pieces are 4096, 4096 and 1808 bytes,
      // with 9999 they are 9999 and 1.
      const std::size_t n = std::min(piece, data.size() - at);
      crc.Update(std::span<const std::uint8_t>(data).subspan(at), static_cast<int>(n));
      crc.Update(data, 0);   // feeds nothing
      crc.Update(data, -5);  // feeds nothing
    }
    EXPECT_EQ(crc.Final(), whole) << piece;
    EXPECT_EQ(crc.Final(), whole) << "Final leaves the state alone";
  }
}

TEST(ChecksumTest, Crc32ResetAndCountBeyondTheArray) {
  const auto digits = Bytes("123456789");
  CRC32 crc;
  crc.Update(Bytes("noise"), 5);
  crc.Reset();
  crc.Update(digits, 9);
  EXPECT_EQ(crc.Final(), 0xCBF43926u);

  // A count beyond the array feeds what there is, then fails.
  CRC32 over;
  EXPECT_THROW(over.Update(digits, 10), kx::IndexOutOfRangeException);
  // The state already includes all nine bytes when the exception leaves Update, so a caller who
  // catches it must Reset before reusing the object.
  EXPECT_EQ(over.Final(), 0xCBF43926u);
}

TEST(ChecksumTest, Crc32OfAStreamReadsFromItsPosition) {
  std::string text(10000, '\0');
  // A period of 251 does not divide the usual power-of-two buffer sizes, so blocks read in the
  // wrong order would show. The text also holds zero bytes, which must not end the reading.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i % 251);
  std::istringstream stream(text);
  EXPECT_EQ(CRC32::GetCRC32(stream), CRC32::GetCRC32(Bytes(text)));
  std::istringstream tail(text);
  tail.seekg(100);
  EXPECT_EQ(CRC32::GetCRC32(tail), CRC32::GetCRC32(Bytes(std::string_view(text).substr(100))));
}

TEST(ChecksumTest, Md5KnownAnswers) {
  struct Case {
    const char* text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
      {"kx832", "0096fa5a6acb31f02549294f2d8a8ea5"},  // leading zero bytes are kept
      {"\xC3\xA9\xE2\x82\xAC", "d75285edbed0b771f00bbaefc623c709"},  // UTF-8 bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kx::MD5::MD5UTF8String(c.text), c.digest);
    EXPECT_EQ(CryptoUtil::md5(c.text), c.digest);
  }
  // No text is an error, unlike the empty text, which has a digest of its own.
  EXPECT_THROW(kx::MD5::MD5UTF8String(std::nullopt), kx::ArgumentNullException);
  EXPECT_THROW(CryptoUtil::md5(std::nullopt), kx::ArgumentNullException);
}

class Md5FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so the tests of this fixture do not share a directory.
    m_dir = std::filesystem::temp_directory_path() /
            ("kx_md5file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  std::filesystem::path m_dir;
};

TEST_F(Md5FileTest, HashesTheWholeFile) {
  const auto path = m_dir / "data.bin";
  std::string content(20000, 'k');
  content += "tail";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before it is hashed.
  std::ofstream(path, std::ios::binary) << content;
  EXPECT_EQ(CryptoUtil::md5file(path.string()), CryptoUtil::md5(content));
  // The file is closed afterwards: it can be removed and replaced.
  std::filesystem::remove(path);
  std::ofstream(path, std::ios::binary) << "";
  EXPECT_EQ(CryptoUtil::md5file(path.string()), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(Md5FileTest, FailuresCarryTheirCause) {
  const std::string missing = (m_dir / "missing.bin").string();
  // Uses try and catch because the exact message matters here, and EXPECT_THROW checks only the
  // type.
  try {
    CryptoUtil::md5file(missing);
    FAIL() << "no error";
  } catch (const kx::Exception& e) {
    EXPECT_EQ(std::string(e.what()), "md5file() fail, error:Could not find file '" + missing + "'.");
  }
  EXPECT_THROW(CryptoUtil::md5file(m_dir.string()), kx::Exception);
}

TEST(ChecksumTest, Base64RoundTripAndStrictDecoding) {
  struct Case {
    const char* text;
    const char* base64;
  };
  // The lengths 0 to 6 cover each remainder modulo 3 and so each amount of padding: two signs,
  // one, or none.
  const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(CryptoUtil::Base64Encode(Bytes(c.text)), c.base64);
    EXPECT_EQ(CryptoUtil::Base64Decode(c.base64), Bytes(c.text));
  }
  const std::vector<std::uint8_t> binary = {0, 1, 2, 253, 254, 255};
  EXPECT_EQ(CryptoUtil::Base64Encode(binary), "AAEC/f7/");
  EXPECT_EQ(CryptoUtil::Base64Decode("AAEC/f7/"), binary);
  EXPECT_EQ(CryptoUtil::Base64Decode(" Zm9v\r\nYmFy "), Bytes("foobar"));  // white space is skipped

  // Covers lengths that are not a multiple of four, too much or misplaced padding, data after
  // padding, and characters outside the alphabet, among them '-' and '_' of the URL variant.
  const char* invalid[] = {"Zm9", "Zm9vY", "Zm-v", "Zm9v====", "Z===", "Zg=a", "=Zg=", "Zm9v!A==", "Zm_v"};
  for (const char* text : invalid) EXPECT_THROW(CryptoUtil::Base64Decode(text), kx::FormatException) << text;
}

// Records every request made of the stream's buffer.
class RecordingBuffer : public std::stringbuf {
 public:
  explicit RecordingBuffer(std::string content) : std::stringbuf(std::move(content), std::ios::in) {}
  std::vector<std::pair<std::streamsize, std::streamsize>> requests;  // asked, got

 protected:
  // Bulk reads on an istream end up in this virtual function, so both the size asked for and the
  // size delivered can be noted.
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    const std::streamsize got = std::stringbuf::xsgetn(s, n);
    requests.emplace_back(n, got);
    return got;
  }
};

TEST(ChecksumTest, ReadAllBytesFromStreamAsksForHundredsAtTheOffset) {
  std::string content(250, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i);
  RecordingBuffer buffer(content);
  std::istream stream(&buffer);
  // 250 bytes of content plus 100 bytes of room for the final request; the fill value shows
  // whether anything is written past the content.
  std::vector<std::uint8_t> out(350, 0xEE);
  EXPECT_EQ(CryptoUtil::ReadAllBytesFromStream(stream, out), 250);
  // A short read does not end the loop: after getting 50 bytes it asks once more, and only an
  // answer of 0 stops it.
  const std::vector<std::pair<std::streamsize, std::streamsize>> expected = {{100, 100}, {100, 100}, {100, 50}, {100, 0}};
  EXPECT_EQ(buffer.requests, expected);
  // char may be signed, in which case a byte of 200 reads as -56, so both sides are compared as
  // unsigned bytes.
  EXPECT_TRUE(std::equal(content.begin(), content.end(), out.begin(), [](char a, std::uint8_t b) {
    return static_cast<std::uint8_t>(a) == b;
  }));
  EXPECT_EQ(out[250], 0xEE);

  // Every request needs 100 bytes of room, the last (empty) one too.
  RecordingBuffer tight(content);
  std::istream tightStream(&tight);
  // The last request starts at offset 250 and needs room up to 350, so 349 is one byte short
  // although the content itself would fit.
  std::vector<std::uint8_t> small(349);
  EXPECT_THROW(CryptoUtil::ReadAllBytesFromStream(tightStream, small), kx::ArgumentException);
}

}  // namespace
